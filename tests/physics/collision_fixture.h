#pragma once
// The fixture of the collision suites: a collision object class of the test feeds hand-made
// triangles in place of a 3D object. The suites link the collision object and ODE Body libraries,
// so their engine uses an install folder that links to the build's libraries (one loaded copy of
// each).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fed_collision_object.h"
#include "physics_fixture.h"

namespace physics_test {

inline constexpr GUID kFedType = {0x5A17E000, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID kObjectStandIn = {0x5A17E000, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
inline constexpr GUID kObjectType = {0x6F0F69D8, 0xD66D, 0xCF74, {0x38, 0xA4, 0x20, 0xBE, 0x36, 0xB6, 0xEA, 0x24}};

inline std::string LinkedInstall() {
    namespace fs = std::filesystem;
    std::string folder = TestEngine::FreshFolder();
    fs::create_directories(folder + "/channels");
    fs::create_directories(folder + "/3rd");
    for (const fs::directory_entry& entry : fs::directory_iterator(std::string(MORVANE_TEST_INSTALL_DIR) + "/channels"))
        if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), folder + "/channels/" + entry.path().filename().string());
    return folder;
}

// A repeatable draw of numbers spread evenly between two bounds.
class Draw {
public:
    explicit Draw(uint64_t seed) : state(seed) {}
    double operator()(double low, double high) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return low + (high - low) * double(state >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t state;
};

using Triangle = FedCollisionObject::Triangle;
inline D3DXVECTOR3 V(float x, float y, float z) { return D3DXVECTOR3(x, y, z); }

// A floor square from -10 to 10 on x and z at height y, normals up.
inline std::vector<Triangle> Floor(float y) {
    return {{V(-10, y, -10), V(-10, y, 10), V(10, y, -10)}, {V(10, y, 10), V(10, y, -10), V(-10, y, 10)}};
}

class Collision : public PhysicsEngine {
protected:
    Collision() : PhysicsEngine(LinkedInstall()) {}

    void SetUp() override {
        PhysicsEngine::SetUp();
        ChannelType fed;
        std::strcpy(fed.name, "Fed collision object");
        fed.type = kFedType;
        fed.baseType = KRO_DX8_COLLISION_OBJECT_GUID;
        t.AddFakeType(fed, [] { return new FedCollisionObject; });
        ChannelType standIn;
        std::strcpy(standIn.name, "3D object stand-in");
        standIn.type = kObjectStandIn;
        standIn.baseType = kObjectType;
        t.AddFakeType(standIn, [] { return new TestChannel({}, "object"); });
    }

    FedCollisionObject* Object(std::vector<Triangle> triangles, bool linked = true) {
        auto* object = static_cast<FedCollisionObject*>(Make(kFedType));
        object->triangles = std::move(triangles);
        if (linked) {
            EXPECT_GE(object->SetChild(Make(kObjectStandIn), -1, 0), 0);
        }
        return object;
    }
    static std::vector<int> Indices(const Vek_List& list) {
        std::vector<int> out;
        for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(int(reinterpret_cast<intptr_t>(list.GetItem(i))));
        return out;
    }
};

class MeshCollision : public Collision {
protected:
    // A static body whose collision-object shape stands for the object's triangles.
    Kro_ODE_BodyCollision* MeshBody(FedCollisionObject* object) {
        World()->SetSoftCFM(0.0f);
        Kro_ODE_BodyCollision* body = Body();
        ODE_GeometryItem shape;
        shape.shapeType = KRO_SHAPE_COLLISION_OBJECT;
        shape.useBounce = false;
        body->SetGeometryItem(shape, 0);
        EXPECT_GE(body->SetChild(object, -1, 2), 0);
        return body;
    }
    // A body of a class derived from the ODE Body, registered as `type`, whose collision-object
    // shape stands for the object's triangles.
    template <class Derived>
    Derived* DerivedMeshBody(const GUID& type, const char* name, FedCollisionObject* object) {
        ChannelType derived;
        std::strcpy(derived.name, name);
        derived.type = type;
        derived.baseType = KRO_ODE_BODY_GUID;
        t.AddFakeType(derived, [] { return new Derived; });
        auto* body = static_cast<Derived*>(Make(type));
        EXPECT_NE(body, nullptr);
        if (!body) return nullptr;
        ODE_GeometryItem shape;
        shape.shapeType = KRO_SHAPE_COLLISION_OBJECT;
        body->SetGeometryItem(shape, 0);
        EXPECT_GE(body->SetChild(object, -1, 2), 0);
        return body;
    }
};

}  // namespace physics_test

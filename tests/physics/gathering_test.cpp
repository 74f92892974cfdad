// The collision object on a real 3D object: triangles gathered from the object data of the
// object's collision-enabled surfaces, queried in the object's world space.
#include "outside/surface_channel.h"
#include "physics/collision_object.h"
#include "physics_fixture.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

using namespace physics_test;

namespace {
constexpr int kTriangleList = 4;
constexpr int kLineList = 2;
}  // namespace

class Gathering : public PhysicsEngine {
protected:
    // A surface with a square of two triangles at height y (or a line list).
    Kro_DX8_SurfaceChannel* Square(float y, bool collision, int polygonType = kTriangleList) {
        auto* data = static_cast<Kro_DX8_ObjectDataChannel*>(Make(KRO_OBJECT_DATA_CHANNEL_GUID));
        data->SetVertexCount(4);
        const D3DXVECTOR3 corners[4] = {{-1, y, -1}, {-1, y, 1}, {1, y, -1}, {1, y, 1}};
        for (int i = 0; i < 4; ++i) data->SetVertexPosition(corners[i], i);
        const unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
        data->SetIndexCount(6);
        for (int i = 0; i < 6; ++i) data->SetIndex(indices[i], i);
        data->SetPolygonType(polygonType);
        auto* surface = static_cast<Kro_DX8_SurfaceChannel*>(Make(KRO_DX8_SURFACE_GUID));
        surface->SetCollisionEnabled(collision);
        EXPECT_GE(surface->SetChild(data, -1, 0), 0);
        return surface;
    }
};

TEST_F(Gathering, TrianglesComeFromCollisionEnabledTriangleLists) {
    // Pulled each frame: the object computes its world matrix when it runs.
    auto* object = static_cast<Kro_DX8_ObjectChannel*>(Make(KRO_OBJECT_CHANNEL_GUID, true));
    ASSERT_NE(object, nullptr);
    ASSERT_GE(object->SetChild(Square(0, true), -1, 2), 0);
    ASSERT_GE(object->SetChild(Square(5, false), -1, 2), 0);             // collision off
    ASSERT_GE(object->SetChild(Square(7, true, kLineList), -1, 2), 0);  // not triangles
    ASSERT_GE(object->SetChild(Placement(0, 2, 0), -1, 0), 0);          // the object matrix
    Frames(1);
    auto* collision = static_cast<Kro_DX8_CollisionObject*>(Make(KRO_DX8_COLLISION_OBJECT_GUID));
    ASSERT_NE(collision, nullptr);
    EXPECT_FALSE(collision->BuildBSPTree());  // nothing linked
    ASSERT_GE(collision->SetChild(object, -1, 0), 0);
    ASSERT_TRUE(collision->BuildBSPTree());
    ASSERT_NE(collision->GetPolygonInfoItem(1), nullptr);
    EXPECT_EQ(collision->GetPolygonInfoItem(2), nullptr);
    EXPECT_EQ(collision->GetPolygonInfoItem(1)->firstIndex, 3);
    EXPECT_EQ(collision->GetPolygonInfoItem(1)->vertex[0], D3DXVECTOR3(1, 0, 1));
    EXPECT_EQ(collision->GetMinBoxFirstNode(), D3DXVECTOR3(-1, 0, -1));
    EXPECT_EQ(collision->GetMaxBoxFirstNode(), D3DXVECTOR3(1, 0, 1));
    // World space: the object matrix lifts the square to y = 2.
    D3DXVECTOR3 point, normal;
    EXPECT_NEAR(collision->GetRayCollision(D3DXVECTOR3(0.5f, 5, 0.25f), D3DXVECTOR3(0, -10, 0), &point, &normal, true),
                3.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_TRUE(collision->GetIfSphereCollision(D3DXVECTOR3(0, 2.5f, 0), 0.6f));
    EXPECT_EQ(collision->GetObjectWorld()._42, 2.0f);
}

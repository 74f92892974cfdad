// Physics graphs built through the engine from the input, with the real channel libraries: matrix
// and value channels, ODE Bodies with every kind of shape, joints of every type between any two
// bodies (one body on both links included), grid meshes on 3D objects placed by matrices or by
// bodies, world settings, edits between frames; every value may be 0, +-infinity, NaN or huge.
// The graph is stepped for several frames. ODE's errors and internal errors go to the world's
// handlers, which abandon a step that fails one of ODE's checks (the world carries on); anywhere
// else ODE ends the process after the handler, which would end a host: a crash the fuzzer finds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "outside/matrix_channel.h"
#include "outside/surface_channel.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/ode_joint.h"
#include "physics/ode_world.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "win32/environment.h"

namespace {

host::Engine* engine = nullptr;
// The input, read front to back; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int Below(int n) { return n > 0 ? Byte() % n : 0; }
    // A value: one of the hard ones, a small one, or four raw bytes.
    float Value() {
        static const float kHard[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 10.0f, 1e-30f, 1e8f, 1e30f, -1e30f,
                                      3.4e38f, INFINITY, -INFINITY, NAN, 3.141592f, -0.001f};
        uint8_t pick = Byte();
        if (pick < 128) return kHard[pick % 16];
        if (pick < 224) return float(int(pick) - 176) * 0.25f;
        float raw;
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        std::memcpy(&raw, bytes, 4);
        return raw;
    }
    D3DXVECTOR3 Vector() {
        float x = Value(), y = Value();
        return D3DXVECTOR3(x, y, Value());
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// The channels of one input's graph, in one group.
class Graph {
public:
    Graph(EngineInterface* e, Vek_ChannelGroup* group) : e(e), group(group) {}

    Vek_Channel* Make(const GUID& type) { return e->InitChannelFromType(type, group, false); }
    template <class T>
    T* Pick(std::vector<T*>& list, Input& in) {
        return list.empty() ? nullptr : list[size_t(in.Below(int(list.size())))];
    }

    void AddMatrix(Input& in) {
        auto* m = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
        if (!m) return;
        m->SetMatrix(MatrixFrom(in));
        matrices.push_back(m);
    }
    void AddValue(Input& in) {
        auto* v = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
        if (!v) return;
        v->SetFloat(in.Below(4) == 0 ? in.Value() : float(in.Below(3)));
        values.push_back(v);
    }
    Kro_ODE_BodyCollision* AddBody(Input& in) {
        if (bodies.size() >= 16) return nullptr;
        auto* body = static_cast<Kro_ODE_BodyCollision*>(Make(KRO_ODE_BODY_GUID));
        if (!body) return nullptr;
        if (Vek_Channel* start = PickPlacement(in)) body->SetChild(start, -1, 0);
        if (in.Below(3) == 0)
            if (Kro_FloatChannel* enable = Pick(values, in)) body->SetChild(enable, -1, 1);
        int shapes = 1 + in.Below(3);
        for (int i = 0; i < shapes; ++i) body->SetGeometryItem(ShapeFrom(in), i);
        uint8_t flags = in.Byte();
        body->SetIfDisableForces(flags & 1);
        if (flags & 2) body->SetAngularVelocityDampenValue(in.Value());
        if (flags & 4) body->SetIfUseDynamics(false);
        bodies.push_back(body);
        return body;
    }
    void AddJoint(Input& in) {
        if (joints.size() >= 8 || bodies.empty()) return;
        auto* joint = static_cast<Kro_ODE_Hinge*>(Make(KRO_ODE_JOINT_GUID));
        if (!joint) return;
        joint->SetHingeType(in.Below(5));
        Kro_ODE_BodyCollision* first = Pick(bodies, in);
        joint->SetChild(first, -1, 0);
        // Often the same body on both links.
        joint->SetChild(in.Below(3) == 0 ? first : Pick(bodies, in), -1, 1);
        uint8_t flags = in.Byte();
        joint->SetHingeUseAngle(flags & 1);
        joint->SetHingeUseMotor(flags & 2);
        joint->SetHingeUseSteeringAsVelocity(flags & 4);
        if (flags & 8) joint->SetHingeLowAngle(in.Value());
        if (flags & 16) joint->SetHingeHiAngle(in.Value());
        if (flags & 32) {
            joint->SetHinge2ERP(in.Value());
            joint->SetHinge2CFM(in.Value());
            joint->SetHingeFudgeFactor(in.Value());
            joint->SetBounceStop(in.Value());
        }
        for (int link : {2, 3, 4, 6})
            if (in.Below(2) == 0)
                if (Kro_FloatChannel* value = Pick(values, in)) joint->SetChild(value, -1, link);
        if (in.Below(2) == 0)
            if (Kro_MatrixChannel* parent = Pick(matrices, in)) joint->SetChild(parent, -1, 5);
        joint->SetPositionVector(in.Vector());
        joint->SetRotation1Vector(in.Vector());
        joint->SetRotation2Vector(in.Vector());
        joints.push_back(joint);
    }
    // A grid of cells on a 3D object placed by a matrix or a body, and a static body for it.
    void AddMesh(Input& in) {
        if (meshes >= 3) return;
        auto* data = static_cast<Kro_DX8_ObjectDataChannel*>(Make(KRO_OBJECT_DATA_CHANNEL_GUID));
        auto* surface = static_cast<Kro_DX8_SurfaceChannel*>(Make(KRO_DX8_SURFACE_GUID));
        auto* object = static_cast<Kro_DX8_ObjectChannel*>(Make(KRO_OBJECT_CHANNEL_GUID));
        auto* collision = static_cast<Kro_DX8_CollisionObject*>(Make(KRO_DX8_COLLISION_OBJECT_GUID));
        if (!data || !surface || !object || !collision) return;
        ++meshes;
        const int cells = 1 + in.Below(4), side = cells + 1;
        const float cell = in.Value(), height = in.Value() * 0.1f;
        data->SetVertexCount(side * side);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                data->SetVertexPosition(D3DXVECTOR3(float(i - cells / 2) * cell, float((i + j) % 2) * height,
                                                    float(j - cells / 2) * cell),
                                        i * side + j);
        data->SetIndexCount(6 * cells * cells);
        int n = 0;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const int a = i * side + j, b = a + 1, c = a + side, d = c + 1;
                for (int index : {a, b, c, d, c, b}) data->SetIndex(static_cast<unsigned short>(index), n++);
            }
        data->SetPolygonType(4);
        surface->SetCollisionEnabled(true);
        surface->SetChild(data, -1, 0);
        object->SetChild(surface, -1, 2);
        if (Vek_Channel* placement = PickPlacement(in)) object->SetChild(placement, -1, 0);
        collision->SetChild(object, -1, 0);
        objects.push_back(object);
        // The mesh body: its own start matrix, or the body placing the object, or none.
        auto* meshBody = static_cast<Kro_ODE_BodyCollision*>(Make(KRO_ODE_BODY_GUID));
        if (!meshBody) return;
        ODE_GeometryItem shape;
        shape.shapeType = KRO_SHAPE_COLLISION_OBJECT;
        meshBody->SetGeometryItem(shape, 0);
        meshBody->SetChild(collision, -1, 2);
        if (in.Below(2) == 0) meshBody->SetChild(collision, -1, 2);  // the same object twice
        if (Vek_Channel* start = PickPlacement(in)) meshBody->SetChild(start, -1, 0);
        if (in.Below(4) == 0) object->SetChild(meshBody, -1, 0);  // the mesh body places its own object
        bodies.push_back(meshBody);
    }
    void SetWorld(Input& in, Kro_ODE_World* world) {
        switch (in.Below(7)) {
            case 0: world->SetGravityVector(in.Vector()); break;
            case 1: world->SetSoftERP(in.Value()); world->SetSoftCFM(in.Value()); break;
            case 2: world->SetWorldERP(in.Value()); world->SetWorldCFM(in.Value()); break;
            case 3: world->SetFrameFrequency(in.Below(256) - 20); break;
            case 4: world->SetTimeFrameStep(in.Value()); break;
            case 5:
                if (Kro_ODE_BodyCollision* body = Pick(bodies, in)) body->InitializeBody();
                break;
            default:
                if (Kro_ODE_BodyCollision* body = Pick(bodies, in)) body->RemoveGeometryItem(in.Below(3));
                break;
        }
    }
    void Edit(Input& in) {
        switch (in.Below(4)) {
            case 0:
                if (Kro_MatrixChannel* m = Pick(matrices, in)) m->SetMatrix(MatrixFrom(in));
                break;
            case 1:
                if (Kro_FloatChannel* v = Pick(values, in)) v->SetFloat(in.Value());
                break;
            case 2:
                if (Kro_ODE_BodyCollision* body = Pick(bodies, in)) {
                    ODE_GeometryItem shape = ShapeFrom(in);
                    body->SetGeometryItem(shape, in.Below(4));
                }
                break;
            default:
                if (Kro_ODE_BodyCollision* body = Pick(bodies, in)) {
                    if (ODE_GeometryItem* record = body->GetGeometryItem(0)) {
                        // Written straight into the record, as an editor may.
                        record->position = in.Vector();
                        record->size = in.Vector();
                    }
                }
                break;
        }
    }
    // Every body, joint and object is called, as pulls from a start channel would.
    void CallAll() {
        for (Kro_ODE_BodyCollision* body : bodies) body->CallChannel();
        for (Kro_ODE_Hinge* joint : joints) joint->CallChannel();
        for (Kro_DX8_ObjectChannel* object : objects) object->GetObjectMatrix();
        for (Kro_ODE_BodyCollision* body : bodies) {
            body->GetBodyMatrix(true);
            body->GetNonSizedBodyMatrix();
            body->GetBodyGetRelPointVel(D3DXVECTOR3(1, 2, 3));
        }
    }

private:
    D3DXMATRIX MatrixFrom(Input& in) {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        switch (in.Below(4)) {
            case 0: {
                D3DXVECTOR3 at = in.Vector();
                D3DXMatrixTranslation(&m, at.x, at.y, at.z);
                break;
            }
            case 1: {
                D3DXVECTOR3 turn = in.Vector();
                D3DXMatrixRotationYawPitchRoll(&m, turn.x, turn.y, turn.z);
                m._42 = in.Value();
                break;
            }
            case 2: {
                float s = in.Value();
                D3DXMatrixScaling(&m, s, s, in.Value());
                break;
            }
            default:
                for (int i = 0; i < 16; ++i) m[i] = in.Value();
                break;
        }
        return m;
    }
    Vek_Channel* PickPlacement(Input& in) {
        switch (in.Below(3)) {
            case 0: return Pick(matrices, in);
            case 1: return Pick(bodies, in);
            default: return nullptr;
        }
    }
    ODE_GeometryItem ShapeFrom(Input& in) {
        ODE_GeometryItem shape;
        shape.shapeType = uint8_t(in.Below(5));
        uint8_t fields = in.Byte();
        if (fields & 1) shape.size = in.Vector();
        if (fields & 2) shape.radius = in.Value();
        if (fields & 4) shape.position = in.Vector();
        if (fields & 8) shape.angles = in.Vector();
        if (fields & 16) shape.massValue = in.Value();
        if (fields & 32) {
            shape.bounce = in.Value();
            shape.bounceVelocity = in.Value();
        }
        if (fields & 64) {
            shape.mu = in.Value();
            shape.slip = in.Value();
        }
        shape.useBounce = fields & 128;
        return shape;
    }

    EngineInterface* e;
    Vek_ChannelGroup* group;
    std::vector<Kro_MatrixChannel*> matrices;
    std::vector<Kro_FloatChannel*> values;
    std::vector<Kro_ODE_BodyCollision*> bodies;
    std::vector<Kro_ODE_Hinge*> joints;
    std::vector<Kro_DX8_ObjectChannel*> objects;
    int meshes = 0;
};

// The world's settings as a new world has them, so that no input leaves its settings to the next.
void ResetWorld(Kro_ODE_World* world) {
    world->SetGravityVector(D3DXVECTOR3(0.0f, -9.81f, 0.0f));
    world->SetSoftERP(0.1f);
    world->SetSoftCFM(0.1f);
    world->SetWorldERP(0.2f);
    world->SetWorldCFM(0.00001f);
    world->SetFrameFrequency(0);
    world->SetTimeFrameStep(0.05f);
}

Kro_ODE_World* World() {
    return static_cast<Kro_ODE_World*>(engine->engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
    engine = new host::Engine(fuzz::MakeInstall(fuzz::WorkFolder("physics_graph")));
    if (engine->Ready()) World();  // the world is made once, before the first input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!engine->Ready() || size > 4096) return 0;
    Kro_ODE_World* world = World();
    if (!world) return 0;
    ResetWorld(world);
    EngineInterface* e = engine->engine;
    Vek_ChannelGroup* group = e->CreateNewGroup("Fuzz", false, 0);
    if (!group) return 0;
    engine->ext->SetStartGroup(group->GetGroupIndex());
    Input in(data, size);
    Graph graph(e, group);
    int frames = 0;
    while (in.More() && frames < 40) {
        switch (in.Below(9)) {
            case 0: graph.AddMatrix(in); break;
            case 1: graph.AddValue(in); break;
            case 2:
            case 3: graph.AddBody(in); break;
            case 4: graph.AddJoint(in); break;
            case 5: graph.AddMesh(in); break;
            case 6: graph.SetWorld(in, world); break;
            case 7: graph.Edit(in); break;
            default:
                for (int n = 1 + in.Below(4); n > 0; --n, ++frames) {
                    engine->control->EngineLoop();
                    graph.CallAll();
                }
                break;
        }
    }
    for (int n = 0; n < 5; ++n) {
        engine->control->EngineLoop();
        graph.CallAll();
    }
    engine->ext->ReleaseGroups();
    return 0;
}

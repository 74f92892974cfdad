// The ODE World stepping 500 bodies (boxes and spheres dropped side by side) on a plane for
// 200 frames, run by EngineLoop with ODE Body channels pulled by the start channel, beside the
// same scene written straight against ODE's C API: the same world settings, geometries, masses,
// contact rule and step, and each body's pose read back every step.
#include <cmath>

#include "answer_digest.h"
#include "outside/matrix_channel.h"
#include "physics/ode_body.h"
#include "physics_host.h"

namespace bench {
namespace {

constexpr int kColumns = 25, kRows = 20;  // 500 bodies
constexpr int kSteps = 200;
constexpr float kStep = 0.05f;  // ODE time per frame: frame time 1.0 x the world's default time frame step
constexpr int kMaxContacts = 6;

// Where a body starts and what it is.
struct Drop {
    D3DXMATRIX start;
    bool sphere = false;
};

// Boxes and spheres in turn on a grid 1.8 apart, turned and dropped from 1 to 3 above the plane:
// they land at different times, and boxes that tip over may knock into their neighbours.
std::vector<Drop> Drops() {
    std::vector<Drop> drops;
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            Drop d;
            D3DXMATRIX turn, at;
            D3DXMatrixRotationYawPitchRoll(&turn, 0.3f * float(i), 0.2f * float(j), 0.1f * float(i + j));
            D3DXMatrixTranslation(&at, (float(i) - 12.0f) * 1.8f, 1.0f + 0.1f * float((i * 7 + j * 3) % 21),
                                  (float(j) - 9.5f) * 1.8f);
            d.start = turn * at;
            d.sphere = (i + j) % 2 == 1;
            drops.push_back(d);
        }
    return drops;
}

// The shapes: a 1 x 1 x 1 box or a sphere of radius 0.5, mass 5, the shape record's surface defaults.
constexpr float kMass = 5.0f, kRadius = 0.5f, kEdge = 1.0f;

// The engine's scene: a start channel pulling an ODE Body per drop (its start matrix a matrix
// channel) and a static body with a plane shape.
class EngineScene {
public:
    explicit EngineScene(const std::vector<Drop>& drops) : scope("World step") {
        Vek_ChannelGroup* group = scope.group;
        root = MakeChannel<PullChannel>(kPullType, group);
        if (!group || !root) return;
        auto* floor = MakeChannel<Kro_ODE_BodyCollision>(KRO_ODE_BODY_GUID, group);
        if (!floor) return;
        ODE_GeometryItem plane;
        plane.shapeType = KRO_SHAPE_PLANE;
        floor->SetGeometryItem(plane, 0);
        root->SetChild(floor, -1, 0);
        for (const Drop& d : drops) {
            auto* start = MakeChannel<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID, group);
            auto* body = MakeChannel<Kro_ODE_BodyCollision>(KRO_ODE_BODY_GUID, group);
            if (!start || !body) return;
            start->SetMatrix(d.start);
            ODE_GeometryItem shape;
            shape.shapeType = d.sphere ? KRO_SHAPE_SPHERE : KRO_SHAPE_BOX;
            shape.massValue = kMass;
            shape.radius = kRadius;
            shape.size = D3DXVECTOR3(kEdge, kEdge, kEdge);
            body->SetGeometryItem(shape, 0);
            if (body->SetChild(start, -1, 0) < 0 || root->SetChild(body, -1, 0) < 0) return;
            bodies.push_back(body);
        }
        group->SetStartChannel(root->GetChannelIDIndexNr());
        PhysicsHost().ext->SetStartGroup(group->GetGroupIndex());
        ready = true;
    }

    // One frame: event 0 steps the world, then the start channel pulls every body.
    static void Frame() { PhysicsHost().control->EngineLoop(); }

    float MeanHeight() {
        float sum = 0;
        for (Kro_ODE_BodyCollision* b : bodies) sum += b->GetOldMatrix()._42;
        return sum / float(bodies.size());
    }

    // Every body's last pose.
    void AddPoses(AnswerDigest& digest) {
        for (Kro_ODE_BodyCollision* b : bodies) digest.Add(b->GetOldMatrix());
    }

    ScopedGroup scope;
    PullChannel* root = nullptr;
    std::vector<Kro_ODE_BodyCollision*> bodies;
    bool ready = false;
};

// The reference: the same scene on ODE alone.
class PlainScene {
public:
    explicit PlainScene(const std::vector<Drop>& drops) {
        world = dWorldCreate();
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        dWorldSetGravity(world, 0, -9.81, 0);
        dWorldSetCFM(world, 0.00001);
        dCreatePlane(space, 0, 1, 0, 0);
        for (const Drop& d : drops) {
            dBodyID body = dBodyCreate(world);
            dMass mass;
            dGeomID geometry;
            if (d.sphere) {
                geometry = dCreateSphere(space, kRadius);
                dMassSetSphere(&mass, 1.0, kRadius);
            } else {
                geometry = dCreateBox(space, kEdge, kEdge, kEdge);
                dMassSetBox(&mass, 1.0, kEdge, kEdge, kEdge);
            }
            dMassAdjust(&mass, kMass);
            dBodySetMass(body, &mass);
            dGeomSetBody(geometry, body);
            dBodySetPosition(body, d.start._41, d.start._42, d.start._43);
            // The turn of the start matrix, its rows normalised as a host reading a float matrix
            // does, transposed into ODE's rotation.
            dMatrix3 r = {};
            for (int row = 0; row < 3; ++row) {
                D3DXVECTOR3 axis(d.start(row, 0), d.start(row, 1), d.start(row, 2));
                D3DXVec3Normalize(&axis, &axis);
                r[row] = axis.x, r[4 + row] = axis.y, r[8 + row] = axis.z;
            }
            dBodySetRotation(body, r);
            bodies.push_back(body);
        }
        poses.resize(bodies.size());
    }
    ~PlainScene() {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
    }

    void Step() {
        dSpaceCollide(space, this, Near);
        dWorldStep(world, kStep);
        dJointGroupEmpty(contacts);
        for (size_t i = 0; i < bodies.size(); ++i) {
            const dReal* p = dBodyGetPosition(bodies[i]);
            const dReal* r = dBodyGetRotation(bodies[i]);
            D3DXMATRIX& m = poses[i];
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) m(row, col) = float(r[4 * col + row]);
                m(row, 3) = 0;
            }
            m._41 = float(p[0]), m._42 = float(p[1]), m._43 = float(p[2]), m._44 = 1;
        }
    }

    float MeanHeight() const {
        float sum = 0;
        for (const D3DXMATRIX& m : poses) sum += m._42;
        return sum / float(poses.size());
    }

private:
    // Every shape has the surface defaults: bounce 0.5 at 0.1, mu 1, slip 1.
    static void Near(void* data, dGeomID o1, dGeomID o2) {
        auto* scene = static_cast<PlainScene*>(data);
        dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
        if (b1 && b2 && dAreConnected(b1, b2)) return;
        dContact contact[kMaxContacts];
        int n = dCollide(o1, o2, kMaxContacts, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            dSurfaceParameters& s = contact[i].surface;
            s = dSurfaceParameters{};
            s.mode = dContactApprox1 | dContactSlip1 | dContactSlip2 | dContactBounce;
            s.mu = 1.0;
            s.slip1 = s.slip2 = 1.0;
            s.bounce = 0.5;
            s.bounce_vel = 0.1f;
            s.soft_erp = 0.1f;
            s.soft_cfm = 0.1f;
            dJointAttach(dJointCreateContact(scene->world, scene->contacts, &contact[i]), b1, b2);
        }
    }

    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    std::vector<dBodyID> bodies;
    std::vector<D3DXMATRIX> poses;
};

void BM_WorldStep(benchmark::State& state) {
    PhysicsHost();  // ODE made ready
    const std::vector<Drop> drops = Drops();
    double engineSeconds = 0, plainSeconds = 0;
    float engineHeight = 0, plainHeight = 0;
    AnswerDigest digest;
    for (auto _ : state) {
        PlainScene plain(drops);
        double t0 = ThreadSeconds();
        for (int i = 0; i < kSteps; ++i) plain.Step();
        plainSeconds += ThreadSeconds() - t0;
        plainHeight = plain.MeanHeight();

        EngineScene engine(drops);
        if (!engine.ready) {
            state.SkipWithError("the ODE Body channels could not be made");
            return;
        }
        // The first frame builds the bodies (the world has nothing to step yet).
        EngineScene::Frame();
        t0 = ThreadSeconds();
        for (int i = 0; i < kSteps; ++i) EngineScene::Frame();
        engineSeconds += ThreadSeconds() - t0;
        engineHeight = engine.MeanHeight();
        if (digest.Label() == AnswerDigest().Label()) engine.AddPoses(digest);
    }
    // Both scenes must have come to rest on the plane the same way (boxes and spheres at 0.5).
    if (!(std::fabs(engineHeight - plainHeight) < 0.01f && plainHeight > 0.4f)) {
        state.SkipWithError("the engine's bodies did not settle as the reference's did");
        return;
    }
    const double steps = double(state.iterations()) * kSteps;
    state.counters["engine_ms_per_step"] = engineSeconds * 1e3 / steps;
    state.counters["reference_ms_per_step"] = plainSeconds * 1e3 / steps;
    state.counters["ratio"] = engineSeconds / plainSeconds;
    state.counters["engine_mean_height"] = engineHeight;
    state.counters["reference_mean_height"] = plainHeight;
    state.SetLabel(digest.Label());
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace bench

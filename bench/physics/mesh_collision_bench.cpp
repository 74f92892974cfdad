// Mesh collision: spheres and boxes at the same poses on the 50,000-triangle terrain, collided
// with the geometry a static ODE Body makes for its collision-object shape (the call the world's
// space makes during a step) and with ODE's own triangle mesh geometry on the same triangles.
#include <cmath>
#include <memory>

#include "answer_digest.h"
#include "physics/ode_body.h"
#include "physics_host.h"
#include "terrain.h"

namespace bench {
namespace {

constexpr int kPoses = 1000;
constexpr int kMaxContacts = 6;  // as the world asks for a pair without a mesh, and as earlier rounds did

enum Shape { kSphere = 0, kBox = 1 };

// Free ODE spheres or boxes (in no space) resting on or sinking into the terrain.
std::vector<dGeomID> MakePoses(Shape shape) {
    const TerrainMesh& mesh = Terrain();
    Sequence random(shape == kSphere ? 17u : 29u);
    std::vector<dGeomID> poses;
    for (int i = 0; i < kPoses; ++i) {
        float x = random.Next(mesh.MinX() + 3, -mesh.MinX() - 3), z = random.Next(mesh.MinZ() + 3, -mesh.MinZ() - 3);
        float ground = TerrainMesh::Height(x, z);
        dGeomID g;
        if (shape == kSphere) {
            float r = random.Next(0.4f, 1.5f);
            g = dCreateSphere(nullptr, r);
            ground += r * random.Next(0.5f, 1.1f);
        } else {
            float a = random.Next(0.5f, 2.0f), b = random.Next(0.5f, 2.0f), c = random.Next(0.5f, 2.0f);
            g = dCreateBox(nullptr, a, b, c);
            dMatrix3 r;
            dRFromEulerAngles(r, random.Next(-3.1f, 3.1f), random.Next(-3.1f, 3.1f), random.Next(-3.1f, 3.1f));
            dGeomSetRotation(g, r);
            ground += 0.5f * std::fmax(a, std::fmax(b, c)) * random.Next(0.3f, 1.0f);
        }
        dGeomSetPosition(g, x + mesh.placement.x, ground + mesh.placement.y, z + mesh.placement.z);
        poses.push_back(g);
    }
    return poses;
}

// ODE's triangle mesh of the terrain, placed as the engine's 3D object is.
struct OdeTerrain {
    OdeTerrain() {
        const TerrainMesh& mesh = Terrain();
        indices.assign(mesh.indices.begin(), mesh.indices.end());
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, mesh.vertices.data(), int(sizeof(D3DXVECTOR3)), int(mesh.vertices.size()),
                                    indices.data(), int(indices.size()), int(3 * sizeof(dTriIndex)));
        geometry = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
        dGeomSetPosition(geometry, mesh.placement.x, mesh.placement.y, mesh.placement.z);
    }
    ~OdeTerrain() {
        dGeomDestroy(geometry);
        dGeomTriMeshDataDestroy(data);
    }
    std::vector<dTriIndex> indices;
    dTriMeshDataID data = nullptr;
    dGeomID geometry = nullptr;
};

struct Tally {
    long contacts = 0;
    std::vector<bool> touched;
};

// Collides every pose with the mesh geometry; `digest`, when given, takes every contact.
void CollideAll(dGeomID mesh, const std::vector<dGeomID>& poses, Tally& tally, AnswerDigest* digest = nullptr) {
    dContact contacts[kMaxContacts];
    tally.touched.resize(poses.size());
    for (size_t i = 0; i < poses.size(); ++i) {
        int n = dCollide(mesh, poses[i], kMaxContacts, &contacts[0].geom, sizeof(dContact));
        tally.contacts += n;
        tally.touched[i] = n > 0;
        if (!digest) continue;
        digest->Add(n);
        for (int k = 0; k < n; ++k) {
            const dContactGeom& c = contacts[k].geom;
            digest->Add(c.pos);
            digest->Add(c.normal);
            digest->Add(c.depth);
        }
    }
}

void BM_MeshCollision(benchmark::State& state, Shape shape) {
    ScopedGroup scope("Mesh collision");
    Kro_DX8_CollisionObject* collision = MakeTerrainCollisionObject(scope.group);
    auto* body = MakeChannel<Kro_ODE_BodyCollision>(KRO_ODE_BODY_GUID, scope.group);
    if (!collision || !body) {
        state.SkipWithError("the terrain channels could not be made");
        return;
    }
    ODE_GeometryItem item;
    item.shapeType = KRO_SHAPE_COLLISION_OBJECT;
    body->SetGeometryItem(item, 0);
    body->SetChild(collision, -1, 2);
    body->InitializeBody();
    ODE_GeometryItem* placed = body->GetGeometryItem(0);
    if (!placed || !placed->geometry) {
        state.SkipWithError("the ODE Body made no mesh geometry");
        return;
    }
    // The trees of both sides are built before the timing starts.
    auto t0 = ThreadSeconds();
    collision->BuildBSPTree();
    auto t1 = ThreadSeconds();
    auto reference = std::make_unique<OdeTerrain>();
    auto t2 = ThreadSeconds();

    std::vector<dGeomID> poses = MakePoses(shape);
    double engineSeconds = 0, referenceSeconds = 0;
    Tally engine, plain;
    AnswerDigest digest;
    long rounds = 0;
    for (auto _ : state) {
        auto a = ThreadSeconds();
        CollideAll(placed->geometry, poses, engine, rounds == 0 ? &digest : nullptr);
        auto b = ThreadSeconds();
        CollideAll(reference->geometry, poses, plain);
        auto c = ThreadSeconds();
        engineSeconds += b - a;
        referenceSeconds += c - b;
        ++rounds;
    }
    int touchedBoth = 0, disagreements = 0;
    for (int i = 0; i < kPoses; ++i) {
        touchedBoth += engine.touched[i] && plain.touched[i];
        disagreements += engine.touched[i] != plain.touched[i];
    }
    for (dGeomID g : poses) dGeomDestroy(g);
    const double calls = double(rounds) * kPoses;
    state.counters["engine_us_per_pose"] = engineSeconds * 1e6 / calls;
    state.counters["reference_us_per_pose"] = referenceSeconds * 1e6 / calls;
    state.counters["ratio"] = engineSeconds / referenceSeconds;
    state.counters["engine_contacts_per_pose"] = double(engine.contacts) / calls;
    state.counters["reference_contacts_per_pose"] = double(plain.contacts) / calls;
    state.counters["touched_by_both"] = touchedBoth;
    state.counters["touched_by_one"] = disagreements;
    state.counters["engine_build_ms"] = (t1 - t0) * 1e3;
    state.counters["reference_build_ms"] = (t2 - t1) * 1e3;
    state.SetLabel(digest.Label());
}
BENCHMARK_CAPTURE(BM_MeshCollision, spheres, kSphere)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MeshCollision, boxes, kBox)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace bench

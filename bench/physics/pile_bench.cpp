// A pile, built as a user builds one: 150 ODE Body channels (boxes, spheres, and cylinders on box
// shapes), each placing a 3D object whose surface holds a primitive mesh, dropped in layers into a
// bin whose floor and walls are the triangles of a 3D object (object data, a collision-enabled
// surface, a collision object, a static ODE Body). The world steps at a fixed 25 steps a second,
// one step a frame, for 1,500 frames. The benchmark's reference is the scene's own frame time
// before the pile forms; it reports the frame time once the pile rests, the resident memory as the
// frames go on, and where the bodies end (inside the bin, above its floor, at rest).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "answer_digest.h"
#include "outside/matrix_channel.h"
#include "outside/surface_channel.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/ode_world.h"
#include "physics_host.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "scene/primitive_channel.h"

namespace bench {
namespace {

constexpr int kBodies = 150;
constexpr int kPerLayer = 25;  // 5 x 5
constexpr int kFrames = 1500;
constexpr int kFormedBy = 10;  // the frames before any body reaches the floor
constexpr int kMemoryFrom = 300;
constexpr int kRestFrames = 25;
constexpr float kRestSpeed = 0.3f;
constexpr float kHalfWidth = 3.5f;  // the bin's inside: 7 x 7, walls 8 high
constexpr float kWallHeight = 8.0f;

// The bin's triangles: floor and four walls, each a grid of unit cells facing the inside.
void AddFace(std::vector<D3DXVECTOR3>& vertices, std::vector<uint16_t>& indices, D3DXVECTOR3 origin, D3DXVECTOR3 u,
             D3DXVECTOR3 v, int cellsU, int cellsV) {
    const D3DXVECTOR3 du = u / float(cellsU), dv = v / float(cellsV);
    const auto first = uint16_t(vertices.size());
    for (int i = 0; i <= cellsU; ++i)
        for (int j = 0; j <= cellsV; ++j) vertices.push_back(origin + du * float(i) + dv * float(j));
    const int side = cellsV + 1;
    for (int i = 0; i < cellsU; ++i)
        for (int j = 0; j < cellsV; ++j) {
            // (a, a + u, a + v) faces along u x v, and so does (a + u + v, a + v, a + u).
            const int a = first + i * side + j, b = a + side, c = a + 1, d = b + 1;
            for (int index : {a, b, c, d, c, b}) indices.push_back(uint16_t(index));
        }
}

Kro_ODE_BodyCollision* MakeBin(Vek_ChannelGroup* group, PullChannel* root) {
    std::vector<D3DXVECTOR3> vertices;
    std::vector<uint16_t> indices;
    const float w = kHalfWidth, h = kWallHeight;
    const int cells = int(2 * w), tall = int(h);
    AddFace(vertices, indices, {-w, 0, -w}, {0, 0, 2 * w}, {2 * w, 0, 0}, cells, cells);  // floor, up
    AddFace(vertices, indices, {-w, 0, -w}, {0, h, 0}, {0, 0, 2 * w}, tall, cells);       // x = -w, facing +x
    AddFace(vertices, indices, {w, 0, -w}, {0, 0, 2 * w}, {0, h, 0}, cells, tall);        // x = +w, facing -x
    AddFace(vertices, indices, {-w, 0, -w}, {2 * w, 0, 0}, {0, h, 0}, cells, tall);       // z = -w, facing +z
    AddFace(vertices, indices, {-w, 0, w}, {0, h, 0}, {2 * w, 0, 0}, tall, cells);        // z = +w, facing -z
    auto* data = MakeChannel<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID, group);
    auto* surface = MakeChannel<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID, group);
    auto* object = MakeChannel<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID, group);
    auto* collision = MakeChannel<Kro_DX8_CollisionObject>(KRO_DX8_COLLISION_OBJECT_GUID, group);
    auto* body = MakeChannel<Kro_ODE_BodyCollision>(KRO_ODE_BODY_GUID, group);
    if (!data || !surface || !object || !collision || !body) return nullptr;
    SetTriangleList(data, vertices, indices);
    surface->SetCollisionEnabled(true);
    ODE_GeometryItem shape;
    shape.shapeType = KRO_SHAPE_COLLISION_OBJECT;
    body->SetGeometryItem(shape, 0);
    if (surface->SetChild(data, -1, Kro_DX8_SurfaceChannel::kObjectData) < 0 ||
        object->SetChild(surface, -1, Kro_DX8_ObjectChannel::kSurfaces) < 0 || collision->SetChild(object, -1, 0) < 0 ||
        body->SetChild(collision, -1, 2) < 0 || root->SetChild(object, -1, 0) < 0 || root->SetChild(body, -1, 0) < 0)
        return nullptr;
    return body;
}

// Body i: layer i / 25 dropped from 1.6 units higher than the one below, on a 5 x 5 grid 1.3
// apart, shifted a little every other layer and turned; boxes, spheres and cylinders in turn.
struct Piece {
    int primitive;
    ODE_GeometryItem shape;
    D3DXMATRIX meshOffset;  // the primitive's unit mesh onto the shape
    D3DXMATRIX start;
};

Piece PieceOf(int i) {
    const int layer = i / kPerLayer, k = i % kPerLayer;
    Piece p;
    D3DXMATRIX turn, at, scale, quarter;
    const float shift = (layer % 2) ? 0.25f : -0.25f;
    D3DXMatrixRotationYawPitchRoll(&turn, 0.7f * float(i), 0.3f * float(k % 3), 0.2f * float(layer));
    D3DXMatrixTranslation(&at, -2.6f + 1.3f * float(k % 5) + shift, 1.5f + 1.6f * float(layer),
                          -2.6f + 1.3f * float(k / 5) - shift);
    p.start = turn * at;
    p.shape.massValue = 1.0f + float(i % 4);
    switch (i % 3) {
        case 0: {  // a box, 0.6 to 1.0 on a side
            const float side = 0.6f + 0.1f * float(i % 5);
            p.primitive = KRO_PRIMITIVE_BOX;
            p.shape.shapeType = KRO_SHAPE_BOX;
            p.shape.size = D3DXVECTOR3(side, side, side);
            D3DXMatrixScaling(&p.meshOffset, side, side, side);
            break;
        }
        case 1:  // a sphere of radius 0.45
            p.primitive = KRO_PRIMITIVE_SPHERE;
            p.shape.shapeType = KRO_SHAPE_SPHERE;
            p.shape.radius = 0.45f;
            D3DXMatrixScaling(&p.meshOffset, 0.45f, 0.45f, 0.45f);
            break;
        default:  // a cylinder standing on y, 0.8 across and 1.0 long, on a box shape
            p.primitive = KRO_PRIMITIVE_CYLINDER;
            p.shape.shapeType = KRO_SHAPE_BOX;
            p.shape.size = D3DXVECTOR3(0.8f, 1.0f, 0.8f);
            D3DXMatrixScaling(&scale, 0.4f, 0.4f, 1.0f);
            D3DXMatrixRotationX(&quarter, 1.5707963f);
            p.meshOffset = scale * quarter;
            break;
    }
    return p;
}

// The process's resident memory in bytes.
double ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) : 0.0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_Pile(benchmark::State& state) {
    PhysicsHost();
    for (auto _ : state) {
        ScopedGroup scope("Pile");
        Vek_ChannelGroup* group = scope.group;
        auto* root = MakeChannel<PullChannel>(kPullType, group);
        if (!group || !root || !MakeBin(group, root)) {
            state.SkipWithError("the bin could not be made");
            return;
        }
        std::vector<Kro_ODE_BodyCollision*> bodies;
        for (int i = 0; i < kBodies; ++i) {
            const Piece piece = PieceOf(i);
            auto* start = MakeChannel<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID, group);
            auto* body = MakeChannel<Kro_ODE_BodyCollision>(KRO_ODE_BODY_GUID, group);
            auto* offset = MakeChannel<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID, group);
            auto* mesh = MakeChannel<Kro_DX8_Primitive>(KRO_PRIMITIVE_CHANNEL_GUID, group);
            auto* surface = MakeChannel<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID, group);
            auto* object = MakeChannel<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID, group);
            if (!start || !body || !offset || !mesh || !surface || !object) {
                state.SkipWithError("a piece could not be made");
                return;
            }
            start->SetMatrix(piece.start);
            offset->SetMatrix(piece.meshOffset);
            mesh->SetPrimitiveType(piece.primitive);
            body->SetGeometryItem(piece.shape, 0);
            if (body->SetChild(start, -1, 0) < 0 || surface->SetChild(mesh, -1, Kro_DX8_SurfaceChannel::kObjectData) < 0 ||
                object->SetChild(body, -1, Kro_DX8_ObjectChannel::kObjectMatrix) < 0 ||
                object->SetChild(offset, -1, Kro_DX8_ObjectChannel::kOffsetMatrix) < 0 ||
                object->SetChild(surface, -1, Kro_DX8_ObjectChannel::kSurfaces) < 0 || root->SetChild(object, -1, 0) < 0) {
                state.SkipWithError("a piece could not be linked");
                return;
            }
            bodies.push_back(body);
        }
        group->SetStartChannel(root->GetChannelIDIndexNr());
        PhysicsHost().ext->SetStartGroup(group->GetGroupIndex());
        auto* world = static_cast<Kro_ODE_World*>(PhysicsHost().engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
        world->SetFrameFrequency(25);

        std::vector<double> frameMs(kFrames);
        std::vector<float> fastest(kFrames);  // the fastest body's speed after each frame
        std::vector<float> lastSpeed(bodies.size());  // each body's fastest in the last frames
        double memoryFrom = 0, memoryEnd = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const double t0 = ThreadSeconds();
            PhysicsHost().control->EngineLoop();
            frameMs[size_t(frame)] = (ThreadSeconds() - t0) * 1e3;
            float most = 0;
            for (size_t i = 0; i < bodies.size(); ++i) {
                const D3DXVECTOR3 v = bodies[i]->GetLinearVelocityVector();
                const float speed = D3DXVec3Length(&v);
                most = std::max(most, speed);
                if (frame >= kFrames - kRestFrames) lastSpeed[i] = std::max(lastSpeed[i], speed);
            }
            fastest[size_t(frame)] = most;
            if (frame + 1 == kMemoryFrom) memoryFrom = ResidentBytes();
        }
        memoryEnd = ResidentBytes();

        int inside = 0, aboveFloor = 0, resting = 0;
        AnswerDigest digest;
        for (Kro_ODE_BodyCollision* body : bodies) {
            const D3DXMATRIX m = body->GetOldMatrix();
            digest.Add(m);
            inside += std::fabs(m._41) < kHalfWidth && std::fabs(m._43) < kHalfWidth && m._42 < kWallHeight;
            aboveFloor += m._42 > 0.0f;
        }
        // A body at rest moved slower than kRestSpeed after each of the last kRestFrames frames.
        float lastFastest = 0;
        for (int frame = kFrames - kRestFrames; frame < kFrames; ++frame)
            lastFastest = std::max(lastFastest, fastest[size_t(frame)]);
        for (float speed : lastSpeed) resting += speed < kRestSpeed;
        const double before = Median({frameMs.begin() + 1, frameMs.begin() + kFormedBy});
        const double rested = Median({frameMs.end() - 100, frameMs.end()});
        state.counters["ms_per_frame_before_pile"] = before;
        state.counters["ms_per_frame_rested"] = rested;
        state.counters["ms_slowest_frame"] = *std::max_element(frameMs.begin(), frameMs.end());
        state.counters["ratio"] = rested / before;
        state.counters["rss_mb_frame_300"] = memoryFrom / 1048576.0;
        state.counters["rss_growth_mb_300_to_1500"] = (memoryEnd - memoryFrom) / 1048576.0;
        state.counters["bodies_inside_bin"] = inside;
        state.counters["bodies_above_floor"] = aboveFloor;
        state.counters["bodies_resting"] = resting;
        state.counters["fastest_speed_last_25_frames"] = lastFastest;
        state.SetLabel(digest.Label());
        world->SetFrameFrequency(0);  // the world is the process's one: as the other benchmarks left it
    }
}
BENCHMARK(BM_Pile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace bench

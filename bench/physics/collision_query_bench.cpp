// Collision-object queries on the 50,000-triangle terrain: segments (nearest hit), spheres (any
// triangle touched) and boxes (every triangle overlapped), asked through the collision object's
// slots, beside brute force: the same question put to every triangle of a plain array.
#include <algorithm>
#include <array>
#include <cmath>

#include "answer_digest.h"
#include "physics_host.h"
#include "terrain.h"

namespace bench {
namespace {

// kQueries answers per round; it also sets the allowed number of differing answers, kQueries / 100
// = 10.
constexpr int kQueries = 1000;

// The values also offset the random seed, 41, 42 or 43, so each kind of query gets its own fixed
// set.
enum Query { kRay = 0, kSphere = 1, kBox = 2 };

using V = D3DXVECTOR3;
using Triangle = std::array<V, 3>;

float Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(const V& a, const V& b) { return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }

// The terrain's triangles, moved by `offset`.
std::vector<Triangle> Triangles(const V& offset) {
    const TerrainMesh& mesh = Terrain();
    std::vector<Triangle> out;
    // Every three indices make a triangle; i + 2 < size drops a trailing incomplete one.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        out.push_back({mesh.vertices[mesh.indices[i]] + offset, mesh.vertices[mesh.indices[i + 1]] + offset,
                       mesh.vertices[mesh.indices[i + 2]] + offset});
    return out;
}

// Brute force, segment: the nearest distance along origin..origin + direction, -1 for none.
float NearestHit(const std::vector<Triangle>& triangles, const V& origin, const V& direction) {
    float best = -1.0f;
    // direction is not normalised: the hit parameter `along` runs 0..1 over the segment, and
    // multiplying by its length turns it into a distance, e.g. along 0.5 on a 30-long segment
    // gives 15.
    const float length = std::sqrt(Dot(direction, direction));
    for (const Triangle& t : triangles) {
        V e1 = t[1] - t[0], e2 = t[2] - t[0];
        V p = Cross(direction, e2);
        float det = Dot(e1, p);
        // A near-zero determinant means the segment lies parallel to the triangle's plane; such
        // triangles count as no hit.
        if (std::fabs(det) < 1e-8f) continue;
        float inverse = 1.0f / det;
        V s = origin - t[0];
        float u = Dot(s, p) * inverse;
        // u and v are the hit's barycentric weights; outside 0..1 or u + v > 1 the line misses the
        // triangle.
        if (u < 0 || u > 1) continue;
        V q = Cross(s, e1);
        float v = Dot(direction, q) * inverse;
        if (v < 0 || u + v > 1) continue;
        float along = Dot(e2, q) * inverse;
        // along > 1 is past the segment's end, along < 0 behind its origin.
        if (along < 0 || along > 1) continue;
        float distance = along * length;
        if (best < 0 || distance < best) best = distance;
    }
    return best;
}

// The squared distance from x to a triangle: the nearest point by the triangle's Voronoi regions.
float SquaredDistance(const Triangle& t, const V& x) {
    // Regions are tested in order: vertex A, vertex B, edge AB, vertex C, edge AC, edge BC, and
    // last the interior, each by the signs of dot products with the edges.
    const V ab = t[1] - t[0], ac = t[2] - t[0], ax = x - t[0];
    auto squared = [&](const V& p) { V d = x - p; return Dot(d, d); };
    float d1 = Dot(ab, ax), d2 = Dot(ac, ax);
    if (d1 <= 0 && d2 <= 0) return squared(t[0]);
    const V bx = x - t[1];
    float d3 = Dot(ab, bx), d4 = Dot(ac, bx);
    if (d3 >= 0 && d4 <= d3) return squared(t[1]);
    float vc = d1 * d4 - d3 * d2;
    // x projects inside edge AB: the nearest point sits at fraction d1 / (d1 − d3) along it.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return squared(t[0] + ab * (d1 / (d1 - d3)));
    const V cx = x - t[2];
    float d5 = Dot(ab, cx), d6 = Dot(ac, cx);
    if (d6 >= 0 && d5 <= d6) return squared(t[2]);
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return squared(t[0] + ac * (d2 / (d2 - d6)));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return squared(t[1] + (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // Interior: vb and vc over the sum are the barycentric weights of B and C at the point
    // straight below x.
    float denominator = 1.0f / (va + vb + vc);
    return squared(t[0] + ab * (vb * denominator) + ac * (vc * denominator));
}

bool SphereTouches(const std::vector<Triangle>& triangles, const V& centre, float radius) {
    // Squared distances avoid a square root; the test is strict, so a triangle exactly at the
    // radius does not count as touched.
    for (const Triangle& t : triangles)
        if (SquaredDistance(t, centre) < radius * radius) return true;
    return false;
}

// Separating axes of a triangle and an axis-aligned box: the three box axes, the triangle's
// normal and the nine edge-by-axis crosses.
bool Overlaps(const Triangle& t, const V& centre, const V& half) {
    // Moving the triangle so the box centre is the origin makes the box span -half..half on every
    // axis.
    const V p[3] = {t[0] - centre, t[1] - centre, t[2] - centre};
    const V edges[3] = {p[1] - p[0], p[2] - p[1], p[0] - p[2]};
    const V axes[3] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
    auto apart = [&](const V& axis) {
        float a = Dot(p[0], axis), b = Dot(p[1], axis), c = Dot(p[2], axis);
        // r is how far the box reaches along the axis from its centre.
        float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
        // The axis separates them when the triangle's projection lies wholly past r on either
        // side; a zero axis (an edge parallel to a box axis) gives 0 > 0, never separating.
        return std::min({a, b, c}) > r || std::max({a, b, c}) < -r;
    };
    for (const V& axis : axes)
        if (apart(axis)) return false;
    if (apart(Cross(edges[0], edges[1]))) return false;
    for (const V& e : edges)
        for (const V& axis : axes)
            if (apart(Cross(e, axis))) return false;
    return true;
}

int BoxCount(const std::vector<Triangle>& triangles, const V& low, const V& high) {
    // low (0, 0, 0) and high (2, 4, 6) give centre (1, 2, 3) and half (1, 2, 3).
    const V centre = (low + high) * 0.5f, half = (high - low) * 0.5f;
    int n = 0;
    for (const Triangle& t : triangles) n += Overlaps(t, centre, half);
    return n;
}

// One query: a segment (origin, direction), a sphere (origin, radius) or a box (origin +- half).
struct Ask {
    // For boxes, direction holds the half extents.
    V origin, direction;
    float radius = 0;
};

std::vector<Ask> Asks(Query query) {
    const TerrainMesh& mesh = Terrain();
    Sequence random(41u + uint32_t(query));
    std::vector<Ask> asks;
    for (int i = 0; i < kQueries; ++i) {
        Ask a;
        // x and z are drawn between MinX + 2 and -MinX - 2, and likewise for z.
        float x = random.Next(mesh.MinX() + 2, -mesh.MinX() - 2), z = random.Next(mesh.MinZ() + 2, -mesh.MinZ() - 2);
        float ground = TerrainMesh::Height(x, z);
        if (query == kRay) {
            // From 10 above the ground, down and a little aside, 30 long.
            a.origin = V(x, ground + 10, z);
            // The segment is 30 to about 31.2 long (√(36 + 900 + 36)) and starts 10 above the
            // ground, so most cross the terrain about a third of the way along.
            a.direction = V(random.Next(-6, 6), -30, random.Next(-6, 6));
        } else if (query == kSphere) {
            a.radius = random.Next(0.3f, 2.0f);
            // The centre sits 0.6 to 1.4 radii above the ground point, so some spheres touch and
            // some clear it.
            a.origin = V(x, ground + a.radius * random.Next(0.6f, 1.4f), z);
        } else {
            a.direction = V(random.Next(0.3f, 2.0f), random.Next(0.3f, 2.0f), random.Next(0.3f, 2.0f));
            a.origin = V(x, ground + random.Next(-0.5f, 2.5f), z);
        }
        asks.push_back(a);
    }
    return asks;
}

void BM_CollisionQuery(benchmark::State& state, Query query) {
    ScopedGroup scope("Collision queries");
    Kro_DX8_CollisionObject* collision = MakeTerrainCollisionObject(scope.group);
    // The tree must be built before any query; if either step fails the benchmark is skipped.
    if (!collision || !collision->BuildBSPTree()) {
        state.SkipWithError("the terrain's collision object could not be built");
        return;
    }
    // local has zero offset, so box origins, left unmoved below, stay in the object's space.
    const V placement = Terrain().placement;
    // Segments and spheres are asked in world space, boxes in the object's space.
    const std::vector<Triangle> world = Triangles(placement), local = Triangles(V(0, 0, 0));
    std::vector<Ask> asks = Asks(query);
    // Only segment and sphere origins move into world space.
    for (Ask& a : asks)
        if (query != kBox) a.origin += placement;
    std::vector<double> engineAnswers(asks.size()), plainAnswers(asks.size());
    double engineSeconds = 0, plainSeconds = 0;
    long rounds = 0;
    Vek_List list;
    AnswerDigest digest;
    for (auto _ : state) {
        auto t0 = ThreadSeconds();
        for (size_t i = 0; i < asks.size(); ++i) {
            Ask& a = asks[i];
            if (query == kRay) {
                V point, normal;
                // A negative distance means no hit, the same convention NearestHit uses.
                float distance = collision->GetRayCollision(a.origin, a.direction, &point, &normal, true);
                engineAnswers[i] = distance;
                // The digest takes only the first round, so its value does not depend on how many
                // rounds run.
                if (rounds == 0) {
                    digest.Add(distance);
                    // Point and normal are added only for hits.
                    if (distance >= 0) digest.Add(point), digest.Add(normal);
                }
            } else if (query == kSphere) {
                engineAnswers[i] = collision->GetIfSphereCollision(a.origin, a.radius);
                if (rounds == 0) digest.Add(engineAnswers[i]);
            } else {
                V low = a.origin - a.direction, high = a.origin + a.direction;
                // One list serves every box query; emptying it first keeps the count to this box
                // alone.
                list.ReleaseItems();
                collision->AddBoxCollisionPolygonsToList(&list, &low, &high);
                engineAnswers[i] = list.GetItemCount();
                // Each listed item goes into the digest, in the order the collision object listed
                // them.
                if (rounds == 0)
                    for (int k = 0; k < list.GetItemCount(); ++k) digest.Add(list.GetItem(k));
            }
        }
        auto t1 = ThreadSeconds();
        for (size_t i = 0; i < asks.size(); ++i) {
            const Ask& a = asks[i];
            // Brute force answers the same asks as the engine loop; its time goes to plainSeconds.
            if (query == kRay)
                plainAnswers[i] = NearestHit(world, a.origin, a.direction);
            else if (query == kSphere)
                plainAnswers[i] = SphereTouches(world, a.origin, a.radius);
            else
                plainAnswers[i] = BoxCount(local, a.origin - a.direction, a.origin + a.direction);
        }
        auto t2 = ThreadSeconds();
        engineSeconds += t1 - t0;
        plainSeconds += t2 - t1;
        ++rounds;
    }
    int hits = 0, differences = 0;
    for (size_t i = 0; i < asks.size(); ++i) {
        // A segment answers with a distance ≥ 0; a sphere with true (1) and a box with a count
        // above 0.
        hits += query == kRay ? engineAnswers[i] >= 0 : engineAnswers[i] > 0;
        // The tolerance is relative: a brute-force answer of 20 allows 0.021, while any yes/no
        // difference is 1 and always counts.
        differences += std::fabs(engineAnswers[i] - plainAnswers[i]) > 1e-3 * (1 + std::fabs(plainAnswers[i]));
    }
    // A few answers may differ where a query grazes an edge; more means the two disagree.
    if (differences > kQueries / 100) {
        state.SkipWithError("the collision object and brute force disagree");
        return;
    }
    // With Iterations(2), rounds is 2, giving 2,000 queries for each side.
    const double calls = double(rounds) * kQueries;
    state.counters["engine_us_per_query"] = engineSeconds * 1e6 / calls;
    state.counters["brute_force_us_per_query"] = plainSeconds * 1e6 / calls;
    state.counters["ratio"] = engineSeconds / plainSeconds;
    state.counters["answered"] = hits;
    state.counters["differing"] = differences;
    state.SetLabel(digest.Label());
}
// Each kind runs exactly two rounds, so the brute-force loops over every triangle stay bounded in
// time.
BENCHMARK_CAPTURE(BM_CollisionQuery, segments, kRay)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_CollisionQuery, spheres, kSphere)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_CollisionQuery, boxes, kBox)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace bench

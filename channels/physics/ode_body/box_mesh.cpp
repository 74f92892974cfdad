// Mesh collision of a box with a static ODE Body's collision-object shape: contacts come only
// from triangles the box meets. ODE's box-box test against a box laid into each triangle, reaching
// from its face as far behind it as the box can go, answers where it pushes out through the face
// over the triangle; elsewhere the corners of the part of the box below the face over the triangle
// do. The collider keeps the deepest distinct contacts of all triangles, spread over the box and
// at most four on one face of the mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh_lists.h"
#include "mesh_triangles.h"
#include "physics/triangle_box.h"

namespace {

using namespace mesh_collision;


// A box ODE's box-box test can take: edges within the box edge bounds, its centre within reach.
bool UsableBox(const dReal* sides, const dReal* position) {
    for (int axis = 0; axis < 3; ++axis)
        if (!(sides[axis] >= physics::kMinBoxEdge && sides[axis] <= physics::kMaxLength)) return false;
    return physics::Within(position[0], position[1], position[2], physics::kMaxCollisionReach);
}

constexpr float kThinBoxThickness = 0.01f;
// A box-box result is taken as a push out of a triangle's face when its normal is within 45
// degrees of the face normal; the sides of the box laid into a triangle push nothing.
constexpr double kFacePush = 0.70710678;
// Contacts closer than this are one contact.
constexpr double kSamePoint = physics::kSameContactPoint;

// The same, with the corners of up to four triangles at a time handed to `near` (the triangles
// and how many), which answers with a bit per triangle to visit (the first in bit 0); `visit`
// gets each such triangle and its place among the four, in the query's order.
template <class Near, class Visit>
void ForEachTriangleByFours(Kro_DX8_CollisionObject* object, const D3DXMATRIX& world,
                            std::vector<CollisionTriangle>& buffer, D3DXVECTOR3& boxMin, D3DXVECTOR3& boxMax, Near near,
                            Visit visit) {
    const int count = QueryTriangles(object, buffer, boxMin, boxMax);
    const Placement placement(world);
    for (int first = 0; first < count; first += 4) {
        const int lanes = std::min(4, count - first);
        WorldTriangle t[4];
        for (int lane = 0; lane < lanes; ++lane) t[lane] = InWorld(buffer[size_t(first + lane)], placement);
        for (int bits = near(t, lanes); bits != 0; bits &= bits - 1) {
            const int lane = __builtin_ctz(unsigned(bits));
            WithEdges(t[lane]);
            visit(t[lane], lane);
        }
    }
}

// The most contacts a box keeps on one face of the mesh (a plane of triangles): the corners of
// what rests on it.
constexpr int kContactsPerFace = 4;

// Moves up to `count` of the contacts to the front and returns how many: the deepest first, then
// each time the one farthest from those already taken (the deeper of equally far ones), so that a
// box lying on many triangles keeps contacts under all of its face and not a cluster at one side
// of it; at most kContactsPerFace of one normal, so that a box against several faces (in a
// corner) keeps contacts on each of them and not a changing few of them.
int KeepDeepestSpread(std::vector<dContactGeom>& found, std::vector<double>& nearest, std::vector<int>& face,
                      std::vector<int>& firsts, std::vector<int>& onFace, int count) {
    auto distance = [](const dContactGeom& a, const dContactGeom& b) {
        const double dx = a.pos[0] - b.pos[0], dy = a.pos[1] - b.pos[1], dz = a.pos[2] - b.pos[2];
        return dx * dx + dy * dy + dz * dz;
    };
    auto sameNormal = [](const dContactGeom& a, const dContactGeom& b) {
        return a.normal[0] * b.normal[0] + a.normal[1] * b.normal[1] + a.normal[2] * b.normal[2] > kSameNormal;
    };
    // Each contact's face: the first contact of its normal, looked for among the first contacts
    // of the faces met so far, in the order they were met. A contact with the very normal of the
    // one before (the contacts of one triangle come one after the other) compares with each of
    // those as that one did: it has its face, or, where that one began a face, that face when
    // the two normals count as one and a face of its own when not.
    const size_t n = found.size();
    face.resize(n);
    firsts.clear();
    for (size_t i = 0; i < n; ++i) {
        int first = int(i);
        if (i > 0 && std::memcmp(found[i].normal, found[i - 1].normal, 3 * sizeof(dReal)) == 0) {
            const int before = face[i - 1];
            if (before != int(i - 1) || sameNormal(found[i], found[i - 1])) first = before;
        } else {
            for (const int j : firsts)
                if (sameNormal(found[i], found[size_t(j)])) {
                    first = j;
                    break;
                }
        }
        if (first == int(i)) firsts.push_back(first);
        face[i] = first;
    }
    // The distance of each contact not yet taken to the nearest one taken, met in the order
    // they were taken (0 before the first), and how many of each face are taken.
    nearest.assign(n, 0.0);
    onFace.assign(n, 0);
    auto faceFull = [&](size_t i) { return onFace[size_t(face[i])] >= kContactsPerFace; };
    // Each round brings the nearest distances up to date with the contact taken last and picks
    // the next in one pass; the bounds around the best spread change only with the best.
    constexpr double kSameSpread = kSamePoint * kSamePoint;
    int taken = 0;
    for (; taken < count; ++taken) {
        const dContactGeom* last = taken > 0 ? &found[size_t(taken - 1)] : nullptr;
        size_t best = n;
        double bestSpread = -1, above = 0, within = 0;
        for (size_t i = size_t(taken); i < n; ++i) {
            if (last) {
                const double d = distance(found[i], *last);
                nearest[i] = taken == 1 ? d : std::min(nearest[i], d);
            }
            if (faceFull(i)) continue;
            const double spread = nearest[i];
            const bool better =
                best == n || spread > above || (spread >= within && found[i].depth > found[best].depth);
            if (better) {
                best = i;
                bestSpread = spread;
                above = bestSpread + kSameSpread;
                within = bestSpread - kSameSpread;
            }
        }
        if (best == n) break;
        std::swap(nearest[size_t(taken)], nearest[best]);
        std::swap(face[size_t(taken)], face[best]);
        std::swap(found[size_t(taken)], found[best]);
        ++onFace[size_t(face[size_t(taken)])];
    }
    return taken;
}

// True when the point's projection onto the triangle's plane lies on the triangle.
bool OverTriangle(const D3DXVECTOR3& point, const WorldTriangle& t) {
    const D3DXVECTOR3 w = point - t.v0;
    const float e11 = Dot(t.e1, t.e1), e12 = Dot(t.e1, t.e2), e22 = Dot(t.e2, t.e2);
    const float w1 = Dot(w, t.e1), w2 = Dot(w, t.e2);
    const float det = e11 * e22 - e12 * e12;
    if (!(det > 0)) return false;
    const float u = (e22 * w1 - e12 * w2) / det, v = (e11 * w2 - e12 * w1) / det;
    constexpr float kEdge = 1e-4f;
    return u >= -kEdge && v >= -kEdge && u + v <= 1 + kEdge;
}

// The first of xs from `from` on whose distance to x along x is below the same-point distance;
// xs.size() when there is none.
size_t NextWithinX(const std::vector<double>& xs, size_t from, double x) {
    const size_t n = xs.size();
    const double* at = xs.data();
    size_t i = from;
#if defined(__SSE2__)
    const __m128d to = _mm_set1_pd(x), bound = _mm_set1_pd(kSamePoint), sign = _mm_set1_pd(-0.0);
    for (; i + 2 <= n; i += 2) {
        const __m128d apart = _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(at + i), to));
        const int bits = _mm_movemask_pd(_mm_cmplt_pd(apart, bound));
        if (bits) return i + size_t(__builtin_ctz(unsigned(bits)));
    }
#endif
    for (; i < n; ++i)
        if (std::fabs(at[i] - x) < kSamePoint) return i;
    return n;
}

// Adds a contact unless one at the same point with the same normal is there; the deeper stays.
// `xs` holds each contact's x beside it: contacts as far apart along x as the same-point distance
// are passed over there, as SameContact would turn them down, without reading the contact.
void AddContact(std::vector<dContactGeom>& found, std::vector<double>& xs, const dContactGeom& contact) {
    const double x = contact.pos[0];
    for (size_t i = NextWithinX(xs, 0, x); i < xs.size(); i = NextWithinX(xs, i + 1, x)) {
        dContactGeom& other = found[i];
        if (physics::SameContact(other, contact)) {
            if (contact.depth > other.depth) {
                other = contact;
                xs[i] = x;
            }
            return;
        }
    }
    found.push_back(contact);
    xs.push_back(x);
}

// The steps of the box's contact rule. The slots of the same names run them; the collider calls
// them directly when the body is exactly an ODE Body, whose slots they are (see OwnRule).

float PointEdgeDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& point, D3DXVECTOR3& offset) {
    offset = point - NearestOnSegment(a, b, point);
    return Length(offset);
}

// PointEdgeDistance from c to each edge of the triangle (distance[k] to the edge from corner k to
// the next). Each edge runs in a lane of its own the very operations of PointEdgeDistance (the
// edge normalised as Normalized does it, the nearest point held to its ends as NearestOnSegment
// holds it, the offset's length), so each distance is the one it gives.
void EdgeDistances(const WorldTriangle& t, const D3DXVECTOR3& c, float distance[3]) {
#if defined(__SSE2__)
    __m128 ax, ay, az;
    CornerLanes(t, ax, ay, az);
    const __m128 bx = _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(3, 0, 2, 1)), by = _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(3, 0, 2, 1)),
                 bz = _mm_shuffle_ps(az, az, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 cx = _mm_set1_ps(c.x), cy = _mm_set1_ps(c.y), cz = _mm_set1_ps(c.z), zero = _mm_setzero_ps();
    const __m128 ex = _mm_sub_ps(bx, ax), ey = _mm_sub_ps(by, ay), ez = _mm_sub_ps(bz, az);
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez)));
    const __m128 scale = _mm_and_ps(_mm_cmpgt_ps(length, zero), _mm_div_ps(_mm_set1_ps(1.0f), length));
    const __m128 ux = _mm_mul_ps(ex, scale), uy = _mm_mul_ps(ey, scale), uz = _mm_mul_ps(ez, scale);
    const __m128 along = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(ux, _mm_sub_ps(cx, ax)), _mm_mul_ps(uy, _mm_sub_ps(cy, ay))), _mm_mul_ps(uz, _mm_sub_ps(cz, az)));
    // Before the edge's start its start, beyond its end its end (a NaN takes neither).
    const __m128 before = _mm_cmplt_ps(along, zero), beyond = _mm_andnot_ps(before, _mm_cmpgt_ps(along, length));
    const __m128 on = _mm_andnot_ps(_mm_or_ps(before, beyond), _mm_castsi128_ps(_mm_set1_epi32(-1)));
    auto pick = [&](__m128 a, __m128 b, __m128 u) {
        return _mm_or_ps(_mm_or_ps(_mm_and_ps(before, a), _mm_and_ps(beyond, b)),
                         _mm_and_ps(on, _mm_add_ps(a, _mm_mul_ps(u, along))));
    };
    const __m128 ox = _mm_sub_ps(cx, pick(ax, bx, ux)), oy = _mm_sub_ps(cy, pick(ay, by, uy)),
                 oz = _mm_sub_ps(cz, pick(az, bz, uz));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)), _mm_mul_ps(oz, oz))));
    for (int k = 0; k < 3; ++k) distance[k] = lanes[k];
#else
    const D3DXVECTOR3* corners[3] = {&t.v0, &t.v1, &t.v2};
    D3DXVECTOR3 offset;
    for (int k = 0; k < 3; ++k) distance[k] = PointEdgeDistance(*corners[k], *corners[(k + 1) % 3], c, offset);
#endif
}

void OdeRotation(const D3DXMATRIX& matrix, double* result) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) result[4 * i + j] = matrix(j, i);
        result[4 * i + 3] = 0.0;
    }
}

// The box laid into a triangle on its edge a..b: its frame and, when asked, its position and
// sides; `rotate` takes the frame.
template <class Rotate>
void BoxFromTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& opposite, double* position,
                     double* sides, const D3DXVECTOR3& normal, Rotate rotate) {
    D3DXVECTOR3 e = b - a;
    D3DXVECTOR3 u = Normalized(e);
    D3DXVECTOR3 foot = NearestOnSegment(a, b, opposite);
    float height = Length(opposite - foot);
    if (sides) {
        sides[0] = Length(e);
        sides[1] = double(kThinBoxThickness);
        sides[2] = height;
    }
    if (position) {
        D3DXVECTOR3 centre = a + e / 2 + (opposite - foot) / 2;
        position[0] = centre.x;
        position[1] = centre.y;
        position[2] = centre.z;
    }
    D3DXVECTOR3 across = Normalized(Cross(normal, u));
    D3DXMATRIX frame;
    D3DXMatrixIdentity(&frame);
    const D3DXVECTOR3* rows[3] = {&u, &normal, &across};
    for (int row = 0; row < 3; ++row) {
        frame(row, 0) = rows[row]->x;
        frame(row, 1) = rows[row]->y;
        frame(row, 2) = rows[row]->z;
    }
    rotate(frame);
}

// The box of the box collider, in world space: its centre, its axes (unit rows), its half sides.
struct WorldBox {
    D3DXVECTOR3 centre;
    D3DXVECTOR3 axis[3];
    float half[3];
};

// The triangle's corners carried into the box's frame (relative to its centre, on its axes).
void IntoBoxFrame(const WorldBox& box, const WorldTriangle& t, float corners[3][3]) {
    const D3DXVECTOR3* v[3] = {&t.v0, &t.v1, &t.v2};
    for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR3 d = *v[k] - box.centre;
        for (int axis = 0; axis < 3; ++axis) corners[k][axis] = Dot(d, box.axis[axis]);
    }
}

// Whether the box, grown by `margin` on every side, and the triangle whose corners are carried
// into its frame overlap (the separating-axis test).
bool BoxMeetsTriangle(const WorldBox& box, float margin, const float corners[3][3]) {
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float half[3] = {box.half[0] + margin, box.half[1] + margin, box.half[2] + margin};
    return physics::TriangleMeetsBox(centre, half, corners) != 0;
}

// BoxMeetsTriangle for up to four triangles (`count`), with the box grown by `margin` and as it
// is: a bit per triangle each accepts, the first in bit 0 (the box as it is in `within`). Four
// lanes carry the corners into the box's frame as IntoBoxFrame does and run its very operations.
int BoxMeetsTriangles(const WorldBox& box, float margin, const WorldTriangle* t, int count, int& within) {
#if defined(__SSE2__)
    // The corners a lane each, coordinate by coordinate ([corner][axis]; lanes past `count` 0).
    alignas(16) float world[3][3][4] = {};
    for (int lane = 0; lane < count; ++lane) {
        const D3DXVECTOR3* corner[3] = {&t[lane].v0, &t[lane].v1, &t[lane].v2};
        for (int k = 0; k < 3; ++k) {
            world[k][0][lane] = corner[k]->x;
            world[k][1][lane] = corner[k]->y;
            world[k][2][lane] = corner[k]->z;
        }
    }
    // The test subtracts the box's centre, here 0, from each corner: that leaves every value as
    // it is, so the lanes take the corners in the box's frame themselves (0 in the lanes past
    // `count`).
    __m128 v[3][3];  // [axis][corner]
    for (int k = 0; k < 3; ++k) {
        __m128 d[3];
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 at = _mm_load_ps(world[k][axis]), centre = _mm_set1_ps((&box.centre.x)[axis]);
            d[axis] = _mm_sub_ps(at, centre);
        }
        for (int axis = 0; axis < 3; ++axis) {
            const D3DXVECTOR3& a = box.axis[axis];
            v[axis][k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], _mm_set1_ps(a.x)), _mm_mul_ps(d[1], _mm_set1_ps(a.y))),
                                    _mm_mul_ps(d[2], _mm_set1_ps(a.z)));
        }
    }
    const __m128 lanesUsed = _mm_castsi128_ps(
        _mm_setr_epi32(count > 0 ? -1 : 0, count > 1 ? -1 : 0, count > 2 ? -1 : 0, count > 3 ? -1 : 0));
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 3; ++k) v[axis][k] = _mm_and_ps(v[axis][k], lanesUsed);
    __m128 grown[3], half[3];
    for (int axis = 0; axis < 3; ++axis) {
        grown[axis] = _mm_set1_ps(box.half[axis] + margin);
        half[axis] = _mm_set1_ps(box.half[axis] + 0.0f);  // as with a margin of 0
    }
    // While every corner and half side lies within 1e17, no product or sum of the test can
    // overflow, so no NaN arises and the processor's minimum and maximum give Lower's and
    // Higher's answers (a NaN fails the bound).
    const __m128 bound = _mm_set1_ps(1e17f);
    __m128 bounded = _mm_cmple_ps(physics::Absolute4(grown[0]), bound);
    for (int axis = 0; axis < 3; ++axis) {
        bounded = _mm_and_ps(bounded, _mm_cmple_ps(physics::Absolute4(grown[axis]), bound));
        for (int k = 0; k < 3; ++k) bounded = _mm_and_ps(bounded, _mm_cmple_ps(physics::Absolute4(v[axis][k]), bound));
    }
    const bool plain = _mm_movemask_ps(bounded) == 0xf;
    auto meet = [&](const __m128 sides[3]) {
        return _mm_movemask_ps(plain ? physics::TrianglesMeetBox4<true>(v, sides, _mm_setzero_ps())
                                     : physics::TrianglesMeetBox4<false>(v, sides, _mm_setzero_ps()));
    };
    const int bits = meet(grown) & ((1 << count) - 1);
    within = bits ? meet(half) & bits : 0;
    return bits;
#else
    int bits = 0;
    within = 0;
    for (int lane = 0; lane < count; ++lane) {
        float corners[3][3];
        IntoBoxFrame(box, t[lane], corners);
        if (BoxMeetsTriangle(box, margin, corners)) bits |= 1 << lane;
        if (BoxMeetsTriangle(box, 0.0f, corners)) within |= 1 << lane;
    }
    return bits;
#endif
}

// A point or direction in double.
struct Double3 {
    double x, y, z;
};
inline Double3 Of(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }
inline Double3 Minus(Double3 a, Double3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double DotOf(Double3 a, Double3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Double3 CrossOf(Double3 a, Double3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The box of the box collider in double, as the corners below a face are worked out from it: its
// centre, axes and half sides, and its corners coordinate by coordinate.
struct DoubleBox {
    DoubleBox(const WorldBox& box, const D3DXVECTOR3 corners[8]) {
        centre = Of(box.centre);
        for (int axis = 0; axis < 3; ++axis) {
            this->axis[axis] = Of(box.axis[axis]);
            half[axis] = box.half[axis];
        }
        for (int k = 0; k < 8; ++k) {
            x[k] = corners[k].x;
            y[k] = corners[k].y;
            z[k] = corners[k].z;
        }
    }
    Double3 centre, axis[3];
    double half[3];
    double x[8], y[8], z[8];
};

// The twelve edges of a box: the corners whose numbers differ in one bit.
constexpr int kBoxEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                  {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

// The corners of the part of the box that lies over the triangle (within the prism the
// triangle's edges raise along its normal) and below the height `rise` above its face, each with
// its depth below that height, handed to `take`. That part is a convex solid, and its corners
// are the box's corners inside the prism, the crossings of the box's edges with the prism's
// sides, and the lowest points of the prism's edges inside the box; the deepest of them is the
// deepest point of the box below that height over the triangle. Worked out and handed over in
// double.
template <class Take>
void ForEachPointBelowFace(const DoubleBox& box, const WorldTriangle& t, double rise, Take take) {
    const Double3 v[3] = {Of(t.v0), Of(t.v1), Of(t.v2)};
    Double3 n = CrossOf(Minus(v[1], v[0]), Minus(v[2], v[0]));
    const double area = std::sqrt(DotOf(n, n));
    if (!(area > 0) || !std::isfinite(area)) return;
    n = Double3{n.x / area, n.y / area, n.z / area};
    // The prism's sides, their normals pointing inwards, and a tolerance for points on them.
    Double3 side[3];
    double tolerance = 0;
    for (int k = 0; k < 3; ++k) {
        side[k] = CrossOf(n, Minus(v[(k + 1) % 3], v[k]));
        tolerance = std::max(tolerance, 1e-7 * DotOf(side[k], side[k]));
    }
    auto inside = [&](Double3 p, int except) {
        for (int k = 0; k < 3; ++k)
            if (k != except && DotOf(side[k], Minus(p, v[k])) < -tolerance) return false;
        return true;
    };
    auto consider = [&](Double3 p) {
        const double below = DotOf(n, Minus(v[0], p)) + rise;
        if (below > 0) take(p.x, p.y, p.z, below);
    };
    // The corners, and the edges with a corner, below that height give points below it. Each
    // corner's depth below that height and measure against each side are worked out once for all
    // eight, for the corner and its edges.
    const double *cx = box.x, *cy = box.y, *cz = box.z;
    double depth[8], within[3][8];
    for (int k = 0; k < 8; ++k)
        depth[k] = n.x * (v[0].x - cx[k]) + n.y * (v[0].y - cy[k]) + n.z * (v[0].z - cz[k]) + rise;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 8; ++k)
            within[j][k] =
                side[j].x * (cx[k] - v[j].x) + side[j].y * (cy[k] - v[j].y) + side[j].z * (cz[k] - v[j].z);
    // Which corners lie below that height, and for each corner the sides it lies outside of (a bit
    // per side): an edge crosses the sides its corners differ in.
    bool below[8];
    unsigned outside[8];
    for (int k = 0; k < 8; ++k) {
        below[k] = depth[k] > 0;
        outside[k] = unsigned(within[0][k] < 0) | unsigned(within[1][k] < 0) << 1 | unsigned(within[2][k] < 0) << 2;
        if (below[k] && !(within[0][k] < -tolerance) && !(within[1][k] < -tolerance) && !(within[2][k] < -tolerance))
            take(cx[k], cy[k], cz[k], depth[k]);
    }
    for (const auto& edge : kBoxEdges) {
        const int a = edge[0], b = edge[1];
        if (!below[a] && !below[b]) continue;
        for (unsigned crossed = outside[a] ^ outside[b]; crossed != 0; crossed &= crossed - 1) {
            const int k = __builtin_ctz(crossed);
            const double sa = within[k][a], sb = within[k][b];
            const double f = sa / (sa - sb);
            const Double3 p{cx[a] + (cx[b] - cx[a]) * f, cy[a] + (cy[b] - cy[a]) * f, cz[a] + (cz[b] - cz[a]) * f};
            if (inside(p, k)) consider(p);
        }
    }
    // The prism's edges: the lines through the corners along the normal, clipped by the box's
    // slabs; the lowest point of each piece inside the box.
    double along[3];
    for (int axis = 0; axis < 3; ++axis) along[axis] = DotOf(box.axis[axis], n);
    for (int k = 0; k < 3; ++k) {
        double low = -1e300, high = 1e300;
        for (int axis = 0; axis < 3; ++axis) {
            const double at = DotOf(box.axis[axis], Minus(v[k], box.centre)), half = box.half[axis];
            if (std::fabs(along[axis]) < 1e-12) {
                if (std::fabs(at) > half) low = 1e300;
                continue;
            }
            double t0 = (-half - at) / along[axis], t1 = (half - at) / along[axis];
            if (t0 > t1) std::swap(t0, t1);
            low = std::max(low, t0);
            high = std::min(high, t1);
        }
        if (low <= high) consider(Double3{v[k].x + n.x * low, v[k].y + n.y * low, v[k].z + n.z * low});
    }
}

}  // namespace

void Kro_ODE_BodyCollision::CalculateBoxBounds(D3DXMATRIX objectWorld, D3DXMATRIX box, const double* sides) {
    if (!sides) return;
    D3DXVECTOR3 half(float(sides[0] * 0.5), float(sides[1] * 0.5), float(sides[2] * 0.5));
    const D3DXMATRIX* inverse = InverseOf(objectWorld);
    if (!inverse) return;
    SetQueryBoxFromCorners(-half, half, box * *inverse);
}

unsigned long Kro_ODE_BodyCollision::CollideBox(dGeomID other, unsigned long flags, dContactGeom* contacts,
                                                unsigned long skip, dGeomID own) {
    const int maximum = int(flags & 0xffff);
    if (!other || !contacts || maximum <= 0) return 0;
    dVector3 sides;
    dGeomBoxGetLengths(other, sides);
    const dReal* p = dGeomGetPosition(other);
    const dReal* rotation = dGeomGetRotation(other);
    D3DXMATRIX box;
    D3DXMatrixIdentity(&box);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) box(row, col) = float(rotation[4 * col + row]);
    box._41 = float(p[0]);
    box._42 = float(p[1]);
    box._43 = float(p[2]);
    D3DXVECTOR3 c(box._41, box._42, box._43);
    WorldBox shape;
    shape.centre = c;
    for (int axis = 0; axis < 3; ++axis) {
        shape.axis[axis] = D3DXVECTOR3(box(axis, 0), box(axis, 1), box(axis, 2));
        shape.half[axis] = float(0.5 * sides[axis]);
    }
    // The box's corners in world space.
    D3DXVECTOR3 corners[8];
    for (int corner = 0; corner < 8; ++corner) {
        D3DXVECTOR3 v = c;
        for (int axis = 0; axis < 3; ++axis)
            v += shape.axis[axis] * ((corner >> axis) & 1 ? shape.half[axis] : -shape.half[axis]);
        corners[corner] = v;
    }
    const DoubleBox inDouble(shape, corners);
    MeshLists& lists = Lists();
    std::vector<dContactGeom>& found = lists.found;
    found.clear();
    lists.foundX.clear();
    const bool ownRule = OwnRule(*this);
    for (int i = 0; i < GetChildLinkPositionCount(2); ++i) {
        Kro_DX8_CollisionObject* object = CollidingObjectAt(i, other);
        if (!object) continue;
        D3DXMATRIX world = object->GetObjectWorld();
        if (!InverseOf(world)) continue;
        // A triangle apart from the box gives no contact; the box is grown by what the box laid
        // into a triangle rises out of its face, and by the rounding of the corners. The query
        // for the triangles is grown alike: a box resting on a face whose lowest point rose out
        // of it lost all its contacts at once, while still that deep below the laid box's face.
        const float margin = 0.5f * kThinBoxThickness + Slack(c, 0.0f) * 1e-2f;
        const double grown[3] = {sides[0] + 2.0 * margin, sides[1] + 2.0 * margin, sides[2] + 2.0 * margin};
        CalculateBoxBounds(world, box, grown);
        // Which of the four triangles `meets` saw last the box itself meets, as well as the box
        // grown by the margin.
        int within = 0;
        auto meets = [&](const WorldTriangle* t, int count) { return BoxMeetsTriangles(shape, margin, t, count, within); };
        ForEachTriangleByFours(object, world, lists.triangles, queryBoxMin, queryBoxMax, meets, [&](WorldTriangle& t,
                                                                                                   int lane) {
            // How far the box reaches along the triangle's normal from its centre, and where the
            // centre is: a box wholly behind the triangle's plane is not met; one whose centre
            // has crossed the plane is still pushed out while it reaches back through it.
            double reach = 0;
            for (int axis = 0; axis < 3; ++axis) reach += 0.5 * sides[axis] * std::fabs(Dot(shape.axis[axis], t.n));
            const double d = Dot(t.n, c) - Dot(t.n, t.v0);
            if (!(d > -reach)) return;
            // A box wholly in front of the plane misses the box laid into the triangle (which
            // rises half its thickness out of the face): the box-box test would find nothing.
            if (d > reach + 0.5 * kThinBoxThickness + Slack(c, float(reach))) return;
            float d01, d12, d20;
            if (ownRule) {
                float distance[3];
                EdgeDistances(t, c, distance);
                d01 = distance[0], d12 = distance[1], d20 = distance[2];
            } else {
                D3DXVECTOR3 scratch;
                d01 = GetPointEdgeDistance(t.v0, t.v1, c, scratch);
                d12 = GetPointEdgeDistance(t.v1, t.v2, c, scratch);
                d20 = GetPointEdgeDistance(t.v2, t.v0, c, scratch);
            }
            D3DXVECTOR3 *a, *b, *opposite;
            if (d01 < d12) {
                if (d01 < d20) {
                    a = &t.v0, b = &t.v1, opposite = &t.v2;
                } else {
                    a = &t.v2, b = &t.v0, opposite = &t.v1;
                }
            } else if (d12 < d20) {
                a = &t.v1, b = &t.v2, opposite = &t.v0;
            } else {
                a = &t.v2, b = &t.v0, opposite = &t.v1;
            }
            dVector3 thinPosition = {0, 0, 0, 0}, thinSides = {0, 0, 0, 0};
            dMatrix3 thinRotation;
            if (ownRule)
                BoxFromTriangle(*a, *b, *opposite, thinPosition, thinSides, t.n,
                                [&](const D3DXMATRIX& frame) { OdeRotation(frame, thinRotation); });
            else
                CreateBoxFromPoly(*a, *b, *opposite, thinPosition, thinRotation, thinSides, t.n);
            // A triangle without area, or one beyond the length bound, gives no box ODE's box-box
            // test can take (it aborts culling the contacts of a face without area).
            if (!UsableBox(thinSides, thinPosition)) return;
            // The box laid into the triangle keeps its face and reaches behind it as deep as the
            // other box can go, so that the test measures the penetration through the face.
            thinSides[1] += 2 * reach;
            for (int axis = 0; axis < 3; ++axis) thinPosition[axis] -= reach * (&t.n.x)[axis];
            dVector3 normal = {0, 0, 0, 0};
            dReal depth = 0;
            int code = 0;
            dContactGeom local[3] = {};
            int k = ownRule ? ::dBoxBox(p, rotation, sides, thinPosition, thinRotation, thinSides, normal, &depth,
                                        &code, 3, local, int(sizeof(dContactGeom)))
                            : dBoxBox(p, rotation, sides, thinPosition, thinRotation, thinSides, normal, &depth, &code,
                                      3, local, int(sizeof(dContactGeom)));
            if (k <= 0) return;
            auto add = [&](dContactGeom contact) {
                contact.normal[0] = -t.n.x;
                contact.normal[1] = -t.n.y;
                contact.normal[2] = -t.n.z;
                contact.g1 = other;
                contact.g2 = own;
                if (std::isfinite(contact.depth) && contact.depth > 0) AddContact(found, lists.foundX, contact);
            };
            // The normal points from the box into the mesh: out of the face. The box laid into
            // the triangle covers a rectangle around it: its answer holds when every contact
            // lies over the triangle itself.
            if (-(normal[0] * t.n.x + normal[1] * t.n.y + normal[2] * t.n.z) >= kFacePush) {
                bool over = true;
                for (int j = 0; j < k && j < 3; ++j)
                    over = over && OverTriangle(D3DXVECTOR3(float(local[j].pos[0]), float(local[j].pos[1]),
                                                            float(local[j].pos[2])),
                                                t);
                if (over) {
                    for (int j = 0; j < k && j < 3; ++j) add(local[j]);
                    return;
                }
            }
            // Otherwise (a box thinner than its fall, one that meets the triangle with an edge or
            // across the triangle's border, or one wider than the triangle) the push comes from
            // the corners of the part of the box below the face over the triangle, the deepest
            // first. Their depths are measured as the box laid into the triangle measures them,
            // from the height its face rises to, so that a box resting on triangles of both kinds
            // is held level, and the part reaches up to that height too: a box whose lowest point
            // rose out of the face kept contacts of that depth up to the step its contacts were
            // all gone at once, and it fell a step's worth and landed again, never at rest. A box
            // that meets neither the triangle nor the triangle raised to that height (it only
            // comes near, within the margin above) gets none.
            if (!(within & (1 << lane))) {
                WorldTriangle raised = t;
                const D3DXVECTOR3 rise = t.n * (0.5f * kThinBoxThickness);
                raised.v0 += rise, raised.v1 += rise, raised.v2 += rise;
                float inBox[3][3];
                IntoBoxFrame(shape, raised, inBox);
                if (!BoxMeetsTriangle(shape, 0.0f, inBox)) return;
            }
            ForEachPointBelowFace(inDouble, t, 0.5 * kThinBoxThickness, [&](double x, double y, double z, double below) {
                dContactGeom contact{};
                contact.pos[0] = x;
                contact.pos[1] = y;
                contact.pos[2] = z;
                contact.depth = below;
                add(contact);
            });
        });
    }
    const int count = KeepDeepestSpread(found, lists.nearest, lists.face, lists.faceFirsts, lists.onFace,
                                        std::min(maximum, int(found.size())));
    for (int j = 0; j < count; ++j) *ContactAt(contacts, skip, j) = found[size_t(j)];
    return static_cast<unsigned long>(count);
}

float Kro_ODE_BodyCollision::GetPointEdgeDistance(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& point,
                                                  D3DXVECTOR3& offset) {
    return PointEdgeDistance(a, b, point, offset);
}

void Kro_ODE_BodyCollision::CreateBoxFromPoly(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& opposite, double* position,
                                              double* rotation, double* sides, D3DXVECTOR3& normal) {
    BoxFromTriangle(a, b, opposite, position, sides, normal,
                    [&](const D3DXMATRIX& frame) { GetODERotationMatrix(frame, rotation); });
}

int Kro_ODE_BodyCollision::dBoxBox(const double* p1, const double* R1, const double* side1, const double* p2,
                                   const double* R2, const double* side2, double* normal, double* depth,
                                   int* returnCode, int maxContacts, dContactGeom* contacts, int skip) {
    return ::dBoxBox(p1, R1, side1, p2, R2, side2, normal, depth, returnCode, maxContacts, contacts, skip);
}

void Kro_ODE_BodyCollision::lineClosestApproach(const double* pa, const double* ua, const double* pb, const double* ub,
                                                double* alpha, double* beta) {
    double p[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    double uaub = ua[0] * ub[0] + ua[1] * ub[1] + ua[2] * ub[2];
    double q1 = ua[0] * p[0] + ua[1] * p[1] + ua[2] * p[2];
    double q2 = -(ub[0] * p[0] + ub[1] * p[1] + ub[2] * p[2]);
    double d = 1 - uaub * uaub;
    if (d <= 0.0001) {  // nearly parallel lines
        *alpha = 0;
        *beta = 0;
        return;
    }
    d = 1 / d;
    *alpha = (q1 + uaub * q2) * d;
    *beta = (uaub * q1 + q2) * d;
}

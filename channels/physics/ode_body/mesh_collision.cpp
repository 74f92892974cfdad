// Mesh collision of a static ODE Body's collision-object shape: the triangles of its linked
// collision objects near an ODE sphere or box become ODE contacts. A sphere gets one contact from
// the larger of its summed face penetrations (one per distinct face normal, so that neighbours in
// one plane push once) and its deepest edge penetration. A box gets contacts only from triangles
// it meets: ODE's box-box test against a box laid into each triangle, reaching from its face as
// far behind it as the box can go, where that test pushes out through the face over the triangle;
// elsewhere the corners of the part of the box below the face over the triangle. It keeps the
// deepest distinct contacts of all triangles.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh_lists.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/ode_values.h"
#include "physics/triangle_box.h"
#include "physics/vector_inline.h"

namespace {

// A box ODE's box-box test can take: edges within the box edge bounds, its centre within reach.
bool UsableBox(const dReal* sides, const dReal* position) {
    for (int axis = 0; axis < 3; ++axis)
        if (!(sides[axis] >= physics::kMinBoxEdge && sides[axis] <= physics::kMaxLength)) return false;
    return physics::Within(position[0], position[1], position[2], physics::kMaxCollisionReach);
}

constexpr float kPlaneTolerance = 0.0001f;
constexpr float kDeterminantTolerance = 0.0001f;
constexpr float kThinBoxThickness = 0.01f;
// Face normals closer than this (cosine) count as one direction.
constexpr float kSameNormal = float(physics::kSameContactNormal);
// A box-box result is taken as a push out of a triangle's face when its normal is within 45
// degrees of the face normal; the sides of the box laid into a triangle push nothing.
constexpr double kFacePush = 0.70710678;
// Contacts closer than this are one contact.
constexpr double kSamePoint = physics::kSameContactPoint;

using physics::Cross;
using physics::Dot;
using physics::Length;
using physics::Normalized;
using physics::TransformCoord;

// The point of the segment a..b nearest to x.
D3DXVECTOR3 NearestOnSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& x) {
    D3DXVECTOR3 e = b - a;
    D3DXVECTOR3 u = Normalized(e);
    float t = Dot(u, x - a);
    if (t < 0) return a;
    if (t > Length(e)) return b;
    return a + u * t;
}

dContactGeom* ContactAt(dContactGeom* contacts, unsigned long skip, int i) {
    return reinterpret_cast<dContactGeom*>(reinterpret_cast<uint8_t*>(contacts) + skip * static_cast<unsigned long>(i));
}

// One triangle of a collision object, carried into world space.
struct WorldTriangle {
    D3DXVECTOR3 v0, v1, v2, e1, e2, n;
};

using FacePush = MeshFacePush;

// Fills `buffer` with the triangles `fetch(out, capacity)` hands out, their corners in object
// space (counted and written as the collision object's queries do); how many.
template <class Fetch>
int FetchTriangles(Fetch fetch, std::vector<CollisionTriangle>& buffer) {
    if (buffer.size() < 32) buffer.resize(32);
    int count = fetch(buffer.data(), int(buffer.size()));
    if (count > int(buffer.size())) {
        buffer.resize(size_t(count));
        count = std::min(int(buffer.size()), fetch(buffer.data(), int(buffer.size())));
    }
    return count;
}

// The triangles of `object` inside the body's current query box into `buffer`; how many. With
// `nearBox` the object may leave out those apart from it.
int QueryTriangles(Kro_DX8_CollisionObject* object, std::vector<CollisionTriangle>& buffer, D3DXVECTOR3& boxMin,
                   D3DXVECTOR3& boxMax, D3DXVECTOR3* nearBox) {
    D3DXVECTOR3* nearMin = nearBox ? &nearBox[0] : nullptr;
    D3DXVECTOR3* nearMax = nearBox ? &nearBox[1] : nullptr;
    return FetchTriangles(
        [&](CollisionTriangle* out, int capacity) {
            return object->GetBoxCollisionTriangles(&boxMin, &boxMax, nearMin, nearMax, out, capacity);
        },
        buffer);
}

// An object matrix, as it carries the corners of query triangles into world space. Most meshes
// are only moved: where the matrix moves points by a shift none of whose coordinates is 0 or not
// finite, and turns nothing (its first three rows the identity's, zeros of either sign), a finite
// corner coordinate comes out of TransformCoord as the coordinate plus the shift, rounded once:
// the other terms of its sum are zeros of either sign, which leave a coordinate that is not 0 as
// it is (and one that is 0 adds to the shift as 0 does), and w is 1. Such corners are moved by
// one addition each.
struct Placement {
    explicit Placement(const D3DXMATRIX& m) : matrix(m) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                if (m(row, column) != (row == column ? 1.0f : 0.0f)) return;
        if (m._44 != 1.0f) return;
        for (const float shift : {m._41, m._42, m._43})
            if (!std::isfinite(shift) || shift == 0.0f) return;
        shiftOnly = true;
    }
    const D3DXMATRIX& matrix;
    bool shiftOnly = false;
};

// A query triangle carried into world space: its corners; WithEdges adds its edges and normal.
WorldTriangle InWorld(const CollisionTriangle& triangle, const Placement& placement) {
    WorldTriangle t;
#if defined(__SSE2__)
    if (placement.shiftOnly) {
        // Four floats load from each corner (the next corner's x, or the list index, in the fourth
        // lane, never looked at); the stores write the fourth lane into the next member, filled
        // after.
        const __m128 shift = _mm_setr_ps(placement.matrix._41, placement.matrix._42, placement.matrix._43, 0.0f);
        const __m128 a = _mm_loadu_ps(&triangle.vertex[0].x), b = _mm_loadu_ps(&triangle.vertex[1].x),
                     c = _mm_loadu_ps(&triangle.vertex[2].x), zero = _mm_setzero_ps();
        const __m128 finite = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(a, a), zero), _mm_cmpeq_ps(_mm_sub_ps(b, b), zero)),
                                         _mm_cmpeq_ps(_mm_sub_ps(c, c), zero));
        if ((_mm_movemask_ps(finite) & 0x7) == 0x7) {
            static_assert(offsetof(WorldTriangle, e1) == offsetof(WorldTriangle, v2) + sizeof(D3DXVECTOR3),
                          "the third corner is followed by more of the triangle");
            _mm_storeu_ps(&t.v0.x, _mm_add_ps(a, shift));
            _mm_storeu_ps(&t.v1.x, _mm_add_ps(b, shift));
            _mm_storeu_ps(&t.v2.x, _mm_add_ps(c, shift));
            return t;
        }
    }
#endif
    t.v0 = TransformCoord(triangle.vertex[0], placement.matrix);
    t.v1 = TransformCoord(triangle.vertex[1], placement.matrix);
    t.v2 = TransformCoord(triangle.vertex[2], placement.matrix);
    return t;
}
void WithEdges(WorldTriangle& t) {
    t.e1 = t.v1 - t.v0;
    t.e2 = t.v2 - t.v0;
    t.n = Normalized(Cross(t.e1, t.e2));
}

// The first `count` triangles of `buffer`, in world space. `near` sees each triangle's corners
// first: a triangle it turns down cannot touch the shape and is passed over before its edges and
// normal are worked out.
template <class Near, class Visit>
void ForEachTriangle(const std::vector<CollisionTriangle>& buffer, int count, const D3DXMATRIX& world, Near near,
                     Visit visit) {
    const Placement placement(world);
    for (int i = 0; i < count; ++i) {
        WorldTriangle t = InWorld(buffer[size_t(i)], placement);
        if (!near(t)) continue;
        WithEdges(t);
        visit(t);
    }
}

// The same, with the corners of up to four triangles at a time handed to `near` (the triangles
// and how many), which answers with a bit per triangle to visit (the first in bit 0); `visit`
// gets each such triangle and its place among the four, in the query's order.
template <class Near, class Visit>
void ForEachTriangleByFours(Kro_DX8_CollisionObject* object, const D3DXMATRIX& world,
                            std::vector<CollisionTriangle>& buffer, D3DXVECTOR3& boxMin, D3DXVECTOR3& boxMax, Near near,
                            Visit visit) {
    const int count = QueryTriangles(object, buffer, boxMin, boxMax, nullptr);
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

// How far beyond a shape's own reach a triangle is still worked out, so that the rounding of
// the contact rule (single precision, some units from the origin) can never meet a triangle the
// reach tests below passed over: a thousandth of the coordinates' size.
float Slack(const D3DXVECTOR3& c, float size) {
    const float largest = std::max(std::fabs(c.x), std::max(std::fabs(c.y), std::fabs(c.z)));
    return 1e-3f * (1.0f + largest + size);
}

// An object-space point and a reach around it beyond which WithinReach(t, c, reach) turns down
// every triangle of a mesh whose object matrix is a translation alone (its world corners are then
// the corners plus the translation, each rounded once); false for any other matrix. The reach is
// wider by a ten-thousandth of the coordinates' size, far more than the roundings of the corners,
// of the point and of WithinReach's sums can take away.
bool ObjectReach(const D3DXMATRIX& world, const D3DXVECTOR3& c, float reach, D3DXVECTOR3& at, float& wider) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (row < 3 && world(row, column) != (row == column ? 1.0f : 0.0f)) return false;
    if (world._44 != 1.0f) return false;
    const D3DXVECTOR3 shift(world._41, world._42, world._43);
    const float largest = std::max(std::fabs(c.x), std::max(std::fabs(c.y), std::fabs(c.z))) +
                          std::max(std::fabs(shift.x), std::max(std::fabs(shift.y), std::fabs(shift.z)));
    wider = reach + 1e-4f * (1.0f + reach + largest);
    at = c - shift;
    return true;
}

// False when every point of the triangle's bounds lies farther than `reach` from c (a NaN
// anywhere gives true: such a triangle is left to the contact rule).
bool WithinReach(const WorldTriangle& t, const D3DXVECTOR3& c, float reach) {
    float squared = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = (&t.v0.x)[axis], b = (&t.v1.x)[axis], d = (&t.v2.x)[axis], x = (&c.x)[axis];
        const float low = std::min(a, std::min(b, d)), high = std::max(a, std::max(b, d));
        const float gap = x < low ? low - x : (x > high ? x - high : 0.0f);
        squared += gap * gap;
    }
    return !(squared > reach * reach);
}

#if defined(__SSE2__)
// The triangle's corners a lane each, coordinate by coordinate (the fourth lane 0): a triangle
// holds more after each corner, so four floats load, and the fourth of each goes to the row left
// out.
inline void CornerLanes(const WorldTriangle& t, __m128& x, __m128& y, __m128& z) {
    x = _mm_loadu_ps(&t.v0.x);
    y = _mm_loadu_ps(&t.v1.x);
    z = _mm_loadu_ps(&t.v2.x);
    __m128 rest = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x, y, z, rest);
}
#endif

// A bit per edge of the triangle (bit k for the edge from corner k to the next) that may come
// within `reach` of c. An edge is passed over only where the edge itself (not just its bounds)
// lies farther than `reach` from c by more than its rounding can take away: the segment's point
// nearest to c is worked out in single precision from the corners relative to c, and the edge is
// kept unless that point lies beyond the reach grown by a ten-thousandth of the corners' largest
// coordinate (relative to c). Any point the sphere's rule takes as the edge's nearest lies on the
// edge to within far less, and its distance to c is rounded far less too, so the rule finds no
// edge push within the reach on an edge passed over. Coordinates beyond 1e17 (where squares could
// overflow) and NaNs keep the edge.
int EdgesWithinReach(const WorldTriangle& t, const D3DXVECTOR3& c, float reach) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    // The corners relative to c, a lane each (the fourth lane 0).
    __m128 ax, ay, az;
    CornerLanes(t, ax, ay, az);
    ax = _mm_sub_ps(ax, _mm_set1_ps(c.x));
    ay = _mm_sub_ps(ay, _mm_set1_ps(c.y));
    az = _mm_sub_ps(az, _mm_set1_ps(c.z));
    // Each lane's edge runs from its corner to the next.
    const __m128 bx = _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(3, 0, 2, 1)), by = _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(3, 0, 2, 1)),
                 bz = _mm_shuffle_ps(az, az, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 ex = _mm_sub_ps(bx, ax), ey = _mm_sub_ps(by, ay), ez = _mm_sub_ps(bz, az);
    const __m128 ee = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
    const __m128 ae = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ex), _mm_mul_ps(ay, ey)), _mm_mul_ps(az, ez));
    // Where along the edge the nearest point lies, held to the edge (a NaN, from an edge without
    // length, gives its end).
    const __m128 along = _mm_max_ps(_mm_min_ps(_mm_div_ps(physics::Negated4(ae), ee), one), zero);
    const __m128 px = _mm_add_ps(ax, _mm_mul_ps(along, ex)), py = _mm_add_ps(ay, _mm_mul_ps(along, ey)),
                 pz = _mm_add_ps(az, _mm_mul_ps(along, ez));
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)), _mm_mul_ps(pz, pz));
    using physics::Absolute4;
    const __m128 largest = _mm_max_ps(
        _mm_max_ps(_mm_max_ps(Absolute4(ax), Absolute4(ay)), _mm_max_ps(Absolute4(az), Absolute4(bx))),
        _mm_max_ps(Absolute4(by), Absolute4(bz)));
    const __m128 bound = _mm_add_ps(_mm_set1_ps(reach), _mm_mul_ps(_mm_set1_ps(1e-4f), largest));
    const __m128 far = _mm_and_ps(_mm_cmpgt_ps(squared, _mm_mul_ps(bound, bound)),
                                  _mm_cmple_ps(largest, _mm_set1_ps(1e17f)));
    return ~_mm_movemask_ps(far) & 0x7;
#else
    // Without the lanes: the edges whose bounds come within the reach.
    const D3DXVECTOR3* corners[3] = {&t.v0, &t.v1, &t.v2};
    int bits = 0;
    for (int k = 0; k < 3; ++k) {
        const D3DXVECTOR3 &a = *corners[k], &b = *corners[(k + 1) % 3];
        float squared = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float p = (&a.x)[axis] - (&c.x)[axis], q = (&b.x)[axis] - (&c.x)[axis];
            const float gap = std::max(std::max(std::min(p, q), -std::max(p, q)), 0.0f);
            squared += gap * gap;
        }
        if (!(squared > reach * reach)) bits |= 1 << k;
    }
    return bits;
#endif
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

// The face pushes on a sphere, one per distinct normal, each as deep as its deepest triangle.
void AddFacePush(std::vector<FacePush>& pushes, const D3DXVECTOR3& normal, float depth) {
    for (FacePush& push : pushes)
        if (Dot(push.normal, normal) > kSameNormal) {
            push.depth = std::max(push.depth, depth);
            return;
        }
    pushes.push_back({normal, depth});
}

// A sphere's contact: pushed out along `push` (a unit vector out of the mesh) by `depth`, at the
// sphere's point deepest in the mesh. Only the position, normal and depth are written.
void WriteSphereContact(dContactGeom* contact, const D3DXVECTOR3& center, const D3DXVECTOR3& push, float depth,
                        float radius) {
    const D3DXVECTOR3 position = center - push * radius;
    contact->pos[0] = position.x;
    contact->pos[1] = position.y;
    contact->pos[2] = position.z;
    contact->normal[0] = -push.x;
    contact->normal[1] = -push.y;
    contact->normal[2] = -push.z;
    contact->depth = depth;
}

// Adds a contact unless one at the same point with the same normal is there; the deeper stays.
// `xs` holds each contact's x beside it: contacts as far apart along x as the same-point distance
// are passed over there, as SameContact would turn them down, without reading the contact.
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

// The steps of the contact rules. The slots of the same names run them; the colliders call them
// directly when the body is exactly an ODE Body, whose slots they are (see OwnRule).

[[gnu::always_inline]] inline bool FootOnTriangle(const D3DXVECTOR3& point, const D3DXVECTOR3& center,
                                                  const D3DXVECTOR3& edge1, const D3DXVECTOR3& edge2,
                                                  const D3DXVECTOR3& vertex0) {
    D3DXVECTOR3 d = point - center;
    D3DXVECTOR3 p = Cross(d, edge2);
    float det = Dot(edge1, p);
    D3DXVECTOR3 t;
    if (det > 0) {
        t = center - vertex0;
    } else {
        t = vertex0 - center;
        det = -det;
    }
    if (det < kDeterminantTolerance) return false;
    float u = Dot(p, t);
    if (u < 0 || u > det) return false;
    D3DXVECTOR3 q = Cross(t, edge1);
    float v = Dot(d, q);
    return v >= 0 && u + v <= det;
}

[[gnu::always_inline]] inline bool BehindPlane(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                                               const D3DXVECTOR3& point) {
    D3DXVECTOR3 m = Normalized(Cross(p1 - p0, p2 - p0));
    return Dot(m, point) - Dot(m, p0) < 0;
}

[[gnu::always_inline]] inline bool EdgePush(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& center,
                                            D3DXVECTOR3& push, float radius) {
    D3DXVECTOR3 nearest = NearestOnSegment(a, b, center);
    float distance = Length(center - nearest);
    if (radius < distance) return false;
    float depth = radius - distance;
    if (Length(push) >= depth) return true;
    push = Normalized(center - nearest) * depth;
    return true;
}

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
[[maybe_unused]] bool BoxMeetsTriangle(const WorldBox& box, float margin, const float corners[3][3]) {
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

// The bounds of the box [min, max] carried by `m` when `m` moves points and turns nothing (its
// first three rows equal to the identity's, zeros of either sign) and every coordinate of the
// box is finite and not 0:
// each corner's coordinate then comes out of TransformCoord as the coordinate plus the shift,
// rounded once (the other terms add zeros of either sign to a value that is not 0, and w is 1),
// so the bounds are those of the two extreme corners. False otherwise, with nothing written.
bool ShiftedBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXMATRIX& m, D3DXVECTOR3& low,
                D3DXVECTOR3& high) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if (m(row, column) != (row == column ? 1.0f : 0.0f)) return false;
    if (m._44 != 1.0f) return false;
    const float* shift = &m._41;
    D3DXVECTOR3 l, h;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = (&min.x)[axis], b = (&max.x)[axis];
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(shift[axis]) || a == 0.0f || b == 0.0f)
            return false;
        const float p = a + shift[axis], q = b + shift[axis];
        (&l.x)[axis] = std::min(p, q);
        (&h.x)[axis] = std::max(p, q);
    }
    low = l;
    high = h;
    return true;
}

// True when `body` is exactly an ODE Body: every slot of its contact rules is the one defined
// here, and the colliders may run the steps above without calling through the slots. A class
// derived from it gets every slot call as before.
bool OwnRule(Kro_ODE_BodyCollision& body) { return typeid(body) == typeid(Kro_ODE_BodyCollision); }

}  // namespace

Kro_ODE_BodyCollision::MeshLists& Kro_ODE_BodyCollision::Lists() {
    if (!meshLists) meshLists = std::make_unique<MeshLists>();
    return *meshLists;
}

const D3DXMATRIX* Kro_ODE_BodyCollision::InverseOf(const D3DXMATRIX& m) {
    // Colliders ask for the same few object matrices over and over: the last one is kept.
    if (!inverseKept || std::memcmp(&m, &keptMatrix, sizeof m) != 0) {
        keptMatrix = m;
        keptInvertible = D3DXMatrixInverse(&keptInverse, nullptr, &m) != nullptr;
        inverseKept = true;
    }
    return keptInvertible ? &keptInverse : nullptr;
}

void Kro_ODE_BodyCollision::SetQueryBoxFromCorners(const D3DXVECTOR3& min, const D3DXVECTOR3& max,
                                                   const D3DXMATRIX& m) {
    for (int corner = 0; corner < 8; ++corner) {
        D3DXVECTOR3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
        p = TransformCoord(p, m);
        if (corner == 0) {
            queryBoxMin = queryBoxMax = p;
            continue;
        }
        D3DXVec3Minimize(&queryBoxMin, &queryBoxMin, &p);
        D3DXVec3Maximize(&queryBoxMax, &queryBoxMax, &p);
    }
}

void Kro_ODE_BodyCollision::CalculateSphereBounds(D3DXMATRIX objectWorld, D3DXVECTOR3 center, float radius) {
    D3DXVECTOR3 half(radius, radius, radius);
    queryBoxMin = center - half;
    queryBoxMax = center + half;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (objectWorld == identity) return;
    const D3DXMATRIX* inverse = InverseOf(objectWorld);
    if (!inverse) return;
    if (ShiftedBox(center - half, center + half, *inverse, queryBoxMin, queryBoxMax)) return;
    SetQueryBoxFromCorners(center - half, center + half, *inverse);
}

void Kro_ODE_BodyCollision::CalculateBoxBounds(D3DXMATRIX objectWorld, D3DXMATRIX box, const double* sides) {
    if (!sides) return;
    D3DXVECTOR3 half(float(sides[0] * 0.5), float(sides[1] * 0.5), float(sides[2] * 0.5));
    const D3DXMATRIX* inverse = InverseOf(objectWorld);
    if (!inverse) return;
    SetQueryBoxFromCorners(-half, half, box * *inverse);
}

unsigned long Kro_ODE_BodyCollision::CollideSphere(dGeomID other, unsigned long flags, dContactGeom* contacts,
                                                   unsigned long skip) {
    if (!other || !contacts || (flags & 0xffff) == 0) return 0;
    float r = float(dGeomSphereGetRadius(other));
    const dReal* p = dGeomGetPosition(other);
    D3DXVECTOR3 c{float(p[0]), float(p[1]), float(p[2])};
    if (r == 0.0f) return 0;
    D3DXVECTOR3 face(0.0f, 0.0f, 0.0f), edge(0.0f, 0.0f, 0.0f);
    MeshLists& lists = Lists();
    std::vector<FacePush>& faces = lists.faces;
    faces.clear();
    const bool ownRule = OwnRule(*this);
    for (int i = 0; i < GetChildLinkPositionCount(2); ++i) {
        Kro_DX8_CollisionObject* object = CollidingObjectAt(i, other);
        if (!object) continue;
        D3DXMATRIX world = object->GetObjectWorld();
        if (!InverseOf(world)) continue;
        CalculateSphereBounds(world, c, r * std::sqrt(2.0f));
        // A face push needs the centre's foot on the triangle within r, an edge push an edge
        // point within r: a triangle whose bounds lie farther away gives neither.
        const float reach = r + Slack(c, r);
        auto near = [&](const WorldTriangle& t) { return WithinReach(t, c, reach); };
        auto push = [&](WorldTriangle& t) {
            float d = Dot(t.n, c) - Dot(t.n, t.v0);
            if (d < kPlaneTolerance) return;
            D3DXVECTOR3 q = c - t.n * r;
            float depth = r - d;
            if (depth < 0) return;
            if (ownRule ? FootOnTriangle(q, c, t.e1, t.e2, t.v0) : SphereTriangleCollision(q, c, t.e1, t.e2, t.v0))
                AddFacePush(faces, t.n, depth);
            D3DXVECTOR3* corners[3] = {&t.v0, &t.v1, &t.v2};
            // An edge whose bounds lie beyond the reach gives no edge push; a derived body's slots
            // are asked about every edge.
            const int edges = ownRule ? EdgesWithinReach(t, c, reach) : 0x7;
            for (int k = 0; k < 3; ++k) {
                if (!(edges & (1 << k))) continue;
                D3DXVECTOR3& a = *corners[k];
                D3DXVECTOR3& b = *corners[k == 2 ? 0 : k + 1];
                if (ownRule) {
                    if (BehindPlane(a, b, b - t.n, c)) EdgePush(a, b, c, edge, r);
                } else if (GetIfPlaneContainsPoint(a, b, b - t.n, c)) {
                    SphereEdgeCollision(a, b, c, edge, r);
                }
            }
        };
        // Where the mesh's matrix is a translation alone, the collision object walks only the
        // cells within the reach, keeping the order of the whole query box.
        D3DXVECTOR3 at;
        float wider = 0.0f;
        if (ObjectReach(world, c, reach, at, wider)) {
            const int count = FetchTriangles(
                [&](CollisionTriangle* out, int capacity) {
                    return object->GetSphereCollisionTriangles(&queryBoxMin, &queryBoxMax, &at, wider, out, capacity);
                },
                lists.triangles);
            // The collision object itself turns down the triangles beyond the reach.
            ForEachTriangle(lists.triangles, count, world, [](const WorldTriangle&) { return true; }, push);
        } else {
            const int count = QueryTriangles(object, lists.triangles, queryBoxMin, queryBoxMax, nullptr);
            ForEachTriangle(lists.triangles, count, world, near, push);
        }
    }
    for (const FacePush& push : faces) face += push.normal * push.depth;
    const bool edgeWins = Length(edge) > Length(face);
    if (edgeWins) face = edge;
    if (face == D3DXVECTOR3(0.0f, 0.0f, 0.0f)) return 0;
    // Faces of different planes (a floor and a wall, the two sides of a valley) each get their
    // own contact, deepest first: one contact along their sum held the sphere against neither,
    // so a sphere pushed into a corner slid along the slanted normal, lost one face and landed
    // on it again, step after step.
    if (!edgeWins && faces.size() > 1) {
        std::sort(faces.begin(), faces.end(),
                  [](const FacePush& a, const FacePush& b) { return a.depth > b.depth; });
        const size_t count = std::min(faces.size(), size_t(flags & 0xffff));
        for (size_t k = 0; k < count; ++k)
            WriteSphereContact(ContactAt(contacts, skip, int(k)), c, faces[k].normal, faces[k].depth, r);
        return count;
    }
    float length = Length(face);
    WriteSphereContact(ContactAt(contacts, skip, 0), c, face / length, length, r);
    return 1;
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
        for (int axis = 0; axis < 3; ++axis) {
            const float half = float(0.5 * sides[axis]) * ((corner >> axis) & 1 ? 1.0f : -1.0f);
            v += D3DXVECTOR3(box(axis, 0), box(axis, 1), box(axis, 2)) * half;
        }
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
            for (int axis = 0; axis < 3; ++axis) {
                D3DXVECTOR3 boxAxis(box(axis, 0), box(axis, 1), box(axis, 2));
                reach += 0.5 * sides[axis] * std::fabs(Dot(boxAxis, t.n));
            }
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

bool Kro_ODE_BodyCollision::SphereTriangleCollision(D3DXVECTOR3& point, D3DXVECTOR3& center, D3DXVECTOR3& edge1,
                                                    D3DXVECTOR3& edge2, D3DXVECTOR3& vertex0) {
    return FootOnTriangle(point, center, edge1, edge2, vertex0);
}

bool Kro_ODE_BodyCollision::GetIfPlaneContainsPoint(D3DXVECTOR3& p0, D3DXVECTOR3& p1, D3DXVECTOR3 p2,
                                                    D3DXVECTOR3& point) {
    return BehindPlane(p0, p1, p2, point);
}

bool Kro_ODE_BodyCollision::SphereEdgeCollision(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& center, D3DXVECTOR3& push,
                                                float radius) {
    return EdgePush(a, b, center, push, radius);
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

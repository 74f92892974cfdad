// Mesh collision of a sphere with a static ODE Body's collision-object shape: the triangles of its
// linked collision objects near the sphere give face pushes (one per distinct face normal, as deep
// as its deepest triangle, so that neighbours in one plane push once) and edge pushes (the
// deepest is kept). The faces' pushes give a contact each, deepest first, unless the edge push is
// longer than their sum, which then gives the one contact.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh_lists.h"
#include "mesh_triangles.h"
#include "physics/triangle_box.h"

namespace {

using namespace mesh_collision;

constexpr float kPlaneTolerance = 0.0001f;
constexpr float kDeterminantTolerance = 0.0001f;

using FacePush = MeshFacePush;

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

// An object-space point and a reach around it beyond which WithinReach(t, c, reach) turns down
// every triangle of a mesh whose object matrix is a translation alone (its world corners are then
// the corners plus the translation, each rounded once); false for any other matrix. The reach is
// wider by a ten-thousandth of the coordinates' size, far more than the roundings of the corners,
// of the point and of WithinReach's sums can take away.
bool ObjectReach(const D3DXMATRIX& world, const D3DXVECTOR3& c, float reach, D3DXVECTOR3& at, float& wider) {
    if (!MovesOnly(world)) return false;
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

// The steps of the sphere's contact rule. The slots of the same names run them; the collider calls
// them directly when the body is exactly an ODE Body, whose slots they are (see OwnRule).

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

// The bounds of the box [min, max] carried by `m` when `m` moves points and turns nothing (its
// first three rows equal to the identity's, zeros of either sign) and every coordinate of the
// box is finite and not 0:
// each corner's coordinate then comes out of TransformCoord as the coordinate plus the shift,
// rounded once (the other terms add zeros of either sign to a value that is not 0, and w is 1),
// so the bounds are those of the two extreme corners. False otherwise, with nothing written.
bool ShiftedBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXMATRIX& m, D3DXVECTOR3& low,
                D3DXVECTOR3& high) {
    if (!MovesOnly(m)) return false;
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

}  // namespace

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
            const int count = physics::FetchAll(lists.triangles, [&](CollisionTriangle* out, int capacity) {
                return object->GetSphereCollisionTriangles(&queryBoxMin, &queryBoxMax, &at, wider, out, capacity);
            });
            // The collision object itself turns down the triangles beyond the reach.
            ForEachTriangle(lists.triangles, count, world, [](const WorldTriangle&) { return true; }, push);
        } else {
            const int count = QueryTriangles(object, lists.triangles, queryBoxMin, queryBoxMax);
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

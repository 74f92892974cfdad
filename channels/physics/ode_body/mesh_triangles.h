#pragma once
// What the mesh colliders of an ODE Body share: the triangles of a linked collision object near a
// shape, fetched into the body's list and carried into world space, and the tests both colliders
// run on them. The sphere's collider is in sphere_mesh.cpp, the box's in box_mesh.cpp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "physics/collision_object.h"
#include "physics/fetch_all.h"
#include "physics/ode_body.h"
#include "physics/ode_values.h"
#include "physics/vector_inline.h"

namespace mesh_collision {

// Face normals closer than this (cosine) count as one direction.
constexpr float kSameNormal = float(physics::kSameContactNormal);

using physics::Cross;
using physics::Dot;
using physics::Length;
using physics::Normalized;
using physics::TransformCoord;

// The point of the segment a..b nearest to x.
inline D3DXVECTOR3 NearestOnSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& x) {
    D3DXVECTOR3 e = b - a;
    D3DXVECTOR3 u = Normalized(e);
    float t = Dot(u, x - a);
    if (t < 0) return a;
    if (t > Length(e)) return b;
    return a + u * t;
}

inline dContactGeom* ContactAt(dContactGeom* contacts, unsigned long skip, int i) {
    return reinterpret_cast<dContactGeom*>(reinterpret_cast<uint8_t*>(contacts) + skip * static_cast<unsigned long>(i));
}

// One triangle of a collision object, carried into world space.
struct WorldTriangle {
    D3DXVECTOR3 v0, v1, v2, e1, e2, n;
};

// The triangles of `object` inside the box [boxMin, boxMax] into `buffer`; how many.
inline int QueryTriangles(Kro_DX8_CollisionObject* object, std::vector<CollisionTriangle>& buffer,
                          D3DXVECTOR3& boxMin, D3DXVECTOR3& boxMax) {
    return physics::FetchAll(buffer, [&](CollisionTriangle* out, int capacity) {
        return object->GetBoxCollisionTriangles(&boxMin, &boxMax, nullptr, nullptr, out, capacity);
    });
}

// Whether `m` moves points and turns nothing: its first three rows are the identity's (zeros of
// either sign) and its w is 1. Whether its shift is finite is the caller's to ask.
inline bool MovesOnly(const D3DXMATRIX& m) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            if (m(row, column) != (row == column ? 1.0f : 0.0f)) return false;
    return m._44 == 1.0f;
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
        if (!MovesOnly(m)) return;
        for (const float shift : {m._41, m._42, m._43})
            if (!std::isfinite(shift) || shift == 0.0f) return;
        shiftOnly = true;
    }
    const D3DXMATRIX& matrix;
    bool shiftOnly = false;
};

// A query triangle carried into world space: its corners; WithEdges adds its edges and normal.
inline WorldTriangle InWorld(const CollisionTriangle& triangle, const Placement& placement) {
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
inline void WithEdges(WorldTriangle& t) {
    t.e1 = t.v1 - t.v0;
    t.e2 = t.v2 - t.v0;
    t.n = Normalized(Cross(t.e1, t.e2));
}

// How far beyond a shape's own reach a triangle is still worked out, so that the rounding of
// the contact rule (single precision, some units from the origin) can never meet a triangle the
// reach tests below passed over: a thousandth of the coordinates' size.
inline float Slack(const D3DXVECTOR3& c, float size) {
    const float largest = std::max(std::fabs(c.x), std::max(std::fabs(c.y), std::fabs(c.z)));
    return 1e-3f * (1.0f + largest + size);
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

// True when `body` is exactly an ODE Body: every slot of its contact rules is the one defined
// here, and the colliders may run the steps above without calling through the slots. A class
// derived from it gets every slot call as before.
inline bool OwnRule(Kro_ODE_BodyCollision& body) { return typeid(body) == typeid(Kro_ODE_BodyCollision); }

}  // namespace mesh_collision

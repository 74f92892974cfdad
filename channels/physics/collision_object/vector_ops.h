#pragma once
// Small vector helpers of the collision object's algorithms.
#include <cmath>

#include "d3dx8/d3dx8math.h"
#include "physics/triangle_box.h"
#include "physics/vector_inline.h"

namespace collision {
inline float& Axis(D3DXVECTOR3& v, int axis) { return static_cast<float*>(v)[axis]; }
inline float Axis(const D3DXVECTOR3& v, int axis) { return static_cast<const float*>(v)[axis]; }
using physics::Cross;
using physics::Dot;
using physics::Length;
using physics::Higher;
using physics::Lower;
// Box query coordinates below this size (box and corners alike) cannot make a NaN or an infinity
// in the triangle-box test's lowest and highest values: its largest products stay far below the
// float range.
constexpr float kPlainCoordinate = 1e17f;
// Whether every value of the bounds lies strictly within kPlainCoordinate (false for a NaN).
inline bool Plain(const float low[3], const float high[3]) {
    bool plain = true;
    for (int axis = 0; axis < 3; ++axis) plain &= low[axis] > -kPlainCoordinate && high[axis] < kPlainCoordinate;
    return plain;
}
}  // namespace collision

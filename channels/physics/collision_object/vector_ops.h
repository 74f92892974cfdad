#pragma once
// Small vector helpers of the collision object's algorithms.
#include <cmath>

#include "d3dx8/d3dx8math.h"
#include "physics/vector_inline.h"

namespace collision {
inline float& Axis(D3DXVECTOR3& v, int axis) { return static_cast<float*>(v)[axis]; }
inline float Axis(const D3DXVECTOR3& v, int axis) { return static_cast<const float*>(v)[axis]; }
using physics::Cross;
using physics::Dot;
using physics::Length;
// The smaller and the larger of two values as std::fmin and std::fmax answer them (a NaN gives way
// to the other value), without the call into the C library.
inline float Lower(float a, float b) { return b != b ? a : (a < b ? a : b); }
inline float Higher(float a, float b) { return b != b ? a : (a > b ? a : b); }
}  // namespace collision

/*
 * Gathers the math headers and adds pi with degree and radian conversions.
 */
#pragma once
// The D3DX math library: vectors, matrices, quaternions and planes.
#include "d3dx8/matrix_math.h"
#include "d3dx8/matrix_type.h"
#include "d3dx8/plane_math.h"
#include "d3dx8/plane_type.h"
#include "d3dx8/quaternion_math.h"
#include "d3dx8/quaternion_type.h"
#include "d3dx8/vector_math.h"
#include "d3dx8/vector_types.h"

constexpr float D3DX_PI = 3.141592654f;
// Example: 180 degrees times pi / 180 gives D3DX_PI.
constexpr float D3DXToRadian(float degree) { return degree * (D3DX_PI / 180.0f); }
constexpr float D3DXToDegree(float radian) { return radian * (180.0f / D3DX_PI); }

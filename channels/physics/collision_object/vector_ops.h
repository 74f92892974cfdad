#pragma once
// Small vector helpers of the collision object's algorithms.
#include "d3dx8/d3dx8math.h"

namespace collision {
inline float& Axis(D3DXVECTOR3& v, int axis) { return static_cast<float*>(v)[axis]; }
inline float Axis(const D3DXVECTOR3& v, int axis) { return static_cast<const float*>(v)[axis]; }
inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }
inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}
inline float Length(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }
}  // namespace collision

#pragma once
// Vector arithmetic for the inner loops of the physics libraries, inline. Each helper gives the
// very result of the D3DX call named beside it (the same operations in the same order, so the
// same rounding), without a call into the D3DX library per vector.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "d3dx8/d3dx8math.h"

namespace physics {

// D3DXVec3Dot.
inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// D3DXVec3Cross.
inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// D3DXVec3Length.
inline float Length(const D3DXVECTOR3& v) { return std::sqrt(Dot(v, v)); }

// D3DXVec3Normalize: a zero vector stays zero.
inline D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    const float length = Length(v);
    return v * (length > 0.0f ? 1.0f / length : 0.0f);
}

// D3DXVec3TransformCoord: the point times the matrix, divided by w (unless w is 0). Four lanes
// work out x, y, z and w at once, each with the operations of the one-at-a-time sum
// (v.x * m._1i + v.y * m._2i + v.z * m._3i + 1 * m._4i, in that order), so the same rounding;
// a w of exactly 1 divides nothing.
inline D3DXVECTOR3 TransformCoord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
#if defined(__SSE2__)
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), _mm_loadu_ps(&m._11)),
                                                        _mm_mul_ps(_mm_set1_ps(v.y), _mm_loadu_ps(&m._21))),
                                             _mm_mul_ps(_mm_set1_ps(v.z), _mm_loadu_ps(&m._31))),
                                  _mm_loadu_ps(&m._41));
    alignas(16) float r[4];
    _mm_store_ps(r, sum);
    const float x = r[0], y = r[1], z = r[2], w = r[3];
#else
    const float x = v.x * m._11 + v.y * m._21 + v.z * m._31 + 1.0f * m._41;
    const float y = v.x * m._12 + v.y * m._22 + v.z * m._32 + 1.0f * m._42;
    const float z = v.x * m._13 + v.y * m._23 + v.z * m._33 + 1.0f * m._43;
    const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + 1.0f * m._44;
#endif
    if (w == 1.0f) return D3DXVECTOR3(x, y, z);
    const float s = w != 0.0f ? 1.0f / w : 1.0f;
    return D3DXVECTOR3(x * s, y * s, z * s);
}

}  // namespace physics

/*
 * Vector helpers for 2-, 3- and 4-component vectors. Every transform goes through RowTimesMatrix
 * and differs only in the w it supplies and whether it divides by the resulting w. Every normalize
 * scales by InverseLength, so a zero vector stays zero rather than dividing by zero.
 */
#include "d3dx8/vector_math.h"

#include <algorithm>
#include <cmath>

namespace {

// (x, y, z, w) × m for row vectors.
D3DXVECTOR4 RowTimesMatrix(float x, float y, float z, float w, const D3DXMATRIX& m) {
    return {x * m._11 + y * m._21 + z * m._31 + w * m._41, x * m._12 + y * m._22 + z * m._32 + w * m._42,
            x * m._13 + y * m._23 + z * m._33 + w * m._43, x * m._14 + y * m._24 + z * m._34 + w * m._44};
}

// Scale factor that makes a vector of this length unit length; 0 for a zero vector.
float InverseLength(float length) { return length > 0.0f ? 1.0f / length : 0.0f; }

}  // namespace

float D3DXVec2Length(const D3DXVECTOR2* v) { return std::sqrt(D3DXVec2Dot(v, v)); }
float D3DXVec2Dot(const D3DXVECTOR2* a, const D3DXVECTOR2* b) { return a->x * b->x + a->y * b->y; }

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    *out = *v * InverseLength(D3DXVec2Length(v));
    return out;
}

// An s outside 0..1 extrapolates along the line through a and b.
D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b, float s) {
    *out = *a + (*b - *a) * s;
    return out;
}

D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
    // The point gets z = 0 and w = 1, so the translation row applies; the result is divided by w,
    // and no divide happens when w is 0.
    D3DXVECTOR4 r = RowTimesMatrix(v->x, v->y, 0.0f, 1.0f, *m);
    float s = r.w != 0.0f ? 1.0f / r.w : 1.0f;
    *out = {r.x * s, r.y * s};
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return D3DXVec3Dot(v, v); }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a + *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = *v * s;
    return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = *a + (*b - *a) * s;
    return out;
}

// Takes each component's minimum separately, so the result need not equal either input.
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = {std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z)};
    return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = {std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z)};
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    *out = *v * InverseLength(D3DXVec3Length(v));
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // Dividing by w turns a projection's output into coordinates after the perspective divide; a
    // zero w skips the divide.
    D3DXVECTOR4 r = RowTimesMatrix(v->x, v->y, v->z, 1.0f, *m);
    float s = r.w != 0.0f ? 1.0f / r.w : 1.0f;
    *out = {r.x * s, r.y * s, r.z * s};
    return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // w = 0 drops the fourth row, so translation does not move a direction; the result is not
    // renormalized.
    D3DXVECTOR4 r = RowTimesMatrix(v->x, v->y, v->z, 0.0f, *m);
    *out = {r.x, r.y, r.z};
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    *out = RowTimesMatrix(v->x, v->y, v->z, 1.0f, *m);
    return out;
}

float D3DXVec4Length(const D3DXVECTOR4* v) { return std::sqrt(D3DXVec4Dot(v, v)); }
float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
    *out = *v * InverseLength(D3DXVec4Length(v));
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    *out = RowTimesMatrix(v->x, v->y, v->z, v->w, *m);
    return out;
}

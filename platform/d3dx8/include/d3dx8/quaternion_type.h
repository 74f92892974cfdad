/*
 * D3DXQUATERNION is four floats with component-wise sums, differences and scaling done inline. The
 * quaternion product goes through D3DXQuaternionMultiply, which is declared before the struct so
 * the operators can call it.
 */
#pragma once
// D3DXQUATERNION: (x, y, z) vector part, w scalar part. Products follow the matrix order:
// q1 * q2 rotates by q1 first, then by q2. Default-constructed quaternions are zero.
#include "d3dx8/export.h"

struct D3DXQUATERNION;
D3DX8_API D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                                 const D3DXQUATERNION* b);

struct D3DXQUATERNION {
    // The default is zero, not the identity rotation (0, 0, 0, 1).
    float x = 0, y = 0, z = 0, w = 0;

    D3DXQUATERNION() = default;
    D3DXQUATERNION(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Reads f[0] to f[3] as x, y, z and w; it is explicit so a float pointer never converts
    // silently.
    explicit D3DXQUATERNION(const float* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}

    operator float*() { return &x; }
    operator const float*() const { return &x; }

    D3DXQUATERNION& operator+=(const D3DXQUATERNION& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
    D3DXQUATERNION& operator-=(const D3DXQUATERNION& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
    // Passes this as both output and input, relying on D3DXQuaternionMultiply allowing aliasing.
    D3DXQUATERNION& operator*=(const D3DXQUATERNION& q) { D3DXQuaternionMultiply(this, this, &q); return *this; }
    D3DXQUATERNION& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    // Multiplies by the reciprocal: s = 2 halves each component.
    D3DXQUATERNION& operator/=(float s) { return *this *= 1.0f / s; }
    D3DXQUATERNION operator+() const { return *this; }
    D3DXQUATERNION operator-() const { return {-x, -y, -z, -w}; }
    D3DXQUATERNION operator+(const D3DXQUATERNION& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    D3DXQUATERNION operator-(const D3DXQUATERNION& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    D3DXQUATERNION operator*(const D3DXQUATERNION& q) const { D3DXQUATERNION r; D3DXQuaternionMultiply(&r, this, &q); return r; }
    D3DXQUATERNION operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    D3DXQUATERNION operator/(float s) const { return *this * (1.0f / s); }
    friend D3DXQUATERNION operator*(float s, const D3DXQUATERNION& q) { return q * s; }
    // Exact comparison: q and -q give the same rotation but compare unequal.
    bool operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION& q) const { return !(*this == q); }
};

// Four packed floats, so the float* conversions cover exactly x, y, z and w.
static_assert(sizeof(D3DXQUATERNION) == 16);

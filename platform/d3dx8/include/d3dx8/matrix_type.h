/*
 * D3DXMATRIX adds constructors, element access and operators to D3DMATRIX. Matrix products go
 * through D3DXMatrixMultiply, which is declared before the struct so the inline operators can call
 * it. Sums, differences and scaling go through the private Each, which combines elements in place.
 */
#pragma once
// D3DXMATRIX: a D3DMATRIX with operators. Row vectors: in A * B, A acts first, and the
// translation is the 4th row. Default-constructed matrices are zero.
#include "d3d8/math_types.h"
#include "d3dx8/export.h"

struct D3DXMATRIX;
D3DX8_API D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);

struct D3DXMATRIX : public D3DMATRIX {
    // Zero, not the identity.
    D3DXMATRIX() : D3DMATRIX{} {}
    D3DXMATRIX(const D3DMATRIX& m) : D3DMATRIX(m) {}
    // Reads 16 floats row by row, so f[4] becomes row 1, column 0.
    explicit D3DXMATRIX(const float* f) : D3DMATRIX{} {
        for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
    }
    D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
               float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : D3DMATRIX{} {
        _11 = m11; _12 = m12; _13 = m13; _14 = m14;
        _21 = m21; _22 = m22; _23 = m23; _24 = m24;
        _31 = m31; _32 = m32; _33 = m33; _34 = m34;
        _41 = m41; _42 = m42; _43 = m43; _44 = m44;
    }

    float& operator()(unsigned row, unsigned col) { return m[row][col]; }
    float operator()(unsigned row, unsigned col) const { return m[row][col]; }
    // Points at 16 contiguous floats starting at _11, which the size check below backs.
    operator float*() { return &_11; }
    operator const float*() const { return &_11; }

    // Passes this as both output and input, relying on D3DXMatrixMultiply allowing out to alias an
    // input.
    D3DXMATRIX& operator*=(const D3DXMATRIX& b) { D3DXMatrixMultiply(this, this, &b); return *this; }
    D3DXMATRIX& operator+=(const D3DXMATRIX& b) { return Each(b, [](float x, float y) { return x + y; }); }
    D3DXMATRIX& operator-=(const D3DXMATRIX& b) { return Each(b, [](float x, float y) { return x - y; }); }
    // Each needs a second matrix, so *this is passed and the lambda ignores it.
    D3DXMATRIX& operator*=(float s) { return Each(*this, [s](float x, float) { return x * s; }); }
    // Multiplies by the reciprocal: s = 4 scales each element by 0.25.
    D3DXMATRIX& operator/=(float s) { return *this *= 1.0f / s; }

    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const { return *this * -1.0f; }
    D3DXMATRIX operator*(const D3DXMATRIX& b) const { D3DXMATRIX r; D3DXMatrixMultiply(&r, this, &b); return r; }
    D3DXMATRIX operator+(const D3DXMATRIX& b) const { D3DXMATRIX r(*this); return r += b; }
    D3DXMATRIX operator-(const D3DXMATRIX& b) const { D3DXMATRIX r(*this); return r -= b; }
    D3DXMATRIX operator*(float s) const { D3DXMATRIX r(*this); return r *= s; }
    D3DXMATRIX operator/(float s) const { D3DXMATRIX r(*this); return r /= s; }
    friend D3DXMATRIX operator*(float s, const D3DXMATRIX& a) { return a * s; }

    // Exact float comparison: +0 and -0 match, and any NaN element makes the matrices unequal.
    bool operator==(const D3DXMATRIX& b) const {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (m[i][j] != b.m[i][j]) return false;
        return true;
    }
    bool operator!=(const D3DXMATRIX& b) const { return !(*this == b); }

private:
    template <typename F>
    D3DXMATRIX& Each(const D3DXMATRIX& b, F f) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m[i][j] = f(m[i][j], b.m[i][j]);
        return *this;
    }
};

static_assert(sizeof(D3DXMATRIX) == 64);

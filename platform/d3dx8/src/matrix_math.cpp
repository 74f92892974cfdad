/*
 * Implements 4×4 matrix operations in the row-vector convention: a point is transformed as v·M,
 * translation sits in the fourth row, and a product a·b applies a first. The builders store their
 * result in *out and return out. Determinant and inverse share ComputeAdjugate, a double-precision
 * cofactor expansion. The reflection, shadow, look-at and axis-rotation builders first normalize
 * their inputs through the plane and vector helpers.
 */
#include "d3dx8/matrix_math.h"

#include <cmath>

#include "d3dx8/plane_math.h"
#include "d3dx8/vector_math.h"

namespace {

D3DXMATRIX Rows(const D3DXVECTOR3& r1, const D3DXVECTOR3& r2, const D3DXVECTOR3& r3) {
    return D3DXMATRIX(r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, r3.x, r3.y, r3.z, 0, 0, 0, 0, 1);
}

// Cofactor expansion in double precision: the adjugate's transpose and the determinant.
struct Adjugate {
    double adj[4][4];
    double det;
};

// Works on a double copy of m. Each cofactor (−1)^(i+j)·det(minor without row i and column j) is
// stored at adj[j][i], already transposed, so adj/det is the inverse. For the identity, adj is the
// identity and det is 1.
Adjugate ComputeAdjugate(const D3DXMATRIX& m) {
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m.m[i][j];
    Adjugate r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double minor[3][3];
            for (int r0 = 0, mr = 0; r0 < 4; ++r0) {
                if (r0 == i) continue;
                for (int c0 = 0, mc = 0; c0 < 4; ++c0) {
                    if (c0 == j) continue;
                    minor[mr][mc++] = a[r0][c0];
                }
                ++mr;
            }
            double d = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                       minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                       minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
            double cofactor = ((i + j) % 2 == 0) ? d : -d;
            r.adj[j][i] = cofactor;
        }
    }
    // Laplace expansion along row 0, reusing the cofactors already stored in column 0 of adj.
    for (int j = 0; j < 4; ++j) r.det += a[0][j] * r.adj[j][0];
    return r;
}

}  // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    return *m == id ? TRUE : FALSE;
}

float D3DXMatrixDeterminant(const D3DXMATRIX* m) { return static_cast<float>(ComputeAdjugate(*m).det); }

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // Accumulates in a local so that out may be a or b itself without the product reading entries
    // it has already overwritten.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    Adjugate a = ComputeAdjugate(*m);
    // The determinant is reported even when the call then returns nullptr.
    if (determinant) *determinant = static_cast<float>(a.det);
    // Only a vanishing determinant makes a matrix singular: a translation, however far, or a
    // small uniform scale leaves it regular. A result that does not fit a float is refused too.
    if (a.det == 0.0 || !std::isfinite(a.det)) return nullptr;
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Example: scaling by 2 has det 8 and diagonal cofactors 4, 4, 4, 8, giving 0.5, 0.5,
            // 0.5, 1. An element that overflows a float returns nullptr before *out is written, so
            // a failed call leaves *out unchanged.
            r.m[i][j] = static_cast<float>(a.adj[i][j] / a.det);
            if (!std::isfinite(r.m[i][j])) return nullptr;
        }
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// With row vectors, angle π/2 takes +y to +z; RotationY takes +z to +x, and RotationZ takes +x to
// +y.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    // A zero axis normalizes to zero and yields the identity.
    if (v == D3DXVECTOR3()) return D3DXMatrixIdentity(out);
    // Rodrigues' formula in row-vector layout with t = 1 − cos; the axis (0, 0, 1) reduces it to
    // the rows of D3DXMatrixRotationZ.
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = Rows({t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y},
                {t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x},
                {t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c});
    return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    // The formula is a pure rotation only when q has unit length; the identity quaternion (0, 0,
    // 0, 1) gives the identity matrix.
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = Rows({1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)});
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    // With row vectors, z·x·y applies roll first, then pitch, then yaw.
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = z * x * y;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 zaxis = *at - *eye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // z runs from eye to at, x = up × z and y = z × x, and the fourth row −axis·eye sends eye to
    // the origin. Example: eye (0, 0, −5) looking at the origin with up +y gives the identity
    // basis and a fourth row (0, 0, 5).
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
    return D3DXMatrixPerspectiveOffCenterLH(out, -width / 2, width / 2, -height / 2, height / 2, zn, zf);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    float yScale = 1.0f / std::tan(fovy / 2), xScale = yScale / aspect;
    // Width and height at the near plane are chosen so that 2·zn/width gives back xScale =
    // cot(fovy/2)/aspect; fovy π/2, aspect 1 and zn 1 give width 2 and _11 = 1.
    return D3DXMatrixPerspectiveLH(out, 2 * zn / xScale, 2 * zn / yScale, zn, zf);
}

// w receives the view depth z, and depth becomes (z·zf/(zf − zn) + zn·zf/(zn − zf))/z, which is 0
// at zn and 1 at zf. With zn 1 and zf 3 it is (1.5z − 1.5)/z.
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                             float zf) {
    *out = D3DXMATRIX(2 * zn / (r - l), 0, 0, 0, 0, 2 * zn / (t - b), 0, 0, (l + r) / (l - r), (t + b) / (b - t),
                      zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
    return D3DXMatrixOrthoOffCenterLH(out, -width / 2, width / 2, -height / 2, height / 2, zn, zf);
}

// Depth is (z − zn)/(zf − zn) with no divide, and x from l to r maps to −1..1.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    const float n[4] = {p.a, p.b, p.c, p.d};
    D3DXMATRIX r;
    // Rows 0–2 are δij − 2·ni·nj and row 3 is the translation −2·d·n. Example: the plane z = 1,
    // stored as (0, 0, 1, −1), gives _33 = −1 and _43 = 2, so z maps to 2 − z.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = (i == j ? 1.0f : 0.0f) - 2 * n[i] * n[j];
    r._44 = 1;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    const float n[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light->x, light->y, light->z, light->w};
    float d = D3DXPlaneDot(&p, light);
    // A point x maps to d·x − (x·p)·l, which lies on the plane and on the line from the light.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = (i == j ? d : 0.0f) - n[i] * l[j];
    *out = r;
    return out;
}

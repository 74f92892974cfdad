/*
 * Quaternion helpers for quaternions stored as (x, y, z, w), with w the scalar part. Length,
 * normalize and inverse build on the dot product. Multiply orders its product so that it composes
 * like row-vector matrices. The rotation builders take an axis, a matrix or yaw-pitch-roll angles;
 * slerp interpolates along the shorter arc.
 */
#include "d3dx8/quaternion_math.h"

#include <algorithm>
#include <cmath>

#include "d3dx8/vector_math.h"

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = {0, 0, 0, 1};
    return out;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q) { return std::sqrt(D3DXQuaternionDot(q, q)); }

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    // A zero quaternion yields a default-constructed quaternion instead of a division by zero.
    float length = D3DXQuaternionLength(q);
    *out = length > 0.0f ? *q / length : D3DXQUATERNION();
    return out;
}

D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    *out = {-q->x, -q->y, -q->z, q->w};
    return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    // Conjugate divided by squared length; for a unit quaternion this equals the conjugate.
    float lengthSq = D3DXQuaternionDot(q, q);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, q);
    *out = lengthSq > 0.0f ? c / lengthSq : D3DXQUATERNION();
    return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
    // The Hamilton product b·a: with row vectors, a's rotation applies first.
    const D3DXQUATERNION p = *b, q = *a;
    *out = {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    // The quaternion holds half the rotation angle.
    float s = std::sin(angle / 2);
    *out = {v.x * s, v.y * s, v.z * s, std::cos(angle / 2)};
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* pm) {
    const D3DXMATRIX& m = *pm;
    float trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    // Picks the largest of the trace and the diagonal entries, so the square root s stays well
    // away from zero. Example: the identity has trace 3, so s = 4, w = 1 and x, y, z are 0. Only
    // the upper 3×3 block is read.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2;  // 4w
        q = {(m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s, s / 4};
    } else if (m._11 >= m._22 && m._11 >= m._33) {
        float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2;  // 4x
        q = {s / 4, (m._12 + m._21) / s, (m._13 + m._31) / s, (m._23 - m._32) / s};
    } else if (m._22 >= m._33) {
        float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2;  // 4y
        q = {(m._12 + m._21) / s, s / 4, (m._23 + m._32) / s, (m._31 - m._13) / s};
    } else {
        float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2;  // 4z
        q = {(m._13 + m._31) / s, (m._23 + m._32) / s, s / 4, (m._12 - m._21) / s};
    }
    *out = q;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
    D3DXQUATERNION qz, qx, qy;
    D3DXVECTOR3 z(0, 0, 1), x(1, 0, 0), y(0, 1, 0);
    // Combined in the same z, x, y order as D3DXMatrixRotationYawPitchRoll, so roll applies first.
    D3DXQuaternionRotationAxis(&qz, &z, roll);
    D3DXQuaternionRotationAxis(&qx, &x, pitch);
    D3DXQuaternionRotationAxis(&qy, &y, yaw);
    *out = qz * qx * qy;
    return out;
}

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
    if (axis) {
        D3DXVECTOR3 v(q->x, q->y, q->z);
        D3DXVec3Normalize(axis, &v);
    }
    // Clamping keeps acos defined when rounding pushes w just past ±1; w = 0 gives an angle of π.
    if (angle) *angle = 2 * std::acos(std::clamp(q->w, -1.0f, 1.0f));
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                    float t) {
    D3DXQUATERNION end = *b;
    float cosine = D3DXQuaternionDot(a, b);
    // q and −q are the same rotation, so b is flipped to take the shorter arc.
    if (cosine < 0.0f) {
        cosine = -cosine;
        end = -end;
    }
    float wa = 1.0f - t, wb = t;
    if (cosine < 0.9999f) {  // nearly parallel quaternions interpolate linearly
        // Weights are sin((1 − t)θ)/sin θ and sin(tθ)/sin θ. Example: from the identity to 90°
        // about z, cos θ ≈ 0.7071, and t = 0.5 gives both weights ≈ 0.541 and a 45° rotation with
        // w ≈ 0.924 and z ≈ 0.383.
        float angle = std::acos(cosine), s = std::sin(angle);
        wa = std::sin(wa * angle) / s;
        wb = std::sin(wb * angle) / s;
    }
    *out = *a * wa + end * wb;
    return out;
}

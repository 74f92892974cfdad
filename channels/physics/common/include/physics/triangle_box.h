#pragma once
// Akenine-Moller's triangle-box overlap test by separating axes, shared by the collision object's
// box query and the ODE Body's box collider: the box's faces, each box axis crossed with each
// edge, then the triangle's plane. No tolerance is added; a NaN separates nothing.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace physics {

// The smaller and the larger of two values as std::fmin and std::fmax answer them (a NaN gives way
// to the other value), without the call into the C library.
inline float Lower(float a, float b) { return b != b ? a : (a < b ? a : b); }
inline float Higher(float a, float b) { return b != b ? a : (a > b ? a : b); }

// 1 when the plane normal . x + d = 0 meets the box of half size maxBox at the origin, else 0.
inline int PlaneMeetsBox(const float normal[3], float d, const float maxBox[3]) {
    float vmin[3], vmax[3];
    for (int axis = 0; axis < 3; ++axis) {
        if (normal[axis] > 0.0f) {
            vmin[axis] = -maxBox[axis];
            vmax[axis] = maxBox[axis];
        } else {
            vmin[axis] = maxBox[axis];
            vmax[axis] = -maxBox[axis];
        }
    }
    if (normal[0] * vmin[0] + normal[1] * vmin[1] + normal[2] * vmin[2] + d > 0.0f) return 0;
    if (normal[0] * vmax[0] + normal[1] * vmax[1] + normal[2] * vmax[2] + d >= 0.0f) return 1;
    return 0;
}

// Whether the triangle (corners relative to the box centre) projects apart from the box on the
// axis that has a_i and a_j on the box axes i and j and 0 on the third.
template <int i, int j>
inline bool ApartOnAxis(float ai, float aj, const float v[3][3], const float half[3]) {
    const float p0 = ai * v[0][i] + aj * v[0][j];
    const float p1 = ai * v[1][i] + aj * v[1][j];
    const float p2 = ai * v[2][i] + aj * v[2][j];
    const float radius = std::fabs(ai) * half[i] + std::fabs(aj) * half[j];
    return Lower(Lower(p0, p1), p2) > radius || Higher(Higher(p0, p1), p2) < -radius;
}

// 1 when the triangle overlaps the box, else 0. Every test below must pass; they run cheapest
// first, which does not change the answer.
inline int TriangleMeetsBox(const float boxCenter[3], const float boxHalfSize[3], const float triangle[3][3]) {
    float v[3][3];
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) v[k][axis] = triangle[k][axis] - boxCenter[axis];
    // The box's faces.
    for (int axis = 0; axis < 3; ++axis) {
        float low = Lower(v[0][axis], Lower(v[1][axis], v[2][axis]));
        float high = Higher(v[0][axis], Higher(v[1][axis], v[2][axis]));
        if (low > boxHalfSize[axis] || high < -boxHalfSize[axis]) return 0;
    }
    float edge[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        edge[0][axis] = v[1][axis] - v[0][axis];
        edge[1][axis] = v[2][axis] - v[1][axis];
        edge[2][axis] = v[0][axis] - v[2][axis];
    }
    // The nine axes: each box axis crossed with each edge.
    for (const float* e : edge) {
        if (ApartOnAxis<1, 2>(-e[2], e[1], v, boxHalfSize)) return 0;
        if (ApartOnAxis<2, 0>(-e[0], e[2], v, boxHalfSize)) return 0;
        if (ApartOnAxis<0, 1>(-e[1], e[0], v, boxHalfSize)) return 0;
    }
    // The triangle's plane.
    float normal[3] = {edge[0][1] * edge[1][2] - edge[0][2] * edge[1][1], edge[0][2] * edge[1][0] - edge[0][0] * edge[1][2],
                       edge[0][0] * edge[1][1] - edge[0][1] * edge[1][0]};
    float d = -(normal[0] * v[0][0] + normal[1] * v[0][1] + normal[2] * v[0][2]);
    return PlaneMeetsBox(normal, d, boxHalfSize) ? 1 : 0;
}

#if defined(__SSE2__)
// The same on four triangles at once, one per lane: every lane runs the very operations of the
// tests above in the same order, so each lane's answer is that triangle's. The tests above stop at
// the first that fails; here all of them run and their answers are combined, which is the same
// answer. Lower and Higher give way to the other value when one is a NaN; with `plain` values no
// NaN can arise, and the processor's minimum and maximum alone give their answers.
template <bool plain>
inline __m128 Lower4(__m128 a, __m128 b) {
    if (plain) return _mm_min_ps(a, b);
    const __m128 nan = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(nan, a), _mm_andnot_ps(nan, _mm_min_ps(a, b)));
}
template <bool plain>
inline __m128 Higher4(__m128 a, __m128 b) {
    if (plain) return _mm_max_ps(a, b);
    const __m128 nan = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(nan, a), _mm_andnot_ps(nan, _mm_max_ps(a, b)));
}
inline __m128 Negated4(__m128 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
inline __m128 Absolute4(__m128 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }

// ApartOnAxis for four triangles: all bits set in the lanes where they lie apart.
template <bool plain>
inline __m128 ApartOnAxis4(__m128 ai, __m128 aj, const __m128 vi[3], const __m128 vj[3], __m128 halfI, __m128 halfJ) {
    const __m128 p0 = _mm_add_ps(_mm_mul_ps(ai, vi[0]), _mm_mul_ps(aj, vj[0]));
    const __m128 p1 = _mm_add_ps(_mm_mul_ps(ai, vi[1]), _mm_mul_ps(aj, vj[1]));
    const __m128 p2 = _mm_add_ps(_mm_mul_ps(ai, vi[2]), _mm_mul_ps(aj, vj[2]));
    const __m128 radius = _mm_add_ps(_mm_mul_ps(Absolute4(ai), halfI), _mm_mul_ps(Absolute4(aj), halfJ));
    return _mm_or_ps(_mm_cmpgt_ps(Lower4<plain>(Lower4<plain>(p0, p1), p2), radius),
                     _mm_cmplt_ps(Higher4<plain>(Higher4<plain>(p0, p1), p2), Negated4(radius)));
}

// TriangleMeetsBox for four triangles whose corners, relative to the box's centre, are
// v[axis][corner]: all bits set in the lanes where it gives 1 and `apart` has no bit set.
template <bool plain>
inline __m128 TrianglesMeetBox4(const __m128 v[3][3], const __m128 half[3], __m128 apart) {
    // The box's faces.
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 low = Lower4<plain>(v[axis][0], Lower4<plain>(v[axis][1], v[axis][2]));
        const __m128 high = Higher4<plain>(v[axis][0], Higher4<plain>(v[axis][1], v[axis][2]));
        apart = _mm_or_ps(apart, _mm_or_ps(_mm_cmpgt_ps(low, half[axis]), _mm_cmplt_ps(high, Negated4(half[axis]))));
    }
    __m128 edge[3][3];  // [edge][axis]
    for (int axis = 0; axis < 3; ++axis) {
        edge[0][axis] = _mm_sub_ps(v[axis][1], v[axis][0]);
        edge[1][axis] = _mm_sub_ps(v[axis][2], v[axis][1]);
        edge[2][axis] = _mm_sub_ps(v[axis][0], v[axis][2]);
    }
    // The nine axes: each box axis crossed with each edge.
    for (const __m128* e : edge) {
        apart = _mm_or_ps(apart, ApartOnAxis4<plain>(Negated4(e[2]), e[1], v[1], v[2], half[1], half[2]));
        apart = _mm_or_ps(apart, ApartOnAxis4<plain>(Negated4(e[0]), e[2], v[2], v[0], half[2], half[0]));
        apart = _mm_or_ps(apart, ApartOnAxis4<plain>(Negated4(e[1]), e[0], v[0], v[1], half[0], half[1]));
    }
    // The triangle's plane (PlaneMeetsBox).
    const __m128 normal[3] = {
        _mm_sub_ps(_mm_mul_ps(edge[0][1], edge[1][2]), _mm_mul_ps(edge[0][2], edge[1][1])),
        _mm_sub_ps(_mm_mul_ps(edge[0][2], edge[1][0]), _mm_mul_ps(edge[0][0], edge[1][2])),
        _mm_sub_ps(_mm_mul_ps(edge[0][0], edge[1][1]), _mm_mul_ps(edge[0][1], edge[1][0]))};
    const __m128 d = Negated4(_mm_add_ps(_mm_add_ps(_mm_mul_ps(normal[0], v[0][0]), _mm_mul_ps(normal[1], v[1][0])),
                                         _mm_mul_ps(normal[2], v[2][0])));
    __m128 vmin[3], vmax[3];
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 up = _mm_cmpgt_ps(normal[axis], _mm_setzero_ps());
        const __m128 negative = Negated4(half[axis]);
        vmin[axis] = _mm_or_ps(_mm_and_ps(up, negative), _mm_andnot_ps(up, half[axis]));
        vmax[axis] = _mm_or_ps(_mm_and_ps(up, half[axis]), _mm_andnot_ps(up, negative));
    }
    const __m128 below = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(normal[0], vmin[0]), _mm_mul_ps(normal[1], vmin[1])), _mm_mul_ps(normal[2], vmin[2])),
        d);
    const __m128 above = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(normal[0], vmax[0]), _mm_mul_ps(normal[1], vmax[1])), _mm_mul_ps(normal[2], vmax[2])),
        d);
    apart = _mm_or_ps(apart, _mm_cmpgt_ps(below, _mm_setzero_ps()));
    return _mm_andnot_ps(apart, _mm_cmpge_ps(above, _mm_setzero_ps()));
}
#endif

}  // namespace physics

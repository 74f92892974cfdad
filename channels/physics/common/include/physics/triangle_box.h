#pragma once
// Akenine-Moller's triangle-box overlap test by separating axes, shared by the collision object's
// box query and the ODE Body's box collider: the box's faces, each box axis crossed with each
// edge, then the triangle's plane. No tolerance is added; a NaN separates nothing.
#include <cmath>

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

}  // namespace physics

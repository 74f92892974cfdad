#pragma once
// Box tests of the flat tree's queries: a cell or a triangle's bounds against a box, and the
// bounds of a leaf's groups of four triangles, kept in six runs (see the collision object's
// groupBounds), against a box without a branch.
#include <cstdint>

namespace collision {

// Whether the boxes [aLow, aHigh] and [bLow, bHigh] lie apart on an axis (a NaN separates nothing).
inline bool Apart(const float aLow[3], const float aHigh[3], const float bLow[3], const float bHigh[3]) {
    return aHigh[0] < bLow[0] || aLow[0] > bHigh[0] || aHigh[1] < bLow[1] || aLow[1] > bHigh[1] ||
           aHigh[2] < bLow[2] || aLow[2] > bHigh[2];
}

// 1 when the bounds of group i of a leaf of `groups` groups, whose runs start at `run`, meet the
// box [low, high]; else 0 (a NaN separates nothing).
inline uint8_t GroupMeets(const float* run, int32_t groups, int32_t i, const float low[3], const float high[3]) {
    return uint8_t(!(run[groups + i] < low[0]) & !(run[i] > high[0]) & !(run[3 * groups + i] < low[1]) &
                   !(run[2 * groups + i] > high[1]) & !(run[5 * groups + i] < low[2]) &
                   !(run[4 * groups + i] > high[2]));
}

}  // namespace collision

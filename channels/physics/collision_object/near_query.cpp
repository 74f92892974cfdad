// The collision object's query of the triangles near a point: the cells and groups of the flat
// tree that meet the point's reach, the triangles among them whose bounds come within it, put in
// the order the box query lists them for a wider box (each at the first of its slots in a leaf
// whose cell meets that box).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "group_bounds.h"
#include "physics/collision_object.h"
#include "physics/fetch_all.h"

using collision::Apart;
using collision::GroupMeets;

namespace {

// Whether the bounds of the triangle come within the squared reach of the point, as the four-lane
// test below tells.
inline bool TriangleWithinReach(const D3DXVECTOR3 v[3], const float point[3], float reachSquared) {
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float a = (&v[0].x)[axis], b = (&v[1].x)[axis], c = (&v[2].x)[axis];
        const float low = std::min(std::min(a, b), c), high = std::max(std::max(a, b), c);
        const float gap = std::max(std::max(low - point[axis], point[axis] - high), 0.0f);
        squared += gap * gap;
    }
    return !(squared > reachSquared);
}

#if defined(__SSE2__)
// A box as the four-lane tests below read it; the fourth lane cannot be apart.
struct Box4 {
    Box4(const float low[3], const float high[3]) {
        lanes[0] = _mm_setr_ps(low[0], low[1], low[2], -INFINITY);
        lanes[1] = _mm_setr_ps(high[0], high[1], high[2], INFINITY);
        for (int axis = 0; axis < 3; ++axis) {
            axisLow[axis] = _mm_set1_ps(low[axis]);
            axisHigh[axis] = _mm_set1_ps(high[axis]);
        }
    }
    __m128 lanes[2];
    __m128 axisLow[3], axisHigh[3];
};

// Apart for a cell whose six floats (low, then high) lie at `cell`, followed by at least one more.
inline bool CellApart(const float* cell, const Box4& box) {
    const __m128 low = _mm_loadu_ps(cell), high = _mm_loadu_ps(cell + 3);
    return _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(low, box.lanes[1]), _mm_cmplt_ps(high, box.lanes[0]))) != 0;
}

// A bit per group of the four from group i of a leaf (bit 0 for group i) whose bounds meet the
// box, as GroupMeets tells; the runs may be read up to three floats past a leaf's last group.
inline int GroupsMeet(const float* run, int32_t groups, int32_t i, const Box4& box) {
    __m128 apart = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 low = _mm_loadu_ps(run + size_t(2 * axis) * size_t(groups) + size_t(i));
        const __m128 high = _mm_loadu_ps(run + size_t(2 * axis + 1) * size_t(groups) + size_t(i));
        apart = _mm_or_ps(apart,
                          _mm_or_ps(_mm_cmplt_ps(high, box.axisLow[axis]), _mm_cmpgt_ps(low, box.axisHigh[axis])));
    }
    return ~_mm_movemask_ps(apart) & 0xf;
}
#else
struct Box4 {
    Box4(const float low[3], const float high[3]) {
        for (int axis = 0; axis < 3; ++axis) {
            this->low[axis] = low[axis];
            this->high[axis] = high[axis];
        }
    }
    float low[3], high[3];
};
inline bool CellApart(const float* cell, const Box4& box) { return Apart(cell, cell + 3, box.low, box.high); }
inline int GroupsMeet(const float* run, int32_t groups, int32_t i, const Box4& box) {
    int bits = 0;
    for (int k = 0; k < 4 && i + k < groups; ++k) bits |= GroupMeets(run, groups, i + k, box.low, box.high) << k;
    return bits;
}
#endif

// A bit per triangle of the group (lane 0 in bit 0) whose bounds come within the squared reach
// of the point.
#if defined(__SSE2__)
// The point and the squared reach in every lane.
struct Reach4 {
    Reach4(const float point[3], float reachSquared)
        : point{_mm_set1_ps(point[0]), _mm_set1_ps(point[1]), _mm_set1_ps(point[2])},
          squared(_mm_set1_ps(reachSquared)) {}
    __m128 point[3];
    __m128 squared;
};

inline int GroupWithinReach(const float corner[9][4], const Reach4& reach) {
    __m128 squared = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 a = _mm_load_ps(corner[axis]), b = _mm_load_ps(corner[3 + axis]);
        const __m128 c = _mm_load_ps(corner[6 + axis]), p = reach.point[axis];
        const __m128 low = _mm_min_ps(_mm_min_ps(a, b), c), high = _mm_max_ps(_mm_max_ps(a, b), c);
        // Below the bounds, above them, or 0 within them.
        const __m128 gap = _mm_max_ps(_mm_max_ps(_mm_sub_ps(low, p), _mm_sub_ps(p, high)), _mm_setzero_ps());
        squared = _mm_add_ps(squared, _mm_mul_ps(gap, gap));
    }
    return ~_mm_movemask_ps(_mm_cmpgt_ps(squared, reach.squared)) & 0xf;
}
#else
struct Reach4 {
    Reach4(const float point[3], float reachSquared) : point{point[0], point[1], point[2]}, squared(reachSquared) {}
    float point[3];
    float squared;
};

inline int GroupWithinReach(const float corner[9][4], const Reach4& reach) {
    int bits = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const D3DXVECTOR3 v[3] = {{corner[0][lane], corner[1][lane], corner[2][lane]},
                                  {corner[3][lane], corner[4][lane], corner[5][lane]},
                                  {corner[6][lane], corner[7][lane], corner[8][lane]}};
        if (TriangleWithinReach(v, reach.point, reach.squared)) bits |= 1 << lane;
    }
    return bits;
}
#endif

}  // namespace

int32_t Kro_DX8_CollisionObject::FirstSlotMeeting(int32_t index, int32_t found, const float low[3],
                                                  const float high[3]) const {
    if (index < 0 || size_t(index) + 1 >= slotStart.size()) {
        const FlatNode& leaf = flatNodes[size_t(groupNode[size_t(found / 4)])];
        return Apart(leaf.low, leaf.high, low, high) ? -1 : found;
    }
    for (int32_t k = slotStart[size_t(index)]; k < slotStart[size_t(index) + 1]; ++k) {
        const int32_t slot = triangleSlots[size_t(k)];
        const FlatNode& leaf = flatNodes[size_t(groupNode[size_t(slot / 4)])];
        if (!Apart(leaf.low, leaf.high, low, high)) return slot;
    }
    return -1;
}

int Kro_DX8_CollisionObject::GetSphereCollisionTriangles(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax,
                                                         D3DXVECTOR3* center, float reach, CollisionTriangle* out,
                                                         int capacity) {
    if (!boxMin || !boxMax || !center) return 0;
    if (!out) capacity = 0;
    const D3DXVECTOR3 half(reach, reach, reach);
    D3DXVECTOR3 nearMin = *center - half, nearMax = *center + half;
    try {
        // A derived class, or a tree without its flat copy, answers through the box query's slot.
        if (typeid(*this) != typeid(Kro_DX8_CollisionObject) || !EnsureTree() || !root || flatNodes.empty() ||
            !(reach >= 0.0f))
            return ListNearFromBoxQuery(*boxMin, *boxMax, nearMin, nearMax, *center, reach, out, capacity);
        return ListNear(nearMin, nearMax, *boxMin, *boxMax, *center, reach, out, capacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int Kro_DX8_CollisionObject::ListNearFromBoxQuery(D3DXVECTOR3 boxMin, D3DXVECTOR3 boxMax, D3DXVECTOR3 nearMin,
                                                  D3DXVECTOR3 nearMax, const D3DXVECTOR3& center, float reach,
                                                  CollisionTriangle* out, int capacity) {
    const int count = physics::FetchAll(nearTriangles, [&](CollisionTriangle* list, int size) {
        return GetBoxCollisionTriangles(&boxMin, &boxMax, &nearMin, &nearMax, list, size);
    });
    const float point[3] = {center.x, center.y, center.z};
    int found = 0;
    for (int i = 0; i < count; ++i) {
        if (!TriangleWithinReach(nearTriangles[size_t(i)].vertex, point, reach * reach)) continue;
        if (found < capacity) out[found] = nearTriangles[size_t(i)];
        ++found;
    }
    return found;
}

int Kro_DX8_CollisionObject::ListNear(const D3DXVECTOR3& nearMin, const D3DXVECTOR3& nearMax, const D3DXVECTOR3& boxMin,
                                      const D3DXVECTOR3& boxMax, const D3DXVECTOR3& center, float reach,
                                      CollisionTriangle* out, int capacity) {
    const float low[3] = {nearMin.x, nearMin.y, nearMin.z}, high[3] = {nearMax.x, nearMax.y, nearMax.z};
    const float boxLow[3] = {boxMin.x, boxMin.y, boxMin.z}, boxHigh[3] = {boxMax.x, boxMax.y, boxMax.z};
    const float point[3] = {center.x, center.y, center.z};
    const float reachSquared = reach * reach;
    foundSlots.clear();
    const Box4 reachBox(low, high);
    const Reach4 lanes(point, reachSquared);
    static_assert(offsetof(FlatNode, high) == offsetof(FlatNode, low) + 3 * sizeof(float),
                  "a cell's corners lie side by side");
    const int32_t nodeCount = int32_t(flatNodes.size());
    for (int32_t n = 0; n < nodeCount;) {
        const FlatNode& node = flatNodes[size_t(n)];
        // A cell apart from the reach: none of the nodes below it is visited.
        if (CellApart(node.low, reachBox)) {
            n = node.next > n ? node.next : n + 1;
            continue;
        }
        ++n;
        if (node.count <= 0) continue;
        const int32_t groups = (node.count + 3) / 4;
        const float* run = groupBounds.data() + 6 * size_t(node.first);
        // A triangle that sits in this leaf alone is listed here by the box query, or not at all.
        const bool listedHere = !Apart(node.low, node.high, boxLow, boxHigh);
        for (int32_t i = 0; i < groups; i += 4) {
            int meets = GroupsMeet(run, groups, i, reachBox);
            if (groups - i < 4) meets &= (1 << (groups - i)) - 1;
            for (; meets != 0; meets &= meets - 1) {
                const int32_t g = node.first + i + __builtin_ctz(unsigned(meets));
                const TriangleGroup& group = leafGroups[size_t(g)];
                for (int bits = GroupWithinReach(group.corner, lanes); bits != 0; bits &= bits - 1) {
                    const int column = __builtin_ctz(unsigned(bits));
                    const int32_t index = group.listIndex[column];
                    if (index < 0) continue;
                    const int32_t here = 4 * g + column;
                    const bool alone = size_t(index) + 1 < slotStart.size() &&
                                       slotStart[size_t(index) + 1] - slotStart[size_t(index)] == 1;
                    const int32_t slot = alone ? (listedHere ? here : -1)
                                               : FirstSlotMeeting(index, here, boxLow, boxHigh);
                    if (slot >= 0) foundSlots.push_back(slot);
                }
            }
        }
    }
    // The slots rise in the box query's order; a triangle met in several leaves has one first slot.
    if (!std::is_sorted(foundSlots.begin(), foundSlots.end())) std::sort(foundSlots.begin(), foundSlots.end());
    int found = 0;
    int32_t last = -1;
    for (int32_t slot : foundSlots) {
        if (slot == last) continue;
        last = slot;
        if (found < capacity) {
            const TriangleGroup& group = leafGroups[size_t(slot / 4)];
            CopyOut(group, slot % 4, group.listIndex[slot % 4], out[found]);
        }
        ++found;
    }
    return found;
}

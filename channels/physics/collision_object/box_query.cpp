// The collision object's box query: the cells of the tree that meet an object-space box, each
// triangle's bounds (kept beside its record), then Akenine-Moller's separating-axis triangle-box
// test. A stamp per triangle makes one query report a triangle held by several leaves once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "group_bounds.h"
#include "physics/collision_object.h"
#include "physics/triangle_box.h"
#include "vector_ops.h"

using collision::Apart;
using collision::Axis;
using collision::GroupMeets;
using collision::Higher;
using collision::Lower;
using collision::Plain;
using physics::PlaneMeetsBox;
using physics::TriangleMeetsBox;

namespace {

// How many groups of a leaf the box query tests against the box's bounds in one pass.
constexpr int32_t kBoundsBlock = 64;

// The box of the query as the tests of a group of four triangles read it.
struct QueryBox {
    float low[3], high[3], center[3], half[3];
};

#if defined(__SSE2__)
// The tests above on four triangles at once, one per lane (physics/triangle_box.h): every lane
// runs the very operations of TriangleBounds as the tree keeps them, Apart and TriangleMeetsBox
// in the same order, so each lane's answer is that triangle's. With `plain` values no NaN can
// arise, and the processor's minimum and maximum alone give Lower's and Higher's answers.
using physics::Higher4;
using physics::Lower4;
using physics::TrianglesMeetBox4;

// The query box's values in every lane.
struct QueryBox4 {
    explicit QueryBox4(const QueryBox& box) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = _mm_set1_ps(box.low[axis]);
            high[axis] = _mm_set1_ps(box.high[axis]);
            center[axis] = _mm_set1_ps(box.center[axis]);
            half[axis] = _mm_set1_ps(box.half[axis]);
        }
    }
    __m128 low[3], high[3], center[3], half[3];
};

// A bit per triangle of the group (lane 0 in bit 0) whose bounds meet the box and which
// TriangleMeetsBox accepts.
template <bool plain>
inline int GroupMeetsBox(const float corner[9][4], const QueryBox4& box) {
    __m128 c[3][3];  // [corner][axis]
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) c[k][axis] = _mm_load_ps(corner[3 * k + axis]);
    // The triangle's bounds against the box (the bounds as AddBounds works them out).
    __m128 apart = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 low = Lower4<plain>(Lower4<plain>(c[0][axis], c[1][axis]), c[2][axis]);
        const __m128 high = Higher4<plain>(Higher4<plain>(c[0][axis], c[1][axis]), c[2][axis]);
        apart = _mm_or_ps(apart, _mm_or_ps(_mm_cmplt_ps(high, box.low[axis]),
                                           _mm_cmpgt_ps(low, box.high[axis])));
    }
    if (_mm_movemask_ps(apart) == 0xf) return 0;
    // TriangleMeetsBox on the corners relative to the box's centre.
    __m128 v[3][3];  // [axis][corner]
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) v[axis][k] = _mm_sub_ps(c[k][axis], box.center[axis]);
    return _mm_movemask_ps(TrianglesMeetBox4<plain>(v, box.half, apart));
}

// A bit per triangle of the group whose bounds meet the box, or which has a corner that is not
// finite (such a triangle is never left out for lying apart from a near box).
inline int GroupNearBox(const float corner[9][4], const QueryBox4& box) {
    __m128 c[3][3];  // [corner][axis]
    __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) {
            c[k][axis] = _mm_load_ps(corner[3 * k + axis]);
            finite = _mm_and_ps(finite, _mm_cmpeq_ps(_mm_sub_ps(c[k][axis], c[k][axis]), _mm_setzero_ps()));
        }
    __m128 apart = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis) {
        const __m128 low = _mm_min_ps(_mm_min_ps(c[0][axis], c[1][axis]), c[2][axis]);
        const __m128 high = _mm_max_ps(_mm_max_ps(c[0][axis], c[1][axis]), c[2][axis]);
        apart = _mm_or_ps(apart, _mm_or_ps(_mm_cmplt_ps(high, box.low[axis]), _mm_cmpgt_ps(low, box.high[axis])));
    }
    return ~_mm_movemask_ps(_mm_and_ps(apart, finite)) & 0xf;
}
#else
// One triangle at a time where the processor has no four-lane floats.
using QueryBox4 = QueryBox;
inline int GroupNearBox(const float corner[9][4], const QueryBox& box) {
    int bits = 0;
    for (int lane = 0; lane < 4; ++lane) {
        float low[3], high[3];
        bool finite = true;
        for (int axis = 0; axis < 3; ++axis) {
            const float a = corner[axis][lane], b = corner[3 + axis][lane], c = corner[6 + axis][lane];
            finite = finite && std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
            low[axis] = std::min(std::min(a, b), c);
            high[axis] = std::max(std::max(a, b), c);
        }
        if (!finite || !Apart(low, high, box.low, box.high)) bits |= 1 << lane;
    }
    return bits;
}
template <bool plain>
inline int GroupMeetsBox(const float corner[9][4], const QueryBox& box) {
    int bits = 0;
    for (int lane = 0; lane < 4; ++lane) {
        float triangle[3][3], low[3], high[3];
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis) triangle[k][axis] = corner[3 * k + axis][lane];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = Lower(Lower(triangle[0][axis], triangle[1][axis]), triangle[2][axis]);
            high[axis] = Higher(Higher(triangle[0][axis], triangle[1][axis]), triangle[2][axis]);
        }
        if (Apart(low, high, box.low, box.high)) continue;
        if (TriangleMeetsBox(box.center, box.half, triangle)) bits |= 1 << lane;
    }
    return bits;
}
#endif

// Grows the stamps to `size` entries, the new ones 0; false when they cannot grow.
[[gnu::noinline]] bool GrowStamps(std::vector<uint32_t>& stamps, size_t size) {
    try {
        stamps.resize(size, 0u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

inline bool Kro_DX8_CollisionObject::StampFirst(int index) {
    if (index < 0) return false;
    if (size_t(index) >= queryStamps.size() &&
        !GrowStamps(queryStamps, size_t(index) < bounds.size() ? bounds.size() : size_t(index) + 1))
        return true;  // without a stamp the triangle is reported
    if (queryStamps[size_t(index)] == queryStamp) return false;
    queryStamps[size_t(index)] = queryStamp;
    return true;
}

bool Kro_DX8_CollisionObject::BeginBoxQuery() {
    if (!EnsureTree() || !root) return false;
    // A new stamp per query. When the counter comes round to 0 again, every stamp is cleared, so
    // that no triangle keeps a stamp a later query could take for its own.
    if (++queryStamp == 0) {
        std::fill(queryStamps.begin(), queryStamps.end(), 0u);
        queryStamp = 1;
    }
    return true;
}

void Kro_DX8_CollisionObject::AddBoxCollisionPolygonsToList(Vek_List* list, D3DXVECTOR3* boxMin,
                                                            D3DXVECTOR3* boxMax) {
    if (!list || !boxMin || !boxMax) return;
    if (!BeginBoxQuery()) return;
    if (flatNodes.empty())
        AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, root);
    else
        ListFromFlatTree(list, *boxMin, *boxMax);
}

void Kro_DX8_CollisionObject::AddBoxCollisionPolygonsNearToList(Vek_List* list, D3DXVECTOR3* boxMin,
                                                                D3DXVECTOR3* boxMax, D3DXVECTOR3* nearMin,
                                                                D3DXVECTOR3* nearMax) {
    // A derived class may answer the box query its own way: it is asked for the whole box.
    if (!nearMin || !nearMax || typeid(*this) != typeid(Kro_DX8_CollisionObject)) {
        AddBoxCollisionPolygonsToList(list, boxMin, boxMax);
        return;
    }
    if (!list || !boxMin || !boxMax) return;
    if (!BeginBoxQuery()) return;
    if (flatNodes.empty())
        AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, root);
    else
        ListFromFlatTree(list, *boxMin, *boxMax, nearMin, nearMax);
}

template <class Take>
void Kro_DX8_CollisionObject::WalkFlatTree(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax,
                                           const D3DXVECTOR3* nearMin, const D3DXVECTOR3* nearMax, Take take) {
    const D3DXVECTOR3 half = (boxMax - boxMin) * 0.5f;
    const D3DXVECTOR3 center = boxMin + half;
    const QueryBox box = {{boxMin.x, boxMin.y, boxMin.z},
                          {boxMax.x, boxMax.y, boxMax.z},
                          {center.x, center.y, center.z},
                          {half.x, half.y, half.z}};
    // Whether the box alone leaves the groups' tests free of NaNs (see kPlainCoordinate).
    const bool plain = Plain(box.low, box.high) && Plain(box.center, box.center) && Plain(box.half, box.half);
    const QueryBox4 lanes(box);
    // The near box: a triangle is tested against the box only when GroupNearBox keeps it, and a
    // group of triangles with finite corners (a plain one) only when its bounds meet the near box.
    const bool near = nearMin && nearMax;
    const QueryBox nearBox = {{near ? nearMin->x : 0.0f, near ? nearMin->y : 0.0f, near ? nearMin->z : 0.0f},
                              {near ? nearMax->x : 0.0f, near ? nearMax->y : 0.0f, near ? nearMax->z : 0.0f},
                              {0.0f, 0.0f, 0.0f},
                              {0.0f, 0.0f, 0.0f}};
    const QueryBox4 nearLanes(nearBox);
    const int32_t nodeCount = int32_t(flatNodes.size());
    for (int32_t n = 0; n < nodeCount;) {
        const FlatNode& node = flatNodes[size_t(n)];
        // A cell apart from the box: none of the nodes below it is visited.
        if (Apart(node.low, node.high, box.low, box.high)) {
            n = node.next > n ? node.next : n + 1;
            continue;
        }
        // The bounds of the leaf's groups against the box, a block at a time and without a
        // branch per test; then the triangles of the groups that meet it, four at a time, in
        // their order.
        const int32_t groups = (node.count + 3) / 4;
        const float* run = groupBounds.data() + 6 * size_t(node.first);
        for (int32_t block = 0; block < groups; block += kBoundsBlock) {
            const int32_t size = groups - block < kBoundsBlock ? groups - block : kBoundsBlock;
            uint8_t meets[kBoundsBlock];
            for (int32_t k = 0; k < size; ++k) meets[k] = GroupMeets(run, groups, block + k, box.low, box.high);
            if (near) {
                const uint8_t* plainRun = groupPlain.data() + size_t(node.first + block);
                for (int32_t k = 0; k < size; ++k)
                    meets[k] &=
                        uint8_t((plainRun[k] == 0) | GroupMeets(run, groups, block + k, nearBox.low, nearBox.high));
            }
            for (int32_t k = 0; k < size; ++k) {
                if (!meets[k]) continue;
                const size_t at = size_t(node.first + block + k);
                const TriangleGroup& group = leafGroups[at];
                const int kept = near ? GroupNearBox(group.corner, nearLanes) : 0xf;
                if (kept == 0) continue;
                const int found = kept & (plain && groupPlain[at] ? GroupMeetsBox<true>(group.corner, lanes)
                                                                  : GroupMeetsBox<false>(group.corner, lanes));
                for (int bits = found; bits != 0; bits &= bits - 1) {
                    const int column = __builtin_ctz(unsigned(bits));
                    const int32_t index = group.listIndex[column];
                    if (index < 0 || !StampFirst(index)) continue;
                    take(group, column, index);
                }
            }
        }
        ++n;
    }
}

void Kro_DX8_CollisionObject::ListFromFlatTree(Vek_List* list, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax,
                                               const D3DXVECTOR3* nearMin, const D3DXVECTOR3* nearMax) {
    WalkFlatTree(boxMin, boxMax, nearMin, nearMax, [list](const TriangleGroup&, int, int32_t index) {
        list->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(index)));
    });
}

int Kro_DX8_CollisionObject::GetBoxCollisionTriangles(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax, D3DXVECTOR3* nearMin,
                                                      D3DXVECTOR3* nearMax, CollisionTriangle* out, int capacity) {
    if (!boxMin || !boxMax) return 0;
    if (!out) capacity = 0;
    int found = 0;
    // The triangles' corners straight from the flat tree, which holds them in the walk's order;
    // a derived class, or a tree without its flat copy, answers through the slots.
    if (typeid(*this) == typeid(Kro_DX8_CollisionObject) && EnsureTree() && root && !flatNodes.empty()) {
        if (!BeginBoxQuery()) return 0;
        WalkFlatTree(*boxMin, *boxMax, nearMin && nearMax ? nearMin : nullptr, nearMin && nearMax ? nearMax : nullptr,
                     [&](const TriangleGroup& group, int column, int32_t index) {
                         if (found < capacity) CopyOut(group, column, index, out[found]);
                         ++found;
                     });
        return found;
    }
    Vek_List list;
    if (nearMin && nearMax)
        AddBoxCollisionPolygonsNearToList(&list, boxMin, boxMax, nearMin, nearMax);
    else
        AddBoxCollisionPolygonsToList(&list, boxMin, boxMax);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const auto index = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(list.GetItem(i)));
        const PolygonInfoItem* polygon = GetPolygonInfoItem(index);
        if (!polygon) continue;
        if (found < capacity) {
            CollisionTriangle& t = out[found];
            for (int k = 0; k < 3; ++k) t.vertex[k] = polygon->vertex[k];
            t.listIndex = int32_t(index);
        }
        ++found;
    }
    return found;
}

void Kro_DX8_CollisionObject::AddBoxCollisionPolygonsToListFromNode(Vek_List* list, D3DXVECTOR3* boxMin,
                                                                    D3DXVECTOR3* boxMax, BSPTree* node) {
    if (!node || !list || !boxMin || !boxMax) return;
    for (int axis = 0; axis < 3; ++axis)
        if (Axis(node->boxMin, axis) > Axis(*boxMax, axis) || Axis(node->boxMax, axis) < Axis(*boxMin, axis)) return;
    if (node->leaf) {
        const D3DXVECTOR3 half = (*boxMax - *boxMin) * 0.5f;
        const D3DXVECTOR3 center = *boxMin + half;
        const float low[3] = {boxMin->x, boxMin->y, boxMin->z}, high[3] = {boxMax->x, boxMax->y, boxMax->z};
        const int count = polygons.GetItemCount() < int(bounds.size()) ? polygons.GetItemCount() : int(bounds.size());
        for (int i = 0; i < node->polygonCount; ++i) {
            const int entry = node->polygons[i];
            if (entry < 0 || entry >= count) continue;
            // The triangle's bounds against the box first, before its record is read.
            if (Apart(bounds[size_t(entry)].low, bounds[size_t(entry)].high, low, high)) continue;
            auto* polygon = static_cast<PolygonInfoItem*>(polygons.GetItem(entry));
            if (!polygon) continue;
            float triangle[3][3];
            for (int k = 0; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis) triangle[k][axis] = Axis(polygon->vertex[k], axis);
            if (!TriangleMeetsBox(center, half, triangle)) continue;
            const int index = polygon->listIndex;
            if (!StampFirst(index)) continue;
            list->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(index)));
        }
    }
    AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, node->lower);
    AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, node->upper);
}

int Kro_DX8_CollisionObject::triBoxOverlap(float boxCenter[3], float boxHalfSize[3], float triangle[3][3]) {
    return TriangleMeetsBox(boxCenter, boxHalfSize, triangle);
}

int Kro_DX8_CollisionObject::planeBoxOverlap(float normal[3], float d, float maxBox[3]) {
    return PlaneMeetsBox(normal, d, maxBox);
}

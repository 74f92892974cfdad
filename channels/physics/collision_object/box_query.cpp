// The collision object's box query: the cells of the tree that meet an object-space box, each
// triangle's bounds (kept beside its record), then Akenine-Moller's separating-axis triangle-box
// test. A stamp per triangle makes one query report a triangle held by several leaves once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "physics/collision_object.h"
#include "vector_ops.h"

using collision::Axis;
using collision::Higher;
using collision::Lower;

namespace {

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

// How many triangles of a leaf the box query tests against the box's bounds in one pass.
constexpr int32_t kBoundsBlock = 64;

// Whether the boxes [aLow, aHigh] and [bLow, bHigh] lie apart on an axis (a NaN separates nothing).
inline bool Apart(const float aLow[3], const float aHigh[3], const float bLow[3], const float bHigh[3]) {
    return aHigh[0] < bLow[0] || aLow[0] > bHigh[0] || aHigh[1] < bLow[1] || aLow[1] > bHigh[1] ||
           aHigh[2] < bLow[2] || aLow[2] > bHigh[2];
}

}  // namespace

void Kro_DX8_CollisionObject::AddBoxCollisionPolygonsToList(Vek_List* list, D3DXVECTOR3* boxMin,
                                                            D3DXVECTOR3* boxMax) {
    if (!list || !boxMin || !boxMax) return;
    if (!EnsureTree() || !root) return;
    // A new stamp per query. When the counter comes round to 0 again, every stamp is cleared, so
    // that no triangle keeps a stamp a later query could take for its own.
    if (++queryStamp == 0) {
        std::fill(queryStamps.begin(), queryStamps.end(), 0u);
        queryStamp = 1;
    }
    if (flatNodes.empty())
        AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, root);
    else
        ListFromFlatTree(list, *boxMin, *boxMax);
}

void Kro_DX8_CollisionObject::ListFromFlatTree(Vek_List* list, const D3DXVECTOR3& boxMin,
                                               const D3DXVECTOR3& boxMax) {
    const D3DXVECTOR3 half = (boxMax - boxMin) * 0.5f;
    const D3DXVECTOR3 center = boxMin + half;
    const float low[3] = {boxMin.x, boxMin.y, boxMin.z}, high[3] = {boxMax.x, boxMax.y, boxMax.z};
    const int32_t nodeCount = int32_t(flatNodes.size());
    for (int32_t n = 0; n < nodeCount;) {
        const FlatNode& node = flatNodes[size_t(n)];
        // A cell apart from the box: none of the nodes below it is visited.
        if (Apart(node.low, node.high, low, high)) {
            n = node.next > n ? node.next : n + 1;
            continue;
        }
        // The leaf's bounds against the box, a block of triangles at a time and without a branch
        // per test; then the triangles whose bounds meet it, in their order.
        const float* run = leafBounds.data() + 6 * size_t(node.first);
        for (int32_t block = 0; block < node.count; block += kBoundsBlock) {
            const int32_t size = node.count - block < kBoundsBlock ? node.count - block : kBoundsBlock;
            uint8_t meets[kBoundsBlock];
            for (int32_t k = 0; k < size; ++k) {
                const int32_t i = block + k;
                meets[k] = uint8_t(!(run[node.count + i] < low[0]) & !(run[i] > high[0]) &
                                   !(run[3 * node.count + i] < low[1]) & !(run[2 * node.count + i] > high[1]) &
                                   !(run[5 * node.count + i] < low[2]) & !(run[4 * node.count + i] > high[2]));
            }
            // The corners of those triangles are fetched from memory together first.
            const LeafTriangle* triangles = leafTriangles.data() + node.first + block;
            for (int32_t k = 0; k < size; ++k)
                if (meets[k]) __builtin_prefetch(&triangles[k]);
            for (int32_t k = 0; k < size; ++k) {
                if (!meets[k]) continue;
                const LeafTriangle& t = triangles[k];
                if (!TriangleMeetsBox(center, half, t.corner)) continue;
                if (!StampFirst(t.listIndex)) continue;
                list->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(t.listIndex)));
            }
        }
        ++n;
    }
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

bool Kro_DX8_CollisionObject::StampFirst(int index) {
    if (index < 0) return false;
    if (size_t(index) >= queryStamps.size()) {
        try {
            queryStamps.resize(size_t(index) < bounds.size() ? bounds.size() : size_t(index) + 1, 0u);
        } catch (const std::bad_alloc&) {
            return true;  // without a stamp the triangle is reported
        }
    }
    if (queryStamps[size_t(index)] == queryStamp) return false;
    queryStamps[size_t(index)] = queryStamp;
    return true;
}

int Kro_DX8_CollisionObject::triBoxOverlap(float boxCenter[3], float boxHalfSize[3], float triangle[3][3]) {
    return TriangleMeetsBox(boxCenter, boxHalfSize, triangle);
}

int Kro_DX8_CollisionObject::planeBoxOverlap(float normal[3], float d, float maxBox[3]) {
    return PlaneMeetsBox(normal, d, maxBox);
}

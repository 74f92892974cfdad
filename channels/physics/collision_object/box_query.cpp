// The collision object's box query: the cells of the tree that meet an object-space box, each
// triangle's bounds, then Akenine-Moller's separating-axis triangle-box test. A stamp per
// triangle makes one query report a triangle held by several leaves once.
#include <cmath>
#include <cstdint>

#include "physics/collision_object.h"
#include "vector_ops.h"

using collision::Axis;

void Kro_DX8_CollisionObject::AddBoxCollisionPolygonsToList(Vek_List* list, D3DXVECTOR3* boxMin,
                                                            D3DXVECTOR3* boxMax) {
    if (!list || !boxMin || !boxMax) return;
    if (!EnsureTree() || !root) return;
    // A new stamp per query. When the counter comes round to 0 again, every stamp is cleared, so
    // that no triangle keeps a stamp a later query could take for its own.
    if (++queryStamp == 0) {
        for (int i = 0; i < queryStamps.GetItemCount(); ++i) queryStamps.SetItem(nullptr, i);
        queryStamp = 1;
    }
    AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, root);
}

void Kro_DX8_CollisionObject::AddBoxCollisionPolygonsToListFromNode(Vek_List* list, D3DXVECTOR3* boxMin,
                                                                    D3DXVECTOR3* boxMax, BSPTree* node) {
    if (!node || !list || !boxMin || !boxMax) return;
    for (int axis = 0; axis < 3; ++axis)
        if (Axis(node->boxMin, axis) > Axis(*boxMax, axis) || Axis(node->boxMax, axis) < Axis(*boxMin, axis)) return;
    if (node->leaf) {
        D3DXVECTOR3 half = (*boxMax - *boxMin) * 0.5f;
        D3DXVECTOR3 center = *boxMin + half;
        for (int i = 0; i < node->polygonCount; ++i) {
            PolygonInfoItem* polygon = GetPolygonInfoItem(static_cast<unsigned long>(node->polygons[i]));
            if (!polygon) continue;
            bool apart = false;
            for (int axis = 0; axis < 3 && !apart; ++axis) {
                float low = Axis(polygon->vertex[0], axis), high = low;
                for (int k = 1; k < 3; ++k) {
                    low = std::fmin(low, Axis(polygon->vertex[k], axis));
                    high = std::fmax(high, Axis(polygon->vertex[k], axis));
                }
                apart = high < Axis(*boxMin, axis) || low > Axis(*boxMax, axis);
            }
            if (apart) continue;
            float triangle[3][3];
            for (int k = 0; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis) triangle[k][axis] = Axis(polygon->vertex[k], axis);
            if (!triBoxOverlap(center, half, triangle)) continue;
            int index = polygon->listIndex;
            auto stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(queryStamps.GetItem(index)));
            if (stamp == queryStamp) continue;
            queryStamps.SetItem(reinterpret_cast<void*>(static_cast<uintptr_t>(queryStamp)), index);
            list->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(index)));
        }
    }
    AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, node->lower);
    AddBoxCollisionPolygonsToListFromNode(list, boxMin, boxMax, node->upper);
}

int Kro_DX8_CollisionObject::triBoxOverlap(float boxCenter[3], float boxHalfSize[3], float triangle[3][3]) {
    float v[3][3];
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) v[k][axis] = triangle[k][axis] - boxCenter[axis];
    float edge[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        edge[0][axis] = v[1][axis] - v[0][axis];
        edge[1][axis] = v[2][axis] - v[1][axis];
        edge[2][axis] = v[0][axis] - v[2][axis];
    }
    // The nine axes: each box axis crossed with each edge.
    for (const float* e : edge) {
        for (int boxAxis = 0; boxAxis < 3; ++boxAxis) {
            float a[3] = {0.0f, 0.0f, 0.0f};
            int i = (boxAxis + 1) % 3, j = (boxAxis + 2) % 3;
            a[i] = -e[j];
            a[j] = e[i];
            float low = 0, high = 0;
            for (int k = 0; k < 3; ++k) {
                float p = a[i] * v[k][i] + a[j] * v[k][j];
                low = k == 0 ? p : std::fmin(low, p);
                high = k == 0 ? p : std::fmax(high, p);
            }
            float radius = std::fabs(a[i]) * boxHalfSize[i] + std::fabs(a[j]) * boxHalfSize[j];
            if (low > radius || high < -radius) return 0;
        }
    }
    // The box's faces.
    for (int axis = 0; axis < 3; ++axis) {
        float low = std::fmin(v[0][axis], std::fmin(v[1][axis], v[2][axis]));
        float high = std::fmax(v[0][axis], std::fmax(v[1][axis], v[2][axis]));
        if (low > boxHalfSize[axis] || high < -boxHalfSize[axis]) return 0;
    }
    // The triangle's plane.
    float normal[3] = {edge[0][1] * edge[1][2] - edge[0][2] * edge[1][1], edge[0][2] * edge[1][0] - edge[0][0] * edge[1][2],
                       edge[0][0] * edge[1][1] - edge[0][1] * edge[1][0]};
    float d = -(normal[0] * v[0][0] + normal[1] * v[0][1] + normal[2] * v[0][2]);
    return planeBoxOverlap(normal, d, boxHalfSize) ? 1 : 0;
}

int Kro_DX8_CollisionObject::planeBoxOverlap(float normal[3], float d, float maxBox[3]) {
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

// Building the collision object's tree: the cell of each node is split in half across its longest
// extent until it holds fewer triangles than the leaf count or lies below the tree depth.
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "physics/collision_object.h"
#include "vector_ops.h"
#include "win32/clock.h"

namespace {

// A vertex closer to the split plane than this counts as lying on it, which puts its triangle on
// both sides.
constexpr double kSplitTolerance = 0.0001;
// The sides ClassifyTriangle answers. BuildNode puts a triangle in the lower list unless it is
// kUpper and in the upper list unless it is kLower, so kBoth lands in both.
constexpr int kLower = 0, kUpper = 1, kBoth = 2;

// Which side of the split a triangle lies on; a vertex within the tolerance of the split puts
// the triangle on both.
int ClassifyTriangle(const PolygonInfoItem& polygon, float split, int axis) {
    bool lower = false, upper = false;
    for (const D3DXVECTOR3& v : polygon.vertex) {
        double c = collision::Axis(v, axis);
        // One vertex near the plane settles the answer at once. With a split of 1.0, a vertex at
        // 1.00005 gives kBoth.
        if (split - kSplitTolerance < c && c < split + kSplitTolerance) return kBoth;
        if (c >= split)
            upper = true;
        else
            lower = true;
    }
    // Vertices on both sides straddle the plane. With a split of 1, vertices at 0 and 2 give
    // kBoth.
    if (lower && upper) return kBoth;
    return upper ? kUpper : kLower;
}

// The split axis: the longest extent, ties going to the later axis.
int SplitAxis(const D3DXVECTOR3& extent) {
    // Only a strictly longer extent wins. Extent (2,2,1) gives 1 (y), and (2,1,2) gives 2 (z).
    if (extent.x > extent.y) return extent.x > extent.z ? 0 : 2;
    return extent.y > extent.z ? 1 : 2;
}

// Makes a node a leaf holding the list indices of the triangles.
bool SetLeafPolygons(BSPTree* node, Vek_List* list) {
    node->leaf = true;
    // Drops any list the node already held, so making a node a leaf again replaces its array.
    delete[] node->polygons;
    node->polygons = nullptr;
    node->polygonCount = 0;
    int count = list->GetItemCount();
    // An empty list leaves the node a leaf with a null array and a count of 0.
    if (count == 0) return true;
    node->polygons = new (std::nothrow) int32_t[count];
    // If the allocation fails, the node stays a leaf with no triangles and the call answers false.
    if (!node->polygons) return false;
    for (int i = 0; i < count; ++i) {
        node->polygons[i] = static_cast<PolygonInfoItem*>(list->GetItem(i))->listIndex;
        // The count grows with each stored entry, so polygonCount always matches the filled part
        // of the array.
        ++node->polygonCount;
    }
    return true;
}

}  // namespace

// The tree is built only while treeValid is false; otherwise true comes back without work.
bool Kro_DX8_CollisionObject::EnsureTree() { return treeValid || BuildBSPTree(); }

bool Kro_DX8_CollisionObject::BuildBSPTree() {
    DWORD start = GetTickCount();
    Release();
    D3DXVECTOR3 boundsMin(0.0f, 0.0f, 0.0f), boundsMax(0.0f, 0.0f, 0.0f);
    if (!BuildPolygonList(&boundsMin, &boundsMax)) return false;
    // Bounds that are both at the origin are taken as nothing to build from.
    if (boundsMin == D3DXVECTOR3(0.0f, 0.0f, 0.0f) && boundsMax == D3DXVECTOR3(0.0f, 0.0f, 0.0f)) return false;
    root = new (std::nothrow) BSPTree;
    if (!root) return false;
    BuildFigures figures;
    // The root is counted here; BuildNode counts each child it creates.
    figures.nodeCount = 1;
    BuildNode(root, &polygons, boundsMin, boundsMax, 0, figures);
    BuildFlatTree();
    treeMemorySize = figures.memory;
    treeNodeCount = figures.nodeCount;
    // The divisor is every node, inner ones included, not only the leaves.
    averageLeafPolygonCount = figures.leafEntries / figures.nodeCount;
    treeValid = true;
    // The unsigned tick difference stays right across a wrap of the counter.
    creationTime = int32_t(GetTickCount() - start);
    return true;
}

void Kro_DX8_CollisionObject::BuildNode(BSPTree* node, Vek_List* polygonsIn, D3DXVECTOR3 cellMin,
                                        D3DXVECTOR3 cellMax, int depth, BuildFigures& figures) {
    node->boxMin = cellMin;
    node->boxMax = cellMax;
    int count = polygonsIn->GetItemCount();
    // A node becomes a leaf with fewer triangles than the leaf count, or once depth exceeds the
    // tree depth. At a depth equal to it, the node still splits.
    if (count < GetTreePolyLeafCount() || depth > GetTreeDepth()) {
        SetLeafPolygons(node, polygonsIn);
        // The memory figure counts one unit per leaf entry plus 4 per leaf, and 48 per child node
        // below.
        figures.memory += count + 4;
        figures.leafEntries += count;
        return;
    }
    D3DXVECTOR3 extent = cellMax - cellMin;
    int axis = SplitAxis(extent);
    // The split is the cell's midpoint on the axis. A min of 0 and an extent of 10 give 5.
    float split = collision::Axis(cellMin, axis) + collision::Axis(extent, axis) * 0.5f;

    Vek_List lowerList, upperList;
    for (int i = 0; i < count; ++i) {
        auto* polygon = static_cast<PolygonInfoItem*>(polygonsIn->GetItem(i));
        if (!polygon) continue;
        int side = ClassifyTriangle(*polygon, split, axis);
        if (side != kUpper) lowerList.AddItem(polygon);
        if (side != kLower) upperList.AddItem(polygon);
    }
    // A child is created only for a side that received triangles.
    if (lowerList.GetItemCount() > 0 && (node->lower = new (std::nothrow) BSPTree)) {
        ++figures.nodeCount;
        figures.memory += 48;
    }
    if (upperList.GetItemCount() > 0 && (node->upper = new (std::nothrow) BSPTree)) {
        ++figures.nodeCount;
        figures.memory += 48;
    }
    if (node->lower) {
        D3DXVECTOR3 lowerMax = cellMax;
        // The lower child keeps the cell's min, and its max on the split axis moves to the split.
        // The upper child mirrors this.
        collision::Axis(lowerMax, axis) = split;
        BuildNode(node->lower, &lowerList, cellMin, lowerMax, depth + 1, figures);
    }
    if (node->upper) {
        D3DXVECTOR3 upperMin = cellMin;
        collision::Axis(upperMin, axis) = split;
        BuildNode(node->upper, &upperList, upperMin, cellMax, depth + 1, figures);
    }
}

void Kro_DX8_CollisionObject::ClearFlatTree() {
    flatNodes.clear();
    leafGroups.clear();
    groupBounds.clear();
    groupPlain.clear();
    groupNode.clear();
    slotStart.clear();
    triangleSlots.clear();
}

void Kro_DX8_CollisionObject::BuildFlatTree() {
    ClearFlatTree();
    bool built = false;
    try {
        // The flat tree is filled depth-first from the root. A vector that fails to grow throws
        // bad_alloc, which the catch below turns into a failed build.
        built = AppendFlatNode(root);
        if (built) {
            // Queries that test four groups' bounds at once may read three floats past the last.
            groupBounds.resize(groupBounds.size() + 3, 0.0f);
            BuildTriangleSlots();
        }
    } catch (const std::bad_alloc&) {
        built = false;
    }
    if (built) return;
    // Without it the box query walks the tree's nodes.
    ClearFlatTree();
}

void Kro_DX8_CollisionObject::BuildTriangleSlots() {
    // A column whose record names a list index beyond the list gets no slots (the sphere query
    // then takes it where it finds it).
    const size_t triangles = size_t(polygons.GetItemCount());
    // This is a counting pass. slotStart[i+1] first counts the slots of triangle i; the prefix sum
    // below turns the counts into starts. Counts of 2, 0, 1 give starts 0, 2, 2, 3.
    slotStart.assign(triangles + 1, 0);
    for (const TriangleGroup& group : leafGroups)
        for (int32_t index : group.listIndex)
            if (index >= 0 && size_t(index) < triangles) ++slotStart[size_t(index) + 1];
    for (size_t i = 0; i < triangles; ++i) slotStart[i + 1] += slotStart[i];
    triangleSlots.resize(size_t(slotStart[triangles]));
    // Holds the next free slot of each triangle, starting at its start.
    std::vector<int32_t> filled(slotStart.begin(), slotStart.end() - 1);
    for (size_t g = 0; g < leafGroups.size(); ++g)
        for (int column = 0; column < 4; ++column) {
            const int32_t index = leafGroups[g].listIndex[column];
            if (index >= 0 && size_t(index) < triangles)
                triangleSlots[size_t(filled[size_t(index)]++)] = int32_t(4 * g) + column;
        }
}

bool Kro_DX8_CollisionObject::AppendFlatNode(const BSPTree* node) {
    if (!node) return true;
    // Node indices must fit in int32_t.
    if (flatNodes.size() >= size_t(INT32_MAX)) return false;
    const size_t at = flatNodes.size();
    FlatNode flat;
    for (int axis = 0; axis < 3; ++axis) {
        flat.low[axis] = collision::Axis(node->boxMin, axis);
        flat.high[axis] = collision::Axis(node->boxMax, axis);
    }
    // The index of this node's first group. An inner node gets the index of the next group
    // appended.
    flat.first = int32_t(leafGroups.size());
    if (node->leaf) {
        // The entries the walk of the nodes would read: in range, with a record and its bounds.
        const int count = polygons.GetItemCount() < int(bounds.size()) ? polygons.GetItemCount() : int(bounds.size());
        std::vector<int> kept;
        for (int i = 0; i < node->polygonCount; ++i) {
            const int entry = node->polygons[i];
            if (entry >= 0 && entry < count && polygons.GetItem(entry)) kept.push_back(entry);
        }
        // Groups round up. Five triangles give two groups, the second holding one real lane.
        const size_t groups = (kept.size() + 3) / 4;
        // Keeps 6 times the group count within int32_t.
        if (leafGroups.size() + groups >= size_t(INT32_MAX / 6)) return false;
        flat.count = int32_t(kept.size());
        // Each leaf adds a run of six arrays, each `groups` long: low x, high x, low y, high y,
        // low z, high z. With 2 groups, low x sits at run[0..1] and high x at run[2..3].
        groupBounds.resize(6 * (leafGroups.size() + groups));
        float* run = groupBounds.data() + 6 * leafGroups.size();
        for (size_t g = 0; g < groups; ++g) {
            TriangleGroup group;
            float low[3], high[3];
            for (size_t lane = 0; lane < 4; ++lane) {
                const size_t k = g * 4 + lane;
                // Past the leaf's end the column repeats its last triangle, listed as none.
                const int entry = kept[k < kept.size() ? k : kept.size() - 1];
                const auto* polygon = static_cast<PolygonInfoItem*>(polygons.GetItem(entry));
                for (int corner = 0; corner < 3; ++corner)
                    for (int axis = 0; axis < 3; ++axis)
                        group.corner[3 * corner + axis][lane] = collision::Axis(polygon->vertex[corner], axis);
                group.listIndex[lane] = k < kept.size() ? polygon->listIndex : -1;
                const TriangleBounds& b = bounds[size_t(entry)];
                for (int axis = 0; axis < 3; ++axis) {
                    const float bLow = b.low[axis], bHigh = b.high[axis];
                    // Lane 0 sets the value and later lanes widen it. The negated test also fires
                    // for NaN, and a NaN bound becomes an infinity, so the group's bounds cover
                    // everything on that axis.
                    if (lane == 0 || !(bLow >= low[axis])) low[axis] = bLow == bLow ? bLow : -INFINITY;
                    if (lane == 0 || !(bHigh <= high[axis])) high[axis] = bHigh == bHigh ? bHigh : INFINITY;
                }
            }
            for (int axis = 0; axis < 3; ++axis) {
                run[size_t(2 * axis) * groups + g] = low[axis];
                run[size_t(2 * axis + 1) * groups + g] = high[axis];
            }
            leafGroups.push_back(group);
            // Marks groups whose bounds lie within kPlainCoordinate, per collision::Plain.
            groupPlain.push_back(collision::Plain(low, high) ? 1 : 0);
            // Maps each group back to the flat node that holds it.
            groupNode.push_back(int32_t(at));
        }
    }
    // Each node is pushed before its children, so its subtree follows it contiguously.
    flatNodes.push_back(flat);
    if (!AppendFlatNode(node->lower) || !AppendFlatNode(node->upper)) return false;
    // The index just past this node's subtree, so a walk can jump over the whole subtree.
    flatNodes[at].next = int32_t(flatNodes.size());
    return true;
}

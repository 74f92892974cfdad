/*
 * Builds the texture-space tree of UvTriangleTree and answers point queries on it. Build takes
 * three corners per triangle, puts the triangle positions on the scratch stack and calls BuildNode
 * on the root. BuildNode classifies each triangle against the middle of its cell, copies the two
 * child lists above its own on the stack and recurses, lower child first; MakeLeaf copies a
 * closing cell's list into leafTriangles. During the build, children and leaf lists are named by
 * indices, because the node and list arrays can reallocate; they become pointers only once both
 * are complete, and FindLeaf then walks those pointers.
 */
#include "uv_triangle_tree.h"

namespace lightmap {

void ReadUvCorners(BakeMesh& mesh, int set, std::vector<D3DXVECTOR2>* corners) {
    corners->clear();
    const int s = set != 0 ? 1 : 0;
    // The loop stops when fewer than three indices remain: with 7 indices it reads t = 0 and 3,
    // stops at 6, and gives 6 corners.
    for (int t = 0; t + 2 < mesh.IndexCount(); t += 3)
        for (int k = 0; k < 3; ++k) corners->push_back(mesh.TextureCoord(s, mesh.Index(static_cast<unsigned long>(t + k))));
}

int UvTriangleTree::ClassifyUvTriangle(const D3DXVECTOR2 corner[3], float split, bool axisU) {
    bool above = false;
    bool below = false;
    for (int k = 0; k < 3; ++k) {
        // The test runs in double with the split widened by the tolerance, so a corner at u =
        // 0.50005 against a split of 0.5 sends the triangle to both sides.
        double c = axisU ? corner[k].x : corner[k].y;
        if (split - kSplitTolerance < c && c < split + kSplitTolerance) return 2;
        // A corner exactly on the split has already returned 2, so this only sorts corners clearly
        // away from it: u of 0.6, 0.7, 0.8 against 0.5 gives 1, and 0.2, 0.3, 0.49 gives 0.
        if (c >= split)
            above = true;
        else
            below = true;
    }
    if (above && below) return 2;
    return above ? 1 : 0;
}

// Depth first, the lower child first, as a loop: the upper children still to try when a lower
// subtree holds no leaf with the point wait on a stack, the latest on top (at most one a level).
const UvTriangleTree* UvTriangleTree::FindLeaf(float u, float v) const {
    if (!ContainsPoint(u, v)) return nullptr;
    // Only cells at depths 0 to 16 split, so one descent passes at most 17 inner nodes and pushes
    // at most 17 entries, within the 18 slots.
    const UvTriangleTree* waiting[kMaxSplitDepth + 2];
    int waitingCount = 0;
    const UvTriangleTree* node = this;
    for (;;) {
        if (node->leaf) return node;
        // Bounds are inclusive, so a point on a split lies in both children, and the lower one is
        // tried first.
        const UvTriangleTree* next = node->lower && node->lower->ContainsPoint(u, v) ? node->lower : nullptr;
        if (node->upper && node->upper->ContainsPoint(u, v)) {
            if (next)
                waiting[waitingCount++] = node->upper;
            else
                next = node->upper;
        }
        if (!next) {
            // No cell below holds the point and nothing waits: no triangle was handed to that
            // region, so no leaf answers.
            if (waitingCount == 0) return nullptr;
            next = waiting[--waitingCount];
        }
        node = next;
    }
}

void UvTriangleStore::Clear() {
    nodes.clear();
    links.clear();
    leafTriangles.clear();
}

const UvTriangleTree* UvTriangleStore::Build(BakeMesh& mesh, int set) {
    // The corners go into the member meshCorners, whose room is kept from build to build.
    ReadUvCorners(mesh, set, &meshCorners);
    return Build(meshCorners);
}

const UvTriangleTree* UvTriangleStore::Build(const std::vector<D3DXVECTOR2>& uvCorners) {
    Clear();
    scratch.clear();
    // A trailing one or two corners are dropped by the division; each triangle is named by its
    // first corner's position, 0, 3, 6 and so on.
    const size_t triangleCount = uvCorners.size() / 3;
    for (size_t i = 0; i < triangleCount; ++i) scratch.push_back(static_cast<int>(3 * i));
    corners = uvCorners.data();
    // The root's own entries count towards kMaxEntries from the start.
    entries = static_cast<int64_t>(triangleCount);
    // The root needs a node and a links entry before BuildNode writes to index 0.
    nodes.emplace_back();
    links.emplace_back();
    // The root cell is the unit square, with u in x from 0 to 1 and v in z from 0 to 1; y is
    // unused.
    BuildNode(0, 0, triangleCount, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 1), 0);
    // The pointer is valid only while the caller's vector is, so it is dropped when the build
    // ends.
    corners = nullptr;
    // The arrays are complete: the links become pointers.
    for (size_t i = 0; i < nodes.size(); ++i) {
        UvTriangleTree& node = nodes[i];
        node.lower = links[i].lower >= 0 ? &nodes[static_cast<size_t>(links[i].lower)] : nullptr;
        node.upper = links[i].upper >= 0 ? &nodes[static_cast<size_t>(links[i].upper)] : nullptr;
        node.triangles = node.leaf ? leafTriangles.data() + links[i].firstTriangle : nullptr;
    }
    return Root();
}

void UvTriangleStore::MakeLeaf(int index, size_t begin, size_t end) {
    UvTriangleTree& node = nodes[static_cast<size_t>(index)];
    node.leaf = true;
    node.triangleCount = static_cast<int>(end - begin);
    // The start is kept as an offset because later leaves can reallocate leafTriangles; Build
    // turns it into a pointer.
    links[static_cast<size_t>(index)].firstTriangle = leafTriangles.size();
    leafTriangles.insert(leafTriangles.end(), scratch.begin() + static_cast<std::ptrdiff_t>(begin),
                         scratch.begin() + static_cast<std::ptrdiff_t>(end));
}

void UvTriangleStore::BuildNode(int index, size_t begin, size_t end, const D3DXVECTOR3& minimum,
                                const D3DXVECTOR3& maximum, int depth) {
    // Nodes are always reached by index, never through a held reference, since emplace_back in
    // deeper calls can move the array.
    nodes[static_cast<size_t>(index)].cellMin = minimum;
    nodes[static_cast<size_t>(index)].cellMax = maximum;
    const size_t count = end - begin;
    // A cell with fewer than 8 triangles (none included) or at depth 17 closes.
    if (count < static_cast<size_t>(UvTriangleTree::kLeafTriangles) || depth > UvTriangleTree::kMaxSplitDepth) {
        MakeLeaf(index, begin, end);
        return;
    }
    const float extentU = maximum.x - minimum.x;
    const float extentV = maximum.z - minimum.z;
    // The longer side is split, v on a tie: the unit square splits v at 0.5, and its 1 by 0.5
    // children then split u at 0.5.
    const bool axisU = extentU > extentV;
    const float split = axisU ? minimum.x + extentU * 0.5f : minimum.z + extentV * 0.5f;

    sides.resize(count);
    size_t lowerCount = 0;
    size_t upperCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const int side = UvTriangleTree::ClassifyUvTriangle(corners + scratch[begin + i], split, axisU);
        sides[i] = static_cast<uint8_t>(side);
        if (side != 1) ++lowerCount;
        // A triangle on both sides counts in both totals, so lowerCount + upperCount can exceed
        // count.
        if (side != 0) ++upperCount;
    }
    const int64_t added = static_cast<int64_t>(lowerCount + upperCount);
    // If the whole split would push the total past 4194304 entries, this cell keeps all its
    // triangles in one leaf instead, and the total stays unchanged.
    if (entries + added > UvTriangleTree::kMaxEntries) {
        MakeLeaf(index, begin, end);
        return;
    }
    entries += added;

    // The two lists go on top of the stack, lower then upper, in the order of this cell's list.
    const size_t lowerBegin = scratch.size();
    const size_t upperBegin = lowerBegin + lowerCount;
    scratch.resize(upperBegin + upperCount);
    size_t l = lowerBegin;
    size_t u = upperBegin;
    for (size_t i = 0; i < count; ++i) {
        const int t = scratch[begin + i];
        if (sides[i] != 1) scratch[l++] = t;
        if (sides[i] != 0) scratch[u++] = t;
    }

    int lowerNode = -1;
    int upperNode = -1;
    // A side that received no triangle gets no node, and its link stays -1.
    if (lowerCount > 0) {
        lowerNode = static_cast<int>(nodes.size());
        nodes.emplace_back();
        links.emplace_back();
    }
    if (upperCount > 0) {
        upperNode = static_cast<int>(nodes.size());
        nodes.emplace_back();
        links.emplace_back();
    }
    links[static_cast<size_t>(index)].lower = lowerNode;
    links[static_cast<size_t>(index)].upper = upperNode;
    if (lowerNode >= 0) {
        D3DXVECTOR3 lowerMax = maximum;
        (axisU ? lowerMax.x : lowerMax.z) = split;
        BuildNode(lowerNode, lowerBegin, upperBegin, minimum, lowerMax, depth + 1);
        // Restores the size this cell set, so the upper list at [upperBegin, upperBegin +
        // upperCount) is kept and the upper child's lists go above it.
        scratch.resize(upperBegin + upperCount);
    }
    if (upperNode >= 0) {
        D3DXVECTOR3 upperMin = minimum;
        (axisU ? upperMin.x : upperMin.z) = split;
        BuildNode(upperNode, upperBegin, upperBegin + upperCount, upperMin, maximum, depth + 1);
    }
    // Pops both lists, leaving the stack as the parent left it.
    scratch.resize(lowerBegin);
}

}  // namespace lightmap

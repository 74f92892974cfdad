#include "uv_triangle_tree.h"

#include <utility>

namespace lightmap {

std::unique_ptr<UvTriangleTree> UvTriangleTree::Build(BakeMesh& mesh, int set) {
    std::vector<int> all;
    // Whole triangles only: a trailing one or two indices name no triangle.
    for (int t = 0; t + 2 < mesh.IndexCount(); t += 3) all.push_back(t);
    auto root = std::make_unique<UvTriangleTree>();
    BuildBudget budget;
    budget.entries = static_cast<int64_t>(all.size());
    root->BuildUvNode(mesh, set, std::move(all), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 1), 0, budget);
    return root;
}

int UvTriangleTree::ClassifyUvTriangle(BakeMesh& mesh, int set, int t, float split, bool axisU) {
    const int s = set != 0 ? 1 : 0;
    bool above = false;
    bool below = false;
    for (int k = 0; k < 3; ++k) {
        D3DXVECTOR2 uv = mesh.TextureCoord(s, mesh.Index(static_cast<unsigned long>(t + k)));
        double c = axisU ? uv.x : uv.y;
        if (split - kSplitTolerance < c && c < split + kSplitTolerance) return 2;
        if (c >= split)
            above = true;
        else
            below = true;
    }
    if (above && below) return 2;
    return above ? 1 : 0;
}

void UvTriangleTree::BuildUvNode(BakeMesh& mesh, int set, std::vector<int> list, const D3DXVECTOR3& minimum,
                                 const D3DXVECTOR3& maximum, int depth, BuildBudget& budget) {
    cellMin = minimum;
    cellMax = maximum;
    if (static_cast<int>(list.size()) < kLeafTriangles || depth > kMaxSplitDepth) {
        SetLeafTriangles(std::move(list));
        return;
    }
    const float extentU = maximum.x - minimum.x;
    const float extentV = maximum.z - minimum.z;
    const bool axisU = extentU > extentV;
    const float split = axisU ? minimum.x + extentU * 0.5f : minimum.z + extentV * 0.5f;

    std::vector<int> lowerList;
    std::vector<int> upperList;
    for (int t : list) {
        int side = ClassifyUvTriangle(mesh, set, t, split, axisU);
        if (side != 1) lowerList.push_back(t);
        if (side != 0) upperList.push_back(t);
    }
    const int64_t added = static_cast<int64_t>(lowerList.size() + upperList.size());
    if (budget.entries + added > kMaxEntries) {
        SetLeafTriangles(std::move(list));
        return;
    }
    budget.entries += added;
    list.clear();
    list.shrink_to_fit();

    if (!lowerList.empty()) lower = std::make_unique<UvTriangleTree>();
    if (!upperList.empty()) upper = std::make_unique<UvTriangleTree>();
    if (lower) {
        D3DXVECTOR3 lowerMax = maximum;
        (axisU ? lowerMax.x : lowerMax.z) = split;
        lower->BuildUvNode(mesh, set, std::move(lowerList), minimum, lowerMax, depth + 1, budget);
    }
    if (upper) {
        D3DXVECTOR3 upperMin = minimum;
        (axisU ? upperMin.x : upperMin.z) = split;
        upper->BuildUvNode(mesh, set, std::move(upperList), upperMin, maximum, depth + 1, budget);
    }
}

void UvTriangleTree::SetLeafTriangles(std::vector<int> list) {
    leaf = true;
    triangles = std::move(list);
}

const UvTriangleTree* UvTriangleTree::FindLeaf(float u, float v) const {
    if (!ContainsPoint(u, v)) return nullptr;
    if (leaf) return this;
    if (lower) {
        if (const UvTriangleTree* found = lower->FindLeaf(u, v)) return found;
    }
    return upper ? upper->FindLeaf(u, v) : nullptr;
}

int UvTriangleTree::GetTriangleCount() const { return static_cast<int>(triangles.size()); }

int UvTriangleTree::GetTriangle(int i) const {
    return i >= 0 && i < static_cast<int>(triangles.size()) ? triangles[static_cast<size_t>(i)] : -1;
}

bool UvTriangleTree::ContainsPoint(float u, float v) const {
    return cellMin.x <= u && u <= cellMax.x && cellMin.z <= v && v <= cellMax.z;
}

}  // namespace lightmap

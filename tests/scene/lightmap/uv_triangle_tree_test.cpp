// The texture-space triangle tree against hand-made triangles.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_scene.h"
#include "uv_triangle_tree.h"

using lightmap::UvTriangleStore;
using lightmap::UvTriangleTree;
using lightmap_test::FakeMesh;

namespace {

// n small triangles in a row along u at the given v, each 0.05 wide, 0.12 apart (the fifth from
// u = 0.51 on).
FakeMesh RowOfTriangles(int n, float v) {
    FakeMesh mesh;
    for (int i = 0; i < n; ++i) {
        float u = 0.03f + 0.12f * static_cast<float>(i);
        mesh.AddUvTriangle({u, v}, {u + 0.05f, v}, {u, v + 0.05f});
    }
    return mesh;
}

std::set<int> LeafTriangles(const UvTriangleTree* leaf) {
    std::set<int> out;
    for (int i = 0; leaf && i < leaf->GetTriangleCount(); ++i) out.insert(leaf->GetTriangle(i));
    return out;
}

// Every triangle in the subtree.
std::set<int> AllTriangles(const UvTriangleTree* node) {
    std::set<int> out = LeafTriangles(node);
    if (node && node->LowerChild()) out.merge(AllTriangles(node->LowerChild()));
    if (node && node->UpperChild()) out.merge(AllTriangles(node->UpperChild()));
    return out;
}

// The tree as its plain recursive definition: each cell's list copied into the children of the
// sides that received triangles, lower first.
struct ModelCell {
    D3DXVECTOR3 minimum, maximum;
    bool leaf = false;
    std::vector<int> triangles;
    std::unique_ptr<ModelCell> lower, upper;
};

void BuildModel(ModelCell& cell, const std::vector<D3DXVECTOR2>& corners, std::vector<int> list, D3DXVECTOR3 minimum,
                D3DXVECTOR3 maximum, int depth) {
    cell.minimum = minimum;
    cell.maximum = maximum;
    if (list.size() < 8 || depth > 16) {
        cell.leaf = true;
        cell.triangles = list;
        return;
    }
    const bool axisU = maximum.x - minimum.x > maximum.z - minimum.z;
    const float split = axisU ? minimum.x + (maximum.x - minimum.x) * 0.5f : minimum.z + (maximum.z - minimum.z) * 0.5f;
    std::vector<int> lowerList, upperList;
    for (int t : list) {
        const int side = UvTriangleTree::ClassifyUvTriangle(&corners[static_cast<size_t>(t)], split, axisU);
        if (side != 1) lowerList.push_back(t);
        if (side != 0) upperList.push_back(t);
    }
    D3DXVECTOR3 lowerMax = maximum, upperMin = minimum;
    (axisU ? lowerMax.x : lowerMax.z) = split;
    (axisU ? upperMin.x : upperMin.z) = split;
    if (!lowerList.empty()) {
        cell.lower = std::make_unique<ModelCell>();
        BuildModel(*cell.lower, corners, lowerList, minimum, lowerMax, depth + 1);
    }
    if (!upperList.empty()) {
        cell.upper = std::make_unique<ModelCell>();
        BuildModel(*cell.upper, corners, upperList, upperMin, maximum, depth + 1);
    }
}

const ModelCell* ModelFindLeaf(const ModelCell* cell, float u, float v) {
    if (!cell || u < cell->minimum.x || u > cell->maximum.x || v < cell->minimum.z || v > cell->maximum.z) return nullptr;
    if (cell->leaf) return cell;
    if (const ModelCell* found = ModelFindLeaf(cell->lower.get(), u, v)) return found;
    return ModelFindLeaf(cell->upper.get(), u, v);
}

// Counts the cells compared; fails at the first difference.
void ExpectSameTree(const ModelCell* model, const UvTriangleTree* node, const std::string& path, int* cells) {
    ASSERT_EQ(model != nullptr, node != nullptr) << path;
    if (!model) return;
    ++*cells;
    ASSERT_EQ(model->leaf, node->IsLeaf()) << path;
    ASSERT_EQ(model->minimum, node->CellMinimum()) << path;
    ASSERT_EQ(model->maximum, node->CellMaximum()) << path;
    std::vector<int> listed;
    for (int i = 0; i < node->GetTriangleCount(); ++i) listed.push_back(node->GetTriangle(i));
    ASSERT_EQ(model->triangles, listed) << path << ": the leaf's triangles in their order";
    ExpectSameTree(model->lower.get(), node->LowerChild(), path + "L", cells);
    ExpectSameTree(model->upper.get(), node->UpperChild(), path + "U", cells);
}

}  // namespace

TEST(UvTriangleTree, BuiltInOneStoreAsItsRecursiveDefinitionBuildAfterBuild) {
    // A ground grid whose lines fall on the splits (the deepest tree), scattered triangles of many
    // sizes, then the grid again in the same store: each tree cell for cell as the definition.
    FakeMesh scattered;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 300; ++i) {
        const D3DXVECTOR2 a(next() * 1.2f - 0.1f, next() * 1.2f - 0.1f);
        const float size = next() * next() * 0.5f;
        scattered.AddUvTriangle(a, a + D3DXVECTOR2(size, next() * size), a + D3DXVECTOR2(next() * size, size));
    }
    FakeMesh ground = lightmap_test::Grid(8, 4.0f);
    UvTriangleStore store;
    for (FakeMesh* mesh : {&ground, &scattered, &ground}) {
        std::vector<D3DXVECTOR2> corners;
        lightmap::ReadUvCorners(*mesh, 0, &corners);
        std::vector<int> all;
        for (int t = 0; t + 2 < mesh->IndexCount(); t += 3) all.push_back(t);
        ModelCell model;
        BuildModel(model, corners, all, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 1), 0);
        const UvTriangleTree* tree = store.Build(*mesh, 0);
        int cells = 0;
        ExpectSameTree(&model, tree, "root ", &cells);
        EXPECT_EQ(static_cast<size_t>(cells), store.NodeCount()) << "no cell beyond the tree's";
        // Point queries, on split lines and the square's edges too, find the leaf the definition finds.
        for (int i = -1; i <= 65; ++i)
            for (int j = -1; j <= 65; ++j) {
                const float u = static_cast<float>(i) / 64.0f, v = static_cast<float>(j) / 64.0f + 0.001f * (i % 3);
                const ModelCell* want = ModelFindLeaf(&model, u, v);
                const UvTriangleTree* got = tree->FindLeaf(u, v);
                ASSERT_EQ(want != nullptr, got != nullptr) << u << ", " << v;
                if (!want) continue;
                ASSERT_EQ(want->minimum, got->CellMinimum()) << u << ", " << v;
                ASSERT_EQ(want->maximum, got->CellMaximum()) << u << ", " << v;
            }
    }
}

TEST(UvTriangleTree, SevenTrianglesMakeOneRootLeaf) {
    FakeMesh mesh = RowOfTriangles(7, 0.1f);
    UvTriangleStore treeStore;
    const UvTriangleTree* tree = treeStore.Build(mesh, 0);
    EXPECT_TRUE(tree->IsLeaf());
    EXPECT_EQ(LeafTriangles(tree), (std::set<int>{0, 3, 6, 9, 12, 15, 18}));
    EXPECT_EQ(tree->GetTriangle(7), -1);
    EXPECT_EQ(tree->GetTriangle(-1), -1);
}

TEST(UvTriangleTree, SquareCellSplitsOnVThenTheLongerSide) {
    // Eight triangles low in v: the root (square) splits v at 0.5, everything goes below; the
    // lower cell (1 wide, 0.5 high) then splits u at 0.5, four triangles on each side.
    FakeMesh mesh = RowOfTriangles(8, 0.1f);
    UvTriangleStore treeStore;
    const UvTriangleTree* tree = treeStore.Build(mesh, 0);
    ASSERT_FALSE(tree->IsLeaf());
    ASSERT_NE(tree->LowerChild(), nullptr);
    EXPECT_EQ(tree->UpperChild(), nullptr) << "a side that received no triangle has no child";
    const UvTriangleTree* lower = tree->LowerChild();
    EXPECT_FLOAT_EQ(lower->CellMaximum().z, 0.5f);
    EXPECT_FLOAT_EQ(lower->CellMaximum().x, 1.0f);
    ASSERT_NE(lower->LowerChild(), nullptr);
    EXPECT_FLOAT_EQ(lower->LowerChild()->CellMaximum().x, 0.5f);
    EXPECT_FLOAT_EQ(lower->LowerChild()->CellMaximum().z, 0.5f);
    EXPECT_TRUE(lower->LowerChild()->IsLeaf());
    EXPECT_EQ(LeafTriangles(lower->LowerChild()), (std::set<int>{0, 3, 6, 9}));
    EXPECT_EQ(LeafTriangles(lower->UpperChild()), (std::set<int>{12, 15, 18, 21}));
}

TEST(UvTriangleTree, CornersOnOrNearASplitPutTheTriangleOnBothSides) {
    struct Case {
        float cornerV;
        bool inLower;
    } cases[] = {{0.5f, true}, {0.50009f, true}, {0.5002f, false}};
    for (const Case& c : cases) {
        FakeMesh mesh = RowOfTriangles(7, 0.1f);
        // Triangle 21 lies above the first split (v = 0.5) but for one corner at or near it.
        mesh.AddUvTriangle({0.8f, 0.7f}, {0.9f, 0.7f}, {0.85f, c.cornerV});
        UvTriangleStore treeStore;
        const UvTriangleTree* tree = treeStore.Build(mesh, 0);
        ASSERT_FALSE(tree->IsLeaf());
        ASSERT_NE(tree->UpperChild(), nullptr);
        EXPECT_EQ(AllTriangles(tree->UpperChild()).count(21), 1u);
        EXPECT_EQ(AllTriangles(tree->LowerChild()).count(21) == 1, c.inLower) << "corner at v = " << c.cornerV;
    }
}

TEST(UvTriangleTree, PointQueries) {
    // Two triangles in each quadrant, eight in all: the root splits v, each half is a leaf.
    FakeMesh mesh;
    for (float u : {0.1f, 0.6f})
        for (float v : {0.1f, 0.6f}) {
            mesh.AddUvTriangle({u, v}, {u + 0.2f, v}, {u, v + 0.2f});
            mesh.AddUvTriangle({u + 0.2f, v}, {u + 0.2f, v + 0.2f}, {u, v + 0.2f});
        }
    UvTriangleStore treeStore;
    const UvTriangleTree* tree = treeStore.Build(mesh, 0);
    ASSERT_FALSE(tree->IsLeaf());
    // A point on the split line lies in both children's cells: the lower one answers.
    const UvTriangleTree* onSplit = tree->FindLeaf(0.15f, 0.5f);
    ASSERT_NE(onSplit, nullptr);
    EXPECT_FLOAT_EQ(onSplit->CellMaximum().z, 0.5f);
    // Bounds are inclusive; outside the unit square there is no leaf.
    EXPECT_NE(tree->FindLeaf(0.0f, 0.0f), nullptr);
    EXPECT_NE(tree->FindLeaf(1.0f, 1.0f), nullptr);
    EXPECT_EQ(tree->FindLeaf(-0.01f, 0.5f), nullptr);
    EXPECT_EQ(tree->FindLeaf(0.5f, 1.01f), nullptr);
    // Each half holds the triangles of its two quadrants (corners at 0.3 and 0.6 stay clear of
    // the split at 0.5).
    EXPECT_EQ(LeafTriangles(tree->FindLeaf(0.7f, 0.7f)), (std::set<int>{6, 9, 18, 21}));
    EXPECT_EQ(LeafTriangles(tree->FindLeaf(0.15f, 0.15f)), (std::set<int>{0, 3, 12, 15}));
}

TEST(UvTriangleTree, TrianglesOutsideTheSquareAndPartialTrianglesAndTheOtherSet) {
    FakeMesh mesh;
    mesh.AddUvTriangle({1.5f, 1.5f}, {2.0f, 1.5f}, {1.5f, 2.0f});  // wholly outside: still listed
    mesh.indices.push_back(0);  // a trailing index names no triangle
    UvTriangleStore treeStore;
    const UvTriangleTree* tree = treeStore.Build(mesh, 0);
    EXPECT_EQ(LeafTriangles(tree), (std::set<int>{0}));

    // Set 1 (and any set other than 0) classifies by the second coordinates.
    FakeMesh shifted = RowOfTriangles(8, 0.1f);
    shifted.set1Offset = D3DXVECTOR2(0.0f, 0.6f);
    UvTriangleStore byOtherSetStore;
    const UvTriangleTree* byOtherSet = byOtherSetStore.Build(shifted, 2);
    ASSERT_FALSE(byOtherSet->IsLeaf());
    EXPECT_EQ(byOtherSet->LowerChild(), nullptr);
    EXPECT_NE(byOtherSet->UpperChild(), nullptr);
}

TEST(UvTriangleTree, ManyOverlappingLargeTrianglesStayBounded) {
    // Triangles that each cover the whole square go to both sides of every split; without a bound
    // the tree would copy all of them into 2^17 leaves.
    FakeMesh mesh;
    for (int i = 0; i < 2000; ++i) mesh.AddUvTriangle({-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f});
    UvTriangleStore treeStore;
    const UvTriangleTree* tree = treeStore.Build(mesh, 0);
    const UvTriangleTree* leaf = tree->FindLeaf(0.3f, 0.7f);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetTriangleCount(), 2000) << "a leaf still holds every triangle covering its cell";
}

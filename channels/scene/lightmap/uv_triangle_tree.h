#pragma once
// UvTriangleTree: the triangles of one mesh indexed in texture space, for the baker's question
// "which triangles may cover the point (u, v)?". An axis-aligned binary tree over the unit
// square: each cell splits at the middle of its longer side (v on a tie) until it holds fewer
// than 8 triangles or lies at depth 17. A cell is the region the splits hand down, not the bounds
// of its triangles; a triangle with a corner within 0.0001 of a split, or corners on both sides,
// goes to both children. A point query descends one path to a leaf; the caller tests the leaf's
// triangles exactly.
//
// A triangle is named by its first index position t (0, 3, 6, ...). Cells hold u in x and v in z.
//
// Building is bounded: once the tree holds kMaxEntries triangle entries in all, the cells still
// to split become leaves with all their triangles, so a mesh of many large overlapping triangles
// cannot make the tree grow without end. Queries stay exact; only their leaves grow.
#include <cstdint>
#include <memory>
#include <vector>

#include "bake_scene.h"

namespace lightmap {

class UvTriangleTree {
public:
    static constexpr int kLeafTriangles = 8;   // a cell with fewer is a leaf
    static constexpr int kMaxSplitDepth = 16;  // cells deeper than this are leaves
    static constexpr double kSplitTolerance = 0.0001;
    static constexpr int64_t kMaxEntries = int64_t(1) << 22;

    UvTriangleTree() = default;
    virtual ~UvTriangleTree() = default;
    UvTriangleTree(const UvTriangleTree&) = delete;
    UvTriangleTree& operator=(const UvTriangleTree&) = delete;

    // The tree of the mesh's triangles (t = 0, 3, ... below IndexCount) for a texture-coordinate
    // set (any set other than 0 reads set 1), over the unit square.
    static std::unique_ptr<UvTriangleTree> Build(BakeMesh& mesh, int set);

    // The leaf whose cell holds the point, the lower child answering first; null outside the tree.
    virtual const UvTriangleTree* FindLeaf(float u, float v) const;
    virtual int GetTriangleCount() const;
    // The i-th triangle position of a leaf; -1 out of range.
    virtual int GetTriangle(int i) const;
    // Bounds inclusive.
    virtual bool ContainsPoint(float u, float v) const;

    bool IsLeaf() const { return leaf; }
    const UvTriangleTree* LowerChild() const { return lower.get(); }
    const UvTriangleTree* UpperChild() const { return upper.get(); }
    D3DXVECTOR3 CellMinimum() const { return cellMin; }
    D3DXVECTOR3 CellMaximum() const { return cellMax; }

    // Which side of a split a triangle lies on: 0 lower, 1 upper, 2 both. axisU splits along u.
    static int ClassifyUvTriangle(BakeMesh& mesh, int set, int t, float split, bool axisU);

private:
    struct BuildBudget {
        int64_t entries = 0;
    };

    void BuildUvNode(BakeMesh& mesh, int set, std::vector<int> triangles, const D3DXVECTOR3& minimum,
                     const D3DXVECTOR3& maximum, int depth, BuildBudget& budget);
    void SetLeafTriangles(std::vector<int> list);

    D3DXVECTOR3 cellMin;
    D3DXVECTOR3 cellMax;
    bool leaf = false;
    std::vector<int> triangles;
    std::unique_ptr<UvTriangleTree> lower;
    std::unique_ptr<UvTriangleTree> upper;
};

}  // namespace lightmap

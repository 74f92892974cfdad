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
//
// The nodes of a tree and the triangle lists of its leaves live in the flat arrays of one
// UvTriangleStore, which keeps their room from build to build: building allocates nothing per
// node or per list, and a node stays valid until the store builds again or is destroyed.
#include <cstdint>
#include <vector>

#include "bake_scene.h"

namespace lightmap {

// The texture coordinates of a mesh's whole triangles, in index order: entry t + k is corner k
// of triangle t, read with the set's coordinates (any set other than 0 reads set 1) of the
// vertex at index position t + k. A trailing one or two indices name no triangle.
void ReadUvCorners(BakeMesh& mesh, int set, std::vector<D3DXVECTOR2>* corners);

// One cell of a tree.
class UvTriangleTree {
public:
    static constexpr int kLeafTriangles = 8;   // a cell with fewer is a leaf
    static constexpr int kMaxSplitDepth = 16;  // cells deeper than this are leaves
    static constexpr double kSplitTolerance = 0.0001;
    static constexpr int64_t kMaxEntries = int64_t(1) << 22;

    // The leaf whose cell holds the point, the lower child answering first; null outside the tree.
    const UvTriangleTree* FindLeaf(float u, float v) const;
    int GetTriangleCount() const { return triangleCount; }
    // The i-th triangle position of a leaf; -1 out of range.
    int GetTriangle(int i) const { return i >= 0 && i < triangleCount ? triangles[i] : -1; }
    // The triangle positions of a leaf, GetTriangleCount of them.
    const int* Triangles() const { return triangles; }
    // Bounds inclusive.
    bool ContainsPoint(float u, float v) const {
        return cellMin.x <= u && u <= cellMax.x && cellMin.z <= v && v <= cellMax.z;
    }

    bool IsLeaf() const { return leaf; }
    const UvTriangleTree* LowerChild() const { return lower; }
    const UvTriangleTree* UpperChild() const { return upper; }
    D3DXVECTOR3 CellMinimum() const { return cellMin; }
    D3DXVECTOR3 CellMaximum() const { return cellMax; }

    // Which side of a split a triangle with these corners lies on: 0 lower, 1 upper, 2 both.
    // axisU splits along u.
    static int ClassifyUvTriangle(const D3DXVECTOR2 corner[3], float split, bool axisU);

private:
    friend class UvTriangleStore;

    D3DXVECTOR3 cellMin;
    D3DXVECTOR3 cellMax;
    bool leaf = false;
    int triangleCount = 0;
    const int* triangles = nullptr;
    const UvTriangleTree* lower = nullptr;  // null when that side received no triangle
    const UvTriangleTree* upper = nullptr;
};

// The room of one tree at a time.
class UvTriangleStore {
public:
    UvTriangleStore() = default;
    UvTriangleStore(const UvTriangleStore&) = delete;
    UvTriangleStore& operator=(const UvTriangleStore&) = delete;

    // The tree of the mesh's triangles for a texture-coordinate set, over the unit square,
    // replacing the one built before; its root.
    const UvTriangleTree* Build(BakeMesh& mesh, int set);
    // The same from corners read with ReadUvCorners (one triangle per three entries).
    const UvTriangleTree* Build(const std::vector<D3DXVECTOR2>& corners);
    // The root of the last tree built; null before the first build and after Clear.
    const UvTriangleTree* Root() const { return nodes.empty() ? nullptr : nodes.data(); }
    void Clear();
    size_t NodeCount() const { return nodes.size(); }

private:
    struct Links {
        int lower = -1;
        int upper = -1;
        size_t firstTriangle = 0;  // in leafTriangles
    };

    // Splits or closes node `index`, whose triangles are scratch[begin, end).
    void BuildNode(int index, size_t begin, size_t end, const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum,
                   int depth);
    void MakeLeaf(int index, size_t begin, size_t end);

    const D3DXVECTOR2* corners = nullptr;  // during a build
    int64_t entries = 0;                   // during a build: triangle entries handed to cells
    std::vector<UvTriangleTree> nodes;
    std::vector<Links> links;
    std::vector<int> leafTriangles;
    std::vector<int> scratch;  // the lists of the cells being split, as a stack
    std::vector<uint8_t> sides;
    std::vector<D3DXVECTOR2> meshCorners;
};

}  // namespace lightmap

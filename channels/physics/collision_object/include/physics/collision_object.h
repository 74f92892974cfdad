#pragma once
// Kro_DX8_CollisionObject ("DX8 CollisionObject", type 90A61238-C3B4-8D6A-A0A4-A250FD9D8BC5):
// the triangles of one linked 3D object (link 0, "Objects") in the object's own space, indexed
// by an axis-aligned binary space-partition tree, answering segment, sphere and box queries.
// The tree is built by the first query that finds none and kept until Release or BuildBSPTree.
//
// The ODE Body's mesh collision and the collision box check call it by slot through this header
// (link physics_interface, never the library). Virtual operations: the twelve of Vek_Channel,
// then Release ... planeBoxOverlap in the order below. Keep the order; append only.
//
// Segment and sphere queries take world-space arguments (carried by the object matrix); the box
// query takes an object-space box (callers get there with GetObjectWorld).
//
// File record: the channel base record, then "COTD" (int32 tree depth, 1..16) and "COLC" (int32
// leaf polygon count, at least 1).
#include <cstdint>
#include <vector>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"
#include "physics/physics_types.h"

// One gathered triangle, in the object's space.
struct PolygonInfoItem {
    D3DXVECTOR3 vertex[3];
    uint16_t firstIndex = 0;  // low 16 bits of the position of its first index in the index list
    D3DXVECTOR3 edge1;        // vertex 1 - vertex 0
    D3DXVECTOR3 edge2;        // vertex 2 - vertex 0
    D3DXVECTOR3 normal;       // edge1 x edge2, normalised
    int32_t listIndex = -1;   // its index in the collision object's polygon list
};

// A node of the tree. Its box is the cell handed down by the splits (not the bounds of its
// triangles); a triangle that straddles a split sits in both children. Deleting a node deletes
// its array and both children.
// A triangle as the box query copies it out: its corners in the object's space and its index in
// the polygon list.
struct CollisionTriangle {
    D3DXVECTOR3 vertex[3];
    int32_t listIndex;
};

class BSPTree {
public:
    BSPTree() = default;
    virtual ~BSPTree() {
        delete[] polygons;
        delete lower;
        delete upper;
    }
    BSPTree(const BSPTree&) = delete;
    BSPTree& operator=(const BSPTree&) = delete;

    D3DXVECTOR3 boxMin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 boxMax{0.0f, 0.0f, 0.0f};
    bool leaf = false;
    int32_t* polygons = nullptr;  // list indices of a leaf's triangles
    int32_t polygonCount = 0;
    BSPTree* lower = nullptr;  // null when the lower side received no triangle
    BSPTree* upper = nullptr;
};

class KRO_PHYSICS_API Kro_DX8_CollisionObject : public Vek_Channel {
public:
    static constexpr int kDefaultTreeDepth = 8;
    static constexpr int kMaxTreeDepth = 16;
    static constexpr int kDefaultLeafPolygonCount = 8;

    Kro_DX8_CollisionObject();
    ~Kro_DX8_CollisionObject() override;

    // Does nothing: the channel works only when asked.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;

    // Slot 12 on.
    // Deletes the tree and the triangles.
    virtual void Release();
    // Gathers the triangles anew and builds the tree; false when there is nothing to build from.
    virtual bool BuildBSPTree();
    // Appends the linked object's triangles and widens the bounds over them; false without an object.
    virtual bool BuildPolygonList(D3DXVECTOR3* boundsMin, D3DXVECTOR3* boundsMax);
    // Object-space segment below a node; `best` must be -1 at the first call and receives the hit.
    virtual float GetRayCollisionWithNode(D3DXVECTOR3* origin, D3DXVECTOR3* direction, float length, BSPTree* node,
                                          float& best, D3DXVECTOR3* hitPoint, D3DXVECTOR3* hitNormal, bool nearest);
    // World-space segment from origin to origin + direction: the distance to the hit, -1 for no
    // hit, 0 without object or tree.
    virtual float GetRayCollision(D3DXVECTOR3 origin, D3DXVECTOR3 direction, D3DXVECTOR3* hitPoint,
                                  D3DXVECTOR3* hitNormal, bool nearest);
    virtual bool LinePieceAABB(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax, D3DXVECTOR3* origin, D3DXVECTOR3* direction,
                               float length);
    // Whether a world-space sphere touches a triangle.
    virtual bool GetIfSphereCollision(D3DXVECTOR3 center, float radius);
    virtual bool GetIfSphereCollisionWithNode(D3DXVECTOR3* center, float radius, float radiusSquared, BSPTree* node);
    // Replaces the box by the bounds of its corners carried by the matrix.
    virtual void GetTransformedMinMaxBox(D3DXMATRIX* matrix, D3DXVECTOR3& boxMin, D3DXVECTOR3& boxMax);
    virtual bool GetIfSphereCollisionWithNodeWithMatrix(D3DXVECTOR3* center, float radius, float radiusSquared,
                                                        BSPTree* node, D3DXMATRIX* matrix);
    virtual float SqrDistancePointPoly(D3DXVECTOR3 point, PolygonInfoItem* polygon);
    virtual float Square(float x);
    virtual void SetTreeDepth(int depth);
    virtual int GetTreeDepth();
    virtual void SetTreePolyLeafCount(int count);
    virtual int GetTreePolyLeafCount();
    virtual int GetCreationTime();
    virtual int GetTreeMemorySize();
    virtual int GetTreeNodeCount();
    virtual bool GetIfValidTree();
    virtual int GetAvarageLeafPolyCount();
    // The linked object's world matrix, or the identity.
    virtual D3DXMATRIX GetObjectWorld();
    // Appends (as pointer-sized values) the list index of every triangle overlapping the
    // object-space box, each once per call.
    virtual void AddBoxCollisionPolygonsToList(Vek_List* list, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax);
    virtual void AddBoxCollisionPolygonsToListFromNode(Vek_List* list, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax,
                                                       BSPTree* node);
    // Null for an index out of range; valid until the next Release or build.
    virtual PolygonInfoItem* GetPolygonInfoItem(unsigned long index);
    virtual D3DXVECTOR3 GetMinBoxFirstNode();
    virtual D3DXVECTOR3 GetMaxBoxFirstNode();
    // 1 when the triangle overlaps the box, else 0.
    virtual int triBoxOverlap(float boxCenter[3], float boxHalfSize[3], float triangle[3][3]);
    // 1 when the plane normal . x + d = 0 meets the box of half size maxBox at the origin, else 0.
    virtual int planeBoxOverlap(float normal[3], float d, float maxBox[3]);
    // What AddBoxCollisionPolygonsToList appends for the box [boxMin, boxMax], in its order, but
    // for triangles whose bounds lie apart from the object-space box [nearMin, nearMax]: those
    // may be left out (for a caller that only wants the triangles near a point, and takes them in
    // the order of the whole box's query).
    virtual void AddBoxCollisionPolygonsNearToList(Vek_List* list, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax,
                                                   D3DXVECTOR3* nearMin, D3DXVECTOR3* nearMax);
    // The triangles AddBoxCollisionPolygonsNearToList lists for the same boxes (with a null near
    // box, those AddBoxCollisionPolygonsToList lists), in its order, each with its corners as
    // GetPolygonInfoItem holds them: the first `capacity` are written to `out`. Returns how many
    // there are; when that is above `capacity`, ask again with room for them all.
    virtual int GetBoxCollisionTriangles(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax, D3DXVECTOR3* nearMin,
                                         D3DXVECTOR3* nearMax, CollisionTriangle* out, int capacity);
    // The triangles near the object-space point `center`, in the order GetBoxCollisionTriangles
    // lists those of the box [boxMin, boxMax] (with no near box): every triangle that list holds
    // and that comes within `reach` of the point (as single precision measures it: callers leave a
    // margin) is listed, in that list's order, with its corners as GetPolygonInfoItem holds them.
    // Other triangles whose bounds come within `reach` of the point may be listed too, anywhere
    // among them; none whose bounds lie farther. Writes and counts as GetBoxCollisionTriangles
    // does. The tree is walked only where it meets the point's reach; a derived class answers
    // through GetBoxCollisionTriangles with the box of half size `reach` around the point as the
    // near box, its triangles whose bounds lie farther left out.
    virtual int GetSphereCollisionTriangles(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax, D3DXVECTOR3* center,
                                            float reach, CollisionTriangle* out, int capacity);

protected:
    // Appends one triangle to the polygon list (edges, normal and list index computed) and widens
    // the bounds; `first` sets them to vertex 2 before widening. False when the list is full.
    bool AddPolygon(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2, uint32_t firstIndex,
                    D3DXVECTOR3* boundsMin, D3DXVECTOR3* boundsMax, bool first);

    // The box query's stamp: raised by each query, it marks the triangles that query has listed.
    // It comes round from 2^32 - 1 to 1, all stamps cleared (0 marks none).
    uint32_t queryStamp = 0;

private:
    struct BuildFigures {
        int nodeCount = 0;
        int memory = 0;
        int leafEntries = 0;
    };
    void BuildNode(BSPTree* node, Vek_List* polygonsIn, D3DXVECTOR3 cellMin, D3DXVECTOR3 cellMax, int depth,
                   BuildFigures& figures);
    bool EnsureTree();
    // Whether the current box query reports the triangle at that list index for the first time;
    // stamps it.
    bool StampFirst(int index);
    // Keeps the bounds of a record just added to the polygon list; false when they cannot be kept.
    bool AddBounds(const PolygonInfoItem& polygon);
    // Lays the tree out flat (see flatNodes); leaves it empty when it cannot be made.
    void BuildFlatTree();
    bool AppendFlatNode(const BSPTree* node);
    // Empties the flat tree and what is kept beside it.
    void ClearFlatTree();
    // Fills slotStart and triangleSlots from the flat tree's groups.
    void BuildTriangleSlots();
    // A new stamp for a box query; false without a tree.
    bool BeginBoxQuery();
    // The box query from the root on the flat tree: the same triangles in the same order as the
    // walk of the tree's nodes; with `near`, without those whose corners are finite and whose
    // bounds lie apart from [nearMin, nearMax].
    void ListFromFlatTree(Vek_List* list, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax,
                          const D3DXVECTOR3* nearMin = nullptr, const D3DXVECTOR3* nearMax = nullptr);
    // That walk, handing each triangle it lists to `take` (its group, its column, its list index).
    template <class Take>
    void WalkFlatTree(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax, const D3DXVECTOR3* nearMin,
                      const D3DXVECTOR3* nearMax, Take take);

    // The axis-aligned bounds of a triangle, kept beside its record for the box query.
    struct TriangleBounds {
        float low[3];
        float high[3];
    };
    // A node of the flat tree: its cell, where the nodes below it end, and a leaf's triangles.
    struct FlatNode {
        float low[3];
        float high[3];
        int32_t next = 0;   // the index after this node and every node below it
        int32_t first = 0;  // its first group in leafGroups
        int32_t count = 0;  // its triangles
    };
    // Four triangles of a leaf side by side, as the box query reads them: the corners copied from
    // their records, coordinate by coordinate (corner k, axis a in row 3k + a, one triangle per
    // column). Columns past a leaf's last triangle repeat it with list index -1.
    struct alignas(16) TriangleGroup {
        float corner[9][4];
        int32_t listIndex[4];
    };

    // Writes the triangle in a group's column, with its list index, as the queries hand it out.
    static void CopyOut(const TriangleGroup& group, int column, int32_t index, CollisionTriangle& out) {
        for (int k = 0; k < 3; ++k)
            out.vertex[k] = D3DXVECTOR3(group.corner[3 * k][column], group.corner[3 * k + 1][column],
                                        group.corner[3 * k + 2][column]);
        out.listIndex = index;
    }
    // The first slot of the triangle at list index `index` (found at slot `found`) in a leaf whose
    // cell meets the box [low, high]: the place the box query lists it; -1 when there is none.
    int32_t FirstSlotMeeting(int32_t index, int32_t found, const float low[3], const float high[3]) const;
    // GetSphereCollisionTriangles through GetBoxCollisionTriangles.
    int ListNearFromBoxQuery(D3DXVECTOR3 boxMin, D3DXVECTOR3 boxMax, D3DXVECTOR3 nearMin, D3DXVECTOR3 nearMax,
                             const D3DXVECTOR3& center, float reach, CollisionTriangle* out, int capacity);
    // GetSphereCollisionTriangles on the flat tree, the reach's box [nearMin, nearMax] worked out.
    int ListNear(const D3DXVECTOR3& nearMin, const D3DXVECTOR3& nearMax, const D3DXVECTOR3& boxMin,
                 const D3DXVECTOR3& boxMax, const D3DXVECTOR3& center, float reach, CollisionTriangle* out,
                 int capacity);

    BSPTree* root = nullptr;
    Vek_List polygons;  // of PolygonInfoItem*, owned
    std::vector<TriangleBounds> bounds;  // by polygon list index
    bool treeValid = false;
    int32_t treeDepth = kDefaultTreeDepth;
    int32_t leafPolygonCount = kDefaultLeafPolygonCount;
    int32_t creationTime = 0;
    int32_t treeMemorySize = 0;
    int32_t treeNodeCount = 0;
    int32_t averageLeafPolygonCount = 0;
    std::vector<uint32_t> queryStamps;  // by polygon list index; 0 (or a missing entry) marks none
    // The tree again, for the box query from the root: its nodes in the order the walk visits
    // them (each node, then the nodes below its lower child, then those below its upper one) and
    // each leaf's triangles side by side in groups of four, so that a query reads memory in order
    // instead of a record per triangle and tests four triangles at a time. Each group has bounds:
    // the lowest and highest of its triangles' bounds, infinite on an axis where one of them is a
    // NaN, kept for a leaf in six runs of its group count (low x, high x, low y, high y, low z,
    // high z) from 6 x its first group, so that a query tests a leaf's groups a block at a time
    // and reads only the triangles of those that meet its box (three floats of padding follow the
    // last run, for tests of four groups at once). `groupPlain` marks the groups
    // whose bounds lie within the size the short path of the test takes (see box_query.cpp).
    // Built with the tree, emptied with it.
    std::vector<FlatNode> flatNodes;
    std::vector<TriangleGroup> leafGroups;
    std::vector<float> groupBounds;
    std::vector<uint8_t> groupPlain;
    // Where each triangle sits in the flat tree, for queries that walk fewer cells than the box
    // whose order they keep: a slot is 4 x a group's index plus its column, so slots rise in the
    // walk's order. groupNode holds each group's leaf (its index in flatNodes); the slots of the
    // triangle at list index i are triangleSlots[slotStart[i]] up to triangleSlots[slotStart[i + 1]],
    // rising. Built with the flat tree, emptied with it.
    std::vector<int32_t> groupNode;
    std::vector<int32_t> slotStart;
    std::vector<int32_t> triangleSlots;
    // The slots a sphere query found, and the triangles a derived class's box query gave it, kept
    // between calls so that a query allocates nothing.
    std::vector<int32_t> foundSlots;
    std::vector<CollisionTriangle> nearTriangles;
};

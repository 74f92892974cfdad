// The collision object, the collision box check and the ODE Body's mesh collision, on triangle
// sets made by hand: a collision object class of the test feeds them in place of a 3D object.
// The test links the collision object library, so its engine uses an install folder that links to
// the build's libraries (one loaded copy of each).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "byte_builder.h"
#include "collision_fixture.h"
#include "physics/collision_box_check.h"

using namespace physics_test;

TEST_F(Collision, WithoutObjectThereIsNoTreeAndEveryQueryIsEmpty) {
    FedCollisionObject* object = Object(Floor(0), /*linked=*/false);
    D3DXVECTOR3 point(7, 7, 7), normal(7, 7, 7);
    EXPECT_EQ(object->GetRayCollision(V(0, 5, 0), V(0, -10, 0), &point, &normal, true), 0.0f);
    EXPECT_FALSE(object->GetIfSphereCollision(V(0, 0, 0), 5));
    Vek_List list;
    D3DXVECTOR3 low(-1, -1, -1), high(1, 1, 1);
    object->AddBoxCollisionPolygonsToList(&list, &low, &high);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_FALSE(object->GetIfValidTree());
    EXPECT_EQ(object->GetMinBoxFirstNode(), V(0, 0, 0));
    EXPECT_EQ(point, V(7, 7, 7));
    // An object whose corners are all at the origin builds nothing either; each query tries again.
    FedCollisionObject* flat = Object({{V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)}});
    EXPECT_FALSE(flat->BuildBSPTree());
    EXPECT_FALSE(flat->GetIfSphereCollision(V(0, 0, 0), 1));
    EXPECT_EQ(flat->gathered, 2);
}

TEST_F(Collision, TreeFiguresAndSettings) {
    std::vector<Triangle> seven;
    for (int i = 0; i < 7; ++i) seven.push_back({V(float(i), 0, 0), V(float(i), 0, 1), V(float(i) + 1, 0, 0)});
    FedCollisionObject* object = Object(seven);
    ASSERT_TRUE(object->BuildBSPTree());
    EXPECT_TRUE(object->GetIfValidTree());
    EXPECT_EQ(object->GetTreeNodeCount(), 1);
    EXPECT_EQ(object->GetTreeMemorySize(), 11);
    EXPECT_EQ(object->GetAvarageLeafPolyCount(), 7);
    EXPECT_EQ(object->GetMinBoxFirstNode(), V(0, 0, 0));
    EXPECT_EQ(object->GetMaxBoxFirstNode(), V(7, 0, 1));
    EXPECT_EQ(object->GetPolygonInfoItem(6)->listIndex, 6);
    EXPECT_EQ(object->GetPolygonInfoItem(6)->firstIndex, 18);
    EXPECT_EQ(object->GetPolygonInfoItem(7), nullptr);

    object->SetTreeDepth(0);
    EXPECT_EQ(object->GetTreeDepth(), 1);
    object->SetTreeDepth(40);
    EXPECT_EQ(object->GetTreeDepth(), 16);
    object->SetTreePolyLeafCount(-5);
    EXPECT_EQ(object->GetTreePolyLeafCount(), 1);
    EXPECT_EQ(object->GetTreeNodeCount(), 1);  // settings do not rebuild
    ASSERT_TRUE(object->BuildBSPTree());
    EXPECT_GT(object->GetTreeNodeCount(), 7);
    object->Release();
    EXPECT_FALSE(object->GetIfValidTree());
    EXPECT_EQ(object->GetPolygonInfoItem(0), nullptr);
}

TEST_F(Collision, SegmentQuery) {
    std::vector<Triangle> triangles = Floor(0);
    for (const Triangle& lower : Floor(-2)) triangles.push_back(lower);
    FedCollisionObject* object = Object(triangles);
    object->SetTreePolyLeafCount(1);  // a tree of several levels
    struct Case {
        D3DXVECTOR3 origin, direction;
        bool nearest;
        float distance;
    } cases[] = {
        {V(1, 5, 2), V(0, -4, 0), true, -1.0f},       // stops short
        {V(1, 5, 2), V(0, -5, 0), true, 5.0f},        // ends on the floor
        {V(1, 5, 2), V(0, -10, 0), true, 5.0f},       // two floors: the nearer
        {V(-20, 0, 2), V(40, 0, 0), true, -1.0f},     // in the floor's plane
        {V(1, -1, 2), V(0, 2, 0), true, 1.0f},        // from below
        {V(1, 5, 2), V(0, -10, 0), false, -2.0f},     // first in tree order: either floor
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 point(0, 0, 0), normal(0, 0, 0);
        float d = object->GetRayCollision(c.origin, c.direction, &point, &normal, c.nearest);
        if (c.distance == -2.0f) {
            EXPECT_TRUE(d == 5.0f || d == 7.0f) << d;
            continue;
        }
        EXPECT_NEAR(d, c.distance, 1e-5f);
        if (c.distance > 0) {
            EXPECT_NEAR(point.x, c.origin.x, 1e-5f);
            EXPECT_NEAR(normal.y, 1.0f, 1e-6f);  // the stored normal from either side
        }
    }
    // The object matrix carries the query: the floor raised by 3.
    D3DXMatrixTranslation(&object->world, 0, 3, 0);
    D3DXVECTOR3 point, normal;
    EXPECT_NEAR(object->GetRayCollision(V(1, 5, 2), V(0, -5, 0), &point, &normal, true), 2.0f, 1e-5f);
    EXPECT_NEAR(point.y, 3.0f, 1e-5f);
    // Far from the origin the object still has an inverse.
    D3DXMatrixTranslation(&object->world, 2000, 3, 4000);
    EXPECT_NEAR(object->GetRayCollision(V(2001, 5, 4002), V(0, -5, 0), &point, &normal, true), 2.0f, 1e-3f);
    EXPECT_NEAR(point.z, 4002.0f, 1e-2f);
    // A segment starting inside a cell always enters it.
    D3DXVECTOR3 low(0, 0, 0), high(1, 1, 1), inside(0.5f, 0.5f, 0.5f), away(0, 0, 0.001f);
    EXPECT_TRUE(object->LinePieceAABB(&low, &high, &inside, &away, 0.001f));
    D3DXVECTOR3 outside(2, 0.5f, 0.5f), toward(-0.5f, 0, 0);
    EXPECT_FALSE(object->LinePieceAABB(&low, &high, &outside, &toward, 0.5f));
    EXPECT_TRUE(object->LinePieceAABB(&low, &high, &outside, &toward, 1.0f));
}

TEST_F(Collision, SphereQuery) {
    FedCollisionObject* object = Object(Floor(0));
    EXPECT_TRUE(object->GetIfSphereCollision(V(1, 0.5f, 2), 0.6f));
    EXPECT_FALSE(object->GetIfSphereCollision(V(1, 0.5f, 2), 0.4f));
    EXPECT_FALSE(object->GetIfSphereCollision(V(1, 0.5f, 2), 0.5f));  // touching is not a hit
    EXPECT_FALSE(object->GetIfSphereCollision(V(15, 0, 2), 4.0f));    // beyond the edge
    // Uniform scale: the centre and radius go into object space; non-uniform: the triangles come out.
    D3DXMatrixScaling(&object->world, 2, 2, 2);
    EXPECT_TRUE(object->GetIfSphereCollision(V(15, 0, 2), 4.0f));
    D3DXMatrixScaling(&object->world, 1, 1, 1.001f);
    object->world._42 = 1;
    EXPECT_TRUE(object->GetIfSphereCollision(V(1, 1.5f, 2), 0.6f));
    EXPECT_FALSE(object->GetIfSphereCollision(V(1, 0.5f, 2), 0.4f));
    PolygonInfoItem* floor = object->GetPolygonInfoItem(0);
    EXPECT_NEAR(object->SqrDistancePointPoly(V(-20, 3, 0), floor), 100.0f + 9.0f, 1e-3f);  // to an edge
    EXPECT_NEAR(object->SqrDistancePointPoly(V(-12, 0, -12), floor), 8.0f, 1e-3f);         // to a corner
}

TEST_F(Collision, BoxQueryReportsEachTriangleOncePerCall) {
    FedCollisionObject* object = Object(Floor(0));
    object->SetTreePolyLeafCount(1);
    object->SetTreeDepth(6);  // both triangles sit in many leaves
    Vek_List list;
    D3DXVECTOR3 low(-8, -1, -8), high(8, 1, 8);
    object->AddBoxCollisionPolygonsToList(&list, &low, &high);
    EXPECT_EQ(Indices(list), (std::vector<int>{0, 1}) ) << "each once";
    object->AddBoxCollisionPolygonsToList(&list, &low, &high);
    EXPECT_EQ(list.GetItemCount(), 4);  // not emptied; a new call reports again
    list.ReleaseItems();
    D3DXVECTOR3 corner(-9.5f, -0.1f, -9.5f), cornerHigh(-9, 0.1f, -9);  // only the first triangle
    object->AddBoxCollisionPolygonsToList(&list, &corner, &cornerHigh);
    EXPECT_EQ(Indices(list), std::vector<int>{0});
    list.ReleaseItems();
    D3DXVECTOR3 above(-8, 0.5f, -8), aboveHigh(8, 1, 8);
    object->AddBoxCollisionPolygonsToList(&list, &above, &aboveHigh);
    EXPECT_EQ(list.GetItemCount(), 0);
    // The stamp comes round after 2^32 queries: the stamp the first query left on a triangle is
    // not taken for that of the new round's first.
    FedCollisionObject* fresh = Object(Floor(0));
    list.ReleaseItems();
    fresh->AddBoxCollisionPolygonsToList(&list, &corner, &cornerHigh);
    EXPECT_EQ(Indices(list), std::vector<int>{0});
    fresh->SetQueryStamp(0xFFFFFFFEu);
    for (int query = 0; query < 3; ++query) {
        list.ReleaseItems();
        fresh->AddBoxCollisionPolygonsToList(&list, &low, &high);
        EXPECT_EQ(Indices(list), (std::vector<int>{0, 1})) << "query " << query << " across the wrap";
    }
}

// A derived collision object answers the query of the triangles near a point through the box
// query's slot, which it may answer its own way: those of the whole box's triangles whose bounds
// come within the reach, in that order.
TEST_F(Collision, NearPointQueryOfADerivedObjectAsksTheBoxQuerysSlot) {
    std::vector<Triangle> grid;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x = float(i), z = float(j), y = 0.2f * float((i + 2 * j) % 3);
            grid.push_back({V(x, y, z), V(x, 0, z + 1), V(x + 1, y, z)});
            grid.push_back({V(x + 1, 0, z + 1), V(x + 1, y, z), V(x, 0, z + 1)});
        }
    FedCollisionObject* object = Object(grid);
    object->SetTreePolyLeafCount(2);
    D3DXVECTOR3 low(1.2f, -1, 0.7f), high(4.1f, 1, 3.3f), point(2.5f, 0.6f, 2.0f);
    std::vector<CollisionTriangle> whole(72), near(72);
    whole.resize(size_t(object->GetBoxCollisionTriangles(&low, &high, nullptr, nullptr, whole.data(), 72)));
    ASSERT_GT(whole.size(), 10u);
    const float reach = 0.8f;
    std::vector<CollisionTriangle> within;
    for (const CollisionTriangle& t : whole) {
        float squared = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float a = (&t.vertex[0].x)[axis], b = (&t.vertex[1].x)[axis], c = (&t.vertex[2].x)[axis];
            const float p = (&point.x)[axis];
            const float low = std::min(std::min(a, b), c), high = std::max(std::max(a, b), c);
            const float gap = std::max(std::max(low - p, p - high), 0.0f);
            squared += gap * gap;
        }
        if (squared <= reach * reach) within.push_back(t);
    }
    ASSERT_GT(within.size(), 3u);
    ASSERT_LT(within.size(), whole.size());
    const int before = object->boxQueries;
    near.resize(size_t(object->GetSphereCollisionTriangles(&low, &high, &point, reach, near.data(), 72)));
    EXPECT_EQ(object->boxQueries, before + 1);
    ASSERT_EQ(near.size(), within.size());
    for (size_t i = 0; i < within.size(); ++i) {
        EXPECT_EQ(near[i].listIndex, within[i].listIndex);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(near[i].vertex[k], within[i].vertex[k]);
    }
}

TEST_F(Collision, BoxQueryListsWhatEveryTriangleAskedInTurnAnswers) {
    // A bumpy grid in a deep tree of small leaves: most triangles straddle cells and sit in
    // several leaves. Every box lists exactly the triangles the triangle-box test accepts, once.
    std::vector<Triangle> grid;
    auto height = [](int x, int z) { return 0.3f * float((x * 7 + z * 3) % 5) - 0.6f; };
    for (int x = 0; x < 12; ++x)
        for (int z = 0; z < 12; ++z) {
            D3DXVECTOR3 a = V(float(x), height(x, z), float(z)), b = V(float(x), height(x, z + 1), float(z + 1));
            D3DXVECTOR3 c = V(float(x + 1), height(x + 1, z), float(z)), d = V(float(x + 1), height(x + 1, z + 1), float(z + 1));
            grid.push_back({a, b, c});
            grid.push_back({d, c, b});
        }
    FedCollisionObject* object = Object(grid);
    object->SetTreePolyLeafCount(2);
    object->SetTreeDepth(10);
    ASSERT_TRUE(object->BuildBSPTree());
    uint32_t seed = 7;
    auto next = [&seed](float low, float high) {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    Vek_List list;
    for (int query = 0; query < 60; ++query) {
        D3DXVECTOR3 centre(next(-1, 13), next(-1, 1), next(-1, 13)), half(next(0, 2), next(0, 1), next(0, 2));
        if (query == 0) half = D3DXVECTOR3(0, 0, 0);  // a point
        D3DXVECTOR3 low = centre - half, high = centre + half;
        list.ReleaseItems();
        object->AddBoxCollisionPolygonsToList(&list, &low, &high);
        std::vector<int> listed = Indices(list), expected;
        for (int i = 0; i < int(grid.size()); ++i) {
            float c[3] = {centre.x, centre.y, centre.z}, h[3] = {half.x, half.y, half.z}, tri[3][3];
            for (int k = 0; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis) tri[k][axis] = (&object->GetPolygonInfoItem(i)->vertex[k].x)[axis];
            if (object->triBoxOverlap(c, h, tri)) expected.push_back(i);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << "query " << query;
    }
}

TEST_F(Collision, BoxQueryKeepsItsAnswersForOddTrianglesAndBoxes) {
    // The query tests the triangles four at a time, with a shorter path where no NaN can arise.
    // Triangles with a NaN corner, huge and tiny ones among a grid, and boxes beyond every size,
    // one with a NaN, must list what the bounds test and the triangle-box test accept, once each.
    const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 3e18f;
    std::vector<Triangle> mesh;
    for (int x = 0; x < 6; ++x)
        for (int z = 0; z < 6; ++z) {
            const float y = 0.25f * float((x + 2 * z) % 3);
            mesh.push_back({V(float(x), y, float(z)), V(float(x), y, float(z + 1)), V(float(x + 1), -y, float(z))});
        }
    mesh.push_back({V(2, nan, 2), V(3, 0, 2), V(2, 0, 3)});
    mesh.push_back({V(1, 0, 1), V(nan, nan, nan), V(1, 1, 1)});
    mesh.push_back({V(-huge, -1, 0), V(huge, -1, 0), V(0, -1, huge)});
    mesh.push_back({V(3, 0.5f, 3), V(3, 0.5f, 3), V(3, 0.5f, 3)});  // no area
    mesh.push_back({V(4, -0.0f, 4), V(4.0001f, 0.0f, 4), V(4, 0.0f, 4.0001f)});
    FedCollisionObject* object = Object(mesh);
    object->SetTreePolyLeafCount(3);
    object->SetTreeDepth(6);
    ASSERT_TRUE(object->BuildBSPTree());
    struct Box {
        D3DXVECTOR3 low, high;
    } boxes[] = {
        {V(-1, -1, -1), V(7, 2, 7)},       {V(1.5f, -1, 1.5f), V(2.5f, 1, 2.5f)}, {V(-huge, -huge, -huge), V(huge, huge, huge)},
        {V(-1e17f, -2, -1), V(1, 2, 1e17f)}, {V(2, 0, 2), V(2, 0, 2)},             {V(nan, -1, -1), V(7, 2, 7)},
        {V(0.9f, -0.1f, 0.9f), V(1.1f, 1.1f, 1.1f)}, {V(3.9f, -1e-3f, 3.9f), V(4.1f, 0.0f, 4.1f)},
        {V(1e18f, -1, -1), V(2e18f, 2, 7)},
    };
    Vek_List list;
    for (const Box& box : boxes) {
        list.ReleaseItems();
        D3DXVECTOR3 low = box.low, high = box.high;
        object->AddBoxCollisionPolygonsToList(&list, &low, &high);
        std::vector<int> listed = Indices(list), expected;
        D3DXVECTOR3 halfSize = (high - low) * 0.5f, centreAt = low + halfSize;
        float c[3] = {centreAt.x, centreAt.y, centreAt.z}, h[3] = {halfSize.x, halfSize.y, halfSize.z};
        for (int i = 0; i < int(mesh.size()); ++i) {
            const PolygonInfoItem* polygon = object->GetPolygonInfoItem(i);
            ASSERT_NE(polygon, nullptr);
            float tri[3][3];
            bool apart = false;
            for (int axis = 0; axis < 3; ++axis) {
                for (int k = 0; k < 3; ++k) tri[k][axis] = (&polygon->vertex[k].x)[axis];
                const float lowest = std::fmin(std::fmin(tri[0][axis], tri[1][axis]), tri[2][axis]);
                const float highest = std::fmax(std::fmax(tri[0][axis], tri[1][axis]), tri[2][axis]);
                apart = apart || highest < (&low.x)[axis] || lowest > (&high.x)[axis];
            }
            if (!apart && object->triBoxOverlap(c, h, tri)) expected.push_back(i);
        }
        std::vector<int> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "listed twice";
        EXPECT_EQ(sorted, expected) << "box from " << low.x << " " << low.y << " " << low.z;
    }
}

TEST_F(Collision, TriangleAndPlaneAgainstBox) {
    FedCollisionObject* object = Object({});
    float centre[3] = {0, 0, 0}, half[3] = {1, 1, 1};
    struct Case {
        std::array<std::array<float, 3>, 3> triangle;
        int overlap;
    } cases[] = {
        {{{{-5, 0, -5}, {-5, 0, 5}, {5, 0, -5}}}, 1},        // cuts through
        {{{{-5, 2, -5}, {-5, 2, 5}, {5, 2, -5}}}, 0},        // above
        {{{{-5, 1, -5}, {-5, 1, 5}, {5, 1, -5}}}, 1},        // on the top face
        {{{{2, 2, 0}, {4, 0, 0}, {4, 2, 0}}}, 0},            // beside a corner, apart only on an edge axis
        {{{{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}, {0.5f, 0.6f, 0.5f}}}, 1},  // inside
    };
    for (auto& c : cases) {
        float tri[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) tri[i][k] = c.triangle[i][k];
        EXPECT_EQ(object->triBoxOverlap(centre, half, tri), c.overlap);
    }
    float normal[3] = {1, 1, 1}, maxBox[3] = {1, 1, 1};
    EXPECT_EQ(object->planeBoxOverlap(normal, -3.0f, maxBox), 1);  // touches the corner exactly
    EXPECT_EQ(object->planeBoxOverlap(normal, -3.01f, maxBox), 0);
    EXPECT_EQ(object->planeBoxOverlap(normal, 0.0f, maxBox), 1);
}

TEST_F(Collision, RecordKeepsTheTreeSettingsWithinRange) {
    FedCollisionObject* object = Object(Floor(0));
    object->SetTreeDepth(12);
    object->SetTreePolyLeafCount(3);
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_CollisionObject*>(loaded->GetChannel(object->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTreeDepth(), 12);
    EXPECT_EQ(copy->GetTreePolyLeafCount(), 3);
    EXPECT_FALSE(copy->GetIfValidTree());

    auto* real = static_cast<Kro_DX8_CollisionObject*>(Make(KRO_DX8_COLLISION_OBJECT_GUID));
    ASSERT_NE(real, nullptr);
    ByteBuilder records;
    records.Tag("COTD").Int32(99).Tag("COLC").Int32(-3);
    ASSERT_TRUE(LoadRecord(real, Saved(real, true), records.Bytes()));
    EXPECT_EQ(real->GetTreeDepth(), 16);
    EXPECT_EQ(real->GetTreePolyLeafCount(), 1);
    std::vector<uint8_t> oversized(1000, 0);
    oversized[0] = 3;
    ByteBuilder damaged;
    damaged.Tag("COTD").Block(oversized.data(), oversized.size());  // the first 4 bytes are taken
    ASSERT_TRUE(LoadRecord(real, Saved(real, true), damaged.Bytes()));
    EXPECT_EQ(real->GetTreeDepth(), 3);
}

TEST_F(Collision, BoxCheckNamesTheFirstObjectTheBoxTouches) {
    auto* check = static_cast<Kro_DX8_CollisionBoxCheck*>(Make(KRO_DX8_COLLISION_BOX_CHECK_GUID));
    ASSERT_NE(check, nullptr);
    FedCollisionObject* near = Object(Floor(0));
    FedCollisionObject* far = Object(Floor(0));
    D3DXMatrixTranslation(&far->world, 0, 10, 0);
    EXPECT_EQ(check->GetFloat(), -1.0f);  // nothing placed
    auto* box = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
    ASSERT_GE(check->SetChild(box, -1, 0), 0);
    EXPECT_EQ(check->GetFloat(), -1.0f);  // no objects
    ASSERT_GE(check->SetChild(far, -1, 1), 0);
    ASSERT_GE(check->SetChild(near, -1, 1), 0);
    EXPECT_EQ(check->GetFloat(), 2.0f);  // the unit cube at the origin touches the floor at 0
    D3DXMATRIX placed;
    D3DXMatrixTranslation(&placed, 0, 10.4f, 0);
    box->SetMatrix(placed);
    EXPECT_EQ(check->GetFloat(), 1.0f);
    // Scaled by 4 and moved to x = 10: the cube from 8 to 12 reaches the floor's edge at 10.
    D3DXMATRIX scale, move;
    D3DXMatrixScaling(&scale, 4, 4, 4);
    D3DXMatrixTranslation(&move, 10, 1.9f, 0);
    box->SetMatrix(scale * move);
    EXPECT_EQ(check->GetFloat(), 2.0f);
    D3DXMatrixTranslation(&move, 12.1f, 1.9f, 0);
    box->SetMatrix(scale * move);
    EXPECT_EQ(check->GetFloat(), -1.0f);

    D3DXVECTOR3 low(-0.5f, -0.5f, -0.5f), high(0.5f, 0.5f, 0.5f);
    D3DXMATRIX identity;
    check->CalculateAABBBox(&low, &high, *D3DXMatrixIdentity(&identity));
    EXPECT_EQ(high, V(0.5f, 0.5f, 0.5f));
    D3DXMATRIX turn;
    check->CalculateAABBBox(&low, &high, *D3DXMatrixRotationY(&turn, 0.78539816f));
    EXPECT_NEAR(high.x, 0.70710678f, 1e-5f);
    EXPECT_NEAR(low.z, -0.70710678f, 1e-5f);
    EXPECT_NEAR(high.y, 0.5f, 1e-6f);
}

// One contact per plane the sphere reaches into (the deepest first), or one from its deepest edge.
TEST_F(MeshCollision, SphereGetsOneContactPerFacePlaneOrFromAnEdge) {
    std::vector<Triangle> two = Floor(0);
    two.push_back(two[0]);  // the first triangle twice: one plane pushes once
    std::vector<Triangle> corner = Floor(0);
    corner.push_back({V(0, -5, -5), V(0, 5, -5), V(0, -5, 5)});  // a wall at x = 0, facing +x
    struct Case {
        std::vector<Triangle> triangles;
        D3DXVECTOR3 centre;
        unsigned long contacts;
        float depth;
        D3DXVECTOR3 normal;
    } cases[] = {
        {Floor(0), V(1, 0.5f, 2), 1, 0.5f, V(0, -1, 0)},
        {two, V(-5, 0.5f, -4), 1, 0.5f, V(0, -1, 0)},
        {{{V(0, 0, 0), V(0, 0, 1), V(1, 0, 0)}}, V(-0.5f, 0.5f, 0.5f), 1, 1.0f - 0.70710678f, V(0.70710678f, -0.70710678f, 0)},  // edge
        {Floor(0), V(1, -0.5f, 2), 0, 0.0f, V(0, 0, 0)},  // behind
        {corner, V(0.6f, 0.5f, -1), 2, 0.5f, V(0, -1, 0)},  // the floor first, then the wall
        // A long edge passing near the centre, its bounds as wide as the triangle: the nearest
        // point of its middle, sqrt(0.75) away.
        {{{V(-100, 0, -100), V(100, 0, 100), V(100, 0, -100)}}, V(-0.5f, 0.5f, 0.5f), 1, 1.0f - 0.8660254f,
         V(0.57735027f, -0.57735027f, 0)},
        {{{V(-100, 0, -100), V(100, 0, 100), V(100, 0, -100)}}, V(-0.8f, 0.5f, 0.8f), 0, 0.0f, V(0, 0, 0)},  // beyond it
    };
    for (const Case& c : cases) {
        Kro_ODE_BodyCollision* body = MeshBody(Object(c.triangles));
        dGeomID sphere = dCreateSphere(nullptr, 1.0);
        dGeomSetPosition(sphere, c.centre.x, c.centre.y, c.centre.z);
        dContactGeom contacts[6] = {};
        ASSERT_EQ(body->CollideSphere(sphere, 6, contacts, sizeof(dContactGeom)), c.contacts);
        if (c.contacts) {
            EXPECT_NEAR(contacts[0].depth, c.depth, 1e-4);
            EXPECT_NEAR(contacts[0].normal[0], c.normal.x, 1e-4);
            EXPECT_NEAR(contacts[0].normal[1], c.normal.y, 1e-4);
            EXPECT_NEAR(contacts[0].pos[1], c.centre.y + c.normal.y, 1e-4);  // the sphere's deepest point
        }
        if (c.contacts == 2) {  // the wall's contact: its own normal and depth, not their sum
            EXPECT_NEAR(contacts[1].depth, 0.4, 1e-4);
            EXPECT_NEAR(contacts[1].normal[0], -1.0, 1e-4);
            EXPECT_NEAR(contacts[1].pos[0], c.centre.x - 1.0f, 1e-4);
        }
        // A budget of one keeps the deepest.
        if (c.contacts) {
            EXPECT_EQ(body->CollideSphere(sphere, 1, contacts, sizeof(dContactGeom)), 1u);
        }
        dGeomDestroy(sphere);
    }
    // The mesh far from the origin: the sphere is tested in the object's space all the same.
    FedCollisionObject* far = Object(Floor(0));
    D3DXMatrixTranslation(&far->world, 3000, 0, 4000);
    Kro_ODE_BodyCollision* body = MeshBody(far);
    dGeomID sphere = dCreateSphere(nullptr, 1.0);
    dGeomSetPosition(sphere, 3001, 0.5, 4002);
    dContactGeom contacts[6] = {};
    ASSERT_EQ(body->CollideSphere(sphere, 6, contacts, sizeof(dContactGeom)), 1u);
    EXPECT_NEAR(contacts[0].depth, 0.5, 1e-3);
    dGeomDestroy(sphere);
}

// A mesh placed by its object matrix gives the contacts of its triangles moved into place by
// that matrix (corner by corner, as D3DX moves points) on a mesh left where it is: shifts with
// and without a coordinate of 0, near and far from the origin, and a turned mesh.
TEST_F(MeshCollision, ContactsOnAMovedMeshAreThoseOfItsTrianglesMovedIntoPlace) {
    std::vector<Triangle> local = Floor(0);
    local.push_back({V(0, -5, -5), V(0, 5, -5), V(0, -5, 5)});  // a wall at x = 0, facing +x
    local.push_back({V(4, 0, 4), V(6, 1, 4), V(5, 0.2f, 6)});   // a slanted triangle above the floor
    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, 0.3f);
    turned._41 = 2.0f;
    D3DXMATRIX placements[5];
    D3DXMatrixTranslation(&placements[0], 3, -2, 5);
    D3DXMatrixTranslation(&placements[1], 0, 2, 0);
    D3DXMatrixTranslation(&placements[2], 3000, 0.5f, 4000);
    D3DXMatrixTranslation(&placements[3], -0.25f, 7, 1e-3f);
    placements[4] = turned;
    auto same = [](const dContactGeom& a, const dContactGeom& b) {
        return std::memcmp(a.pos, b.pos, 3 * sizeof(dReal)) == 0 && std::memcmp(a.normal, b.normal, 3 * sizeof(dReal)) == 0 &&
               a.depth == b.depth;
    };
    for (const D3DXMATRIX& placement : placements) {
        FedCollisionObject* moved = Object(local);
        moved->world = placement;
        std::vector<Triangle> inPlace = local;
        for (Triangle& t : inPlace)
            for (D3DXVECTOR3& v : t) D3DXVec3TransformCoord(&v, &v, &placement);
        Kro_ODE_BodyCollision* onMoved = MeshBody(moved);
        Kro_ODE_BodyCollision* onPlaced = MeshBody(Object(inPlace));
        int touched = 0;
        for (float x = -6.0f; x <= 6.0f; x += 0.75f)
            for (float z = -6.0f; z <= 6.0f; z += 0.75f)
                for (float y : {0.3f, 0.9f, 1.4f}) {
                    D3DXVECTOR3 at;
                    const D3DXVECTOR3 point(x, y, z);
                    D3DXVec3TransformCoord(&at, &point, &placement);
                    dGeomID sphere = dCreateSphere(nullptr, 1.0);
                    dGeomID box = dCreateBox(nullptr, 1.0, 0.8, 1.2);
                    dMatrix3 rotation;
                    dRFromEulerAngles(rotation, 0.2 * x, 0.1 * z, 0.3);
                    for (dGeomID g : {sphere, box}) {
                        dGeomSetPosition(g, at.x, at.y, at.z);
                        dGeomSetRotation(g, rotation);
                        dContactGeom a[6] = {}, b[6] = {};
                        const bool isSphere = g == sphere;
                        const unsigned long n = isSphere ? onMoved->CollideSphere(g, 6, a, sizeof(dContactGeom))
                                                         : onMoved->CollideBox(g, 6, a, sizeof(dContactGeom), nullptr);
                        const unsigned long m = isSphere ? onPlaced->CollideSphere(g, 6, b, sizeof(dContactGeom))
                                                         : onPlaced->CollideBox(g, 6, b, sizeof(dContactGeom), nullptr);
                        ASSERT_EQ(n, m) << (isSphere ? "sphere" : "box") << " at " << x << ", " << y << ", " << z;
                        touched += n > 0;
                        for (unsigned long k = 0; k < n; ++k)
                            EXPECT_TRUE(same(a[k], b[k])) << (isSphere ? "sphere" : "box") << " at " << x << ", " << y
                                                          << ", " << z << ", contact " << k;
                    }
                    dGeomDestroy(sphere);
                    dGeomDestroy(box);
                }
        EXPECT_GT(touched, 500);
    }
}

TEST_F(MeshCollision, BoxContactsStayWithinTheCallersMaximum) {
    Kro_ODE_BodyCollision* body = MeshBody(Object(Floor(0)));
    dGeomID box = dCreateBox(nullptr, 1, 1, 1);
    dGeomSetPosition(box, -5, 0.45, -4);  // resting 0.05 deep on the first triangle only
    dContactGeom contacts[8] = {};
    unsigned long n = body->CollideBox(box, 8, contacts, sizeof(dContactGeom), nullptr);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 3u);
    for (unsigned long i = 0; i < n; ++i) EXPECT_NEAR(contacts[i].depth, 0.05, 0.02);
    // A smaller budget keeps the deepest.
    EXPECT_EQ(body->CollideBox(box, 1, contacts, sizeof(dContactGeom), nullptr), 1u);
    dGeomDestroy(box);
}

TEST_F(MeshCollision, BodiesComeToRestOnTheMesh) {
    FedCollisionObject* floor = Object(Floor(0));
    MeshBody(floor);
    Kro_ODE_BodyCollision* ball = Body(Placement(1, 3, 2));
    ODE_GeometryItem sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    sphere.useBounce = false;
    ball->SetGeometryItem(sphere, 0);
    Kro_ODE_BodyCollision* crate = Body(Placement(-4, 3, -5));
    Frames(150);
    EXPECT_NEAR(ball->GetMatrix()._42, 1.0f, 0.1f);
    EXPECT_NEAR(crate->GetMatrix()._42, 0.5f, 0.1f);
}

namespace {

constexpr GUID kCountingBodyType = {0x5A17E000, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};

// An ODE Body of another library that replaces the steps of the contact rules with its own,
// counting the calls and handing them on to the ODE Body's.
class CountingBody : public Kro_ODE_BodyCollision {
public:
    bool SphereTriangleCollision(D3DXVECTOR3& point, D3DXVECTOR3& center, D3DXVECTOR3& edge1, D3DXVECTOR3& edge2,
                                 D3DXVECTOR3& vertex0) override {
        ++calls[0];
        return Kro_ODE_BodyCollision::SphereTriangleCollision(point, center, edge1, edge2, vertex0);
    }
    bool GetIfPlaneContainsPoint(D3DXVECTOR3& p0, D3DXVECTOR3& p1, D3DXVECTOR3 p2, D3DXVECTOR3& point) override {
        ++calls[1];
        return Kro_ODE_BodyCollision::GetIfPlaneContainsPoint(p0, p1, p2, point);
    }
    bool SphereEdgeCollision(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& center, D3DXVECTOR3& push,
                             float radius) override {
        ++calls[2];
        return Kro_ODE_BodyCollision::SphereEdgeCollision(a, b, center, push, radius);
    }
    float GetPointEdgeDistance(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& point, D3DXVECTOR3& offset) override {
        ++calls[3];
        return Kro_ODE_BodyCollision::GetPointEdgeDistance(a, b, point, offset);
    }
    void CreateBoxFromPoly(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& opposite, double* position, double* rotation,
                           double* sides, D3DXVECTOR3& normal) override {
        ++calls[4];
        Kro_ODE_BodyCollision::CreateBoxFromPoly(a, b, opposite, position, rotation, sides, normal);
    }
    int dBoxBox(const double* p1, const double* R1, const double* side1, const double* p2, const double* R2,
                const double* side2, double* normal, double* depth, int* returnCode, int maxContacts,
                dContactGeom* contacts, int skip) override {
        ++calls[5];
        return Kro_ODE_BodyCollision::dBoxBox(p1, R1, side1, p2, R2, side2, normal, depth, returnCode, maxContacts,
                                              contacts, skip);
    }
    std::array<int, 6> calls{};
};

}  // namespace

// A body class derived from the ODE Body gets every call of the contact rules' slots, and the
// same contacts as the ODE Body itself.
TEST_F(MeshCollision, DerivedBodyGetsEverySlotCallAndTheSameContacts) {
    std::vector<Triangle> ground = Floor(0);
    ground.push_back({V(0, 0, 0), V(0, 0, 1), V(1, 0, 0)});
    FedCollisionObject* object = Object(ground);
    Kro_ODE_BodyCollision* plain = MeshBody(object);
    auto* derived = DerivedMeshBody<CountingBody>(kCountingBodyType, "Counting ODE Body", object);
    ASSERT_NE(derived, nullptr);

    auto same = [](const dContactGeom* a, const dContactGeom* b, unsigned long n) {
        for (unsigned long i = 0; i < n; ++i)
            if (std::memcmp(a[i].pos, b[i].pos, sizeof a[i].pos) != 0 ||
                std::memcmp(a[i].normal, b[i].normal, sizeof a[i].normal) != 0 || a[i].depth != b[i].depth)
                return false;
        return true;
    };
    dGeomID sphere = dCreateSphere(nullptr, 1.0);
    dGeomSetPosition(sphere, 0.2, 0.5, 0.3);
    dContactGeom mine[6] = {}, theirs[6] = {};
    const unsigned long n = plain->CollideSphere(sphere, 6, mine, sizeof(dContactGeom));
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(derived->CollideSphere(sphere, 6, theirs, sizeof(dContactGeom)), n);
    EXPECT_TRUE(same(mine, theirs, n));
    EXPECT_GT(derived->calls[0], 0);
    EXPECT_GT(derived->calls[1], 0);
    EXPECT_GT(derived->calls[2], 0);
    dGeomDestroy(sphere);

    dGeomID box = dCreateBox(nullptr, 1, 1, 1);
    dGeomSetPosition(box, -5, 0.45, -4);
    const unsigned long m = plain->CollideBox(box, 6, mine, sizeof(dContactGeom), nullptr);
    ASSERT_GE(m, 1u);
    EXPECT_EQ(derived->CollideBox(box, 6, theirs, sizeof(dContactGeom), nullptr), m);
    EXPECT_TRUE(same(mine, theirs, m));
    EXPECT_GT(derived->calls[3], 0);
    EXPECT_GT(derived->calls[4], 0);
    EXPECT_GT(derived->calls[5], 0);
    dGeomDestroy(box);
}

// Boxes of every size and turn all over a rough grid get the same contacts, bit for bit, from the
// ODE Body's own steps as from a derived body's slots: the nearest edge each triangle's laid box
// takes, where the corners are worked out several triangles at a time, is the one the slot finds.
TEST_F(MeshCollision, DerivedBodyGetsTheSameBoxContactsAllOverARoughGrid) {
    Draw uniform(0x2545F4914F6CDD1Dull);
    // Right triangles (ties between the two short edges for centres over their bisector) and
    // uneven heights.
    std::vector<Triangle> grid;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const float x = float(i) - 4, z = float(j) - 4;
            auto at = [&](int di, int dj) {
                return V(x + float(di), float(((i + di) * 5 + (j + dj) * 3) % 7) * 0.1f, z + float(dj));
            };
            grid.push_back({at(0, 0), at(0, 1), at(1, 0)});
            grid.push_back({at(1, 1), at(1, 0), at(0, 1)});
        }
    FedCollisionObject* object = Object(grid);
    Kro_ODE_BodyCollision* plain = MeshBody(object);
    auto* derived = DerivedMeshBody<CountingBody>(kCountingBodyType, "Counting ODE Body", object);
    ASSERT_NE(derived, nullptr);

    int touched = 0, differing = 0;
    for (int i = 0; i < 300; ++i) {
        const double size = i % 10 == 0 ? 4.0 : 0.8;
        dGeomID box = dCreateBox(nullptr, uniform(0.1, size), uniform(0.1, size), uniform(0.1, size));
        dQuaternion q = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        dNormalize4(q);
        dGeomSetQuaternion(box, q);
        // Every tenth box centred over the middle of a cell, on the bisector of its triangles.
        const double x = i % 10 == 5 ? std::floor(uniform(-4, 4)) + 0.5 : uniform(-4, 4);
        const double z = i % 10 == 5 ? std::floor(uniform(-4, 4)) + 0.5 : uniform(-4, 4);
        dGeomSetPosition(box, x, uniform(-0.2, 0.9), z);
        dContactGeom mine[6] = {}, theirs[6] = {};
        const unsigned long n = plain->CollideBox(box, 6, mine, sizeof(dContactGeom), nullptr);
        const unsigned long m = derived->CollideBox(box, 6, theirs, sizeof(dContactGeom), nullptr);
        touched += n > 0;
        bool same = n == m;
        for (unsigned long k = 0; same && k < n; ++k)
            same = std::memcmp(mine[k].pos, theirs[k].pos, sizeof mine[k].pos) == 0 &&
                   std::memcmp(mine[k].normal, theirs[k].normal, sizeof mine[k].normal) == 0 &&
                   mine[k].depth == theirs[k].depth;
        differing += !same;
        dGeomDestroy(box);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(touched, 150);
    EXPECT_GT(derived->calls[3], 1000);
}

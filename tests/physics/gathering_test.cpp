// The collision object on a real 3D object: triangles gathered from the object data of the
// object's collision-enabled surfaces, queried in the object's world space.
#include <algorithm>
#include <cmath>

#include "mesh_ground.h"
#include "outside/surface_channel.h"
#include "physics/collision_object.h"
#include "physics_fixture.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

using namespace physics_test;

namespace {
constexpr int kTriangleList = 4;
constexpr int kLineList = 2;
}  // namespace

class Gathering : public PhysicsEngine {
protected:
    // A surface with a square of two triangles at height y (or a line list).
    Kro_DX8_SurfaceChannel* Square(float y, bool collision, int polygonType = kTriangleList) {
        auto* data = static_cast<Kro_DX8_ObjectDataChannel*>(Make(KRO_OBJECT_DATA_CHANNEL_GUID));
        data->SetVertexCount(4);
        const D3DXVECTOR3 corners[4] = {{-1, y, -1}, {-1, y, 1}, {1, y, -1}, {1, y, 1}};
        for (int i = 0; i < 4; ++i) data->SetVertexPosition(corners[i], i);
        const unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
        data->SetIndexCount(6);
        for (int i = 0; i < 6; ++i) data->SetIndex(indices[i], i);
        data->SetPolygonType(polygonType);
        auto* surface = static_cast<Kro_DX8_SurfaceChannel*>(Make(KRO_DX8_SURFACE_GUID));
        surface->SetCollisionEnabled(collision);
        EXPECT_GE(surface->SetChild(data, -1, 0), 0);
        return surface;
    }
};

TEST_F(Gathering, TrianglesComeFromCollisionEnabledTriangleLists) {
    // Pulled each frame: the object computes its world matrix when it runs.
    auto* object = static_cast<Kro_DX8_ObjectChannel*>(Make(KRO_OBJECT_CHANNEL_GUID, true));
    ASSERT_NE(object, nullptr);
    ASSERT_GE(object->SetChild(Square(0, true), -1, 2), 0);
    ASSERT_GE(object->SetChild(Square(5, false), -1, 2), 0);             // collision off
    ASSERT_GE(object->SetChild(Square(7, true, kLineList), -1, 2), 0);  // not triangles
    ASSERT_GE(object->SetChild(Placement(0, 2, 0), -1, 0), 0);          // the object matrix
    Frames(1);
    auto* collision = static_cast<Kro_DX8_CollisionObject*>(Make(KRO_DX8_COLLISION_OBJECT_GUID));
    ASSERT_NE(collision, nullptr);
    EXPECT_FALSE(collision->BuildBSPTree());  // nothing linked
    ASSERT_GE(collision->SetChild(object, -1, 0), 0);
    ASSERT_TRUE(collision->BuildBSPTree());
    ASSERT_NE(collision->GetPolygonInfoItem(1), nullptr);
    EXPECT_EQ(collision->GetPolygonInfoItem(2), nullptr);
    EXPECT_EQ(collision->GetPolygonInfoItem(1)->firstIndex, 3);
    EXPECT_EQ(collision->GetPolygonInfoItem(1)->vertex[0], D3DXVECTOR3(1, 0, 1));
    EXPECT_EQ(collision->GetMinBoxFirstNode(), D3DXVECTOR3(-1, 0, -1));
    EXPECT_EQ(collision->GetMaxBoxFirstNode(), D3DXVECTOR3(1, 0, 1));
    // World space: the object matrix lifts the square to y = 2.
    D3DXVECTOR3 point, normal;
    EXPECT_NEAR(collision->GetRayCollision(D3DXVECTOR3(0.5f, 5, 0.25f), D3DXVECTOR3(0, -10, 0), &point, &normal, true),
                3.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_TRUE(collision->GetIfSphereCollision(D3DXVECTOR3(0, 2.5f, 0), 0.6f));
    EXPECT_EQ(collision->GetObjectWorld()._42, 2.0f);
}

// A bumpy grid in a deep tree of small leaves puts most triangles in several leaves, where a
// narrower walk than the whole box's would meet them in another order.
class NearQuery : public MeshGroundEngine {
protected:
    Kro_DX8_CollisionObject* BumpyGround() {
        MeshGround(nullptr, Body(), 12, 1.0f, [](int i, int j) { return 0.3f * float((i * 7 + j * 3) % 5) - 0.6f; });
        Kro_DX8_CollisionObject* collision = groundCollision;
        if (!collision) return nullptr;
        collision->SetTreePolyLeafCount(2);
        collision->SetTreeDepth(10);
        return collision->BuildBSPTree() ? collision : nullptr;
    }
    // The queries' values spread over [low, high) by a golden-ratio step per value.
    float Next(float low, float high) {
        spread = spread + 0.618034f - std::floor(spread + 0.618034f);
        return low + (high - low) * spread;
    }
    float spread = 0.0f;
};

// The sphere collider asks for the triangles near the sphere within its wider query box: the
// answer must be the whole box's answer, in its order, less only triangles whose bounds lie apart
// from the near box; the corners the collision object copies out for the colliders are those of
// the same triangles in the same order.
TEST_F(NearQuery, ListsTheWholeBoxsTrianglesInTheirOrderLessThoseApartFromTheNearBox) {
    Kro_DX8_CollisionObject* collision = BumpyGround();
    ASSERT_NE(collision, nullptr);
    auto next = [this](float low, float high) { return Next(low, high); };
    auto indices = [](const Vek_List& list) {
        std::vector<int> out;
        for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(int(reinterpret_cast<intptr_t>(list.GetItem(i))));
        return out;
    };
    size_t listed = 0, left = 0;
    Vek_List whole, near;
    for (int query = 0; query < 80; ++query) {
        D3DXVECTOR3 centre(next(-7, 7), next(-1, 1), next(-7, 7)), half(next(0, 2), next(0, 1), next(0, 2));
        D3DXVECTOR3 low = centre - half, high = centre + half;
        const float reach = next(0, 1.5f);
        D3DXVECTOR3 nearLow = centre - D3DXVECTOR3(reach, reach, reach), nearHigh = centre + D3DXVECTOR3(reach, reach, reach);
        whole.ReleaseItems();
        near.ReleaseItems();
        collision->AddBoxCollisionPolygonsToList(&whole, &low, &high);
        collision->AddBoxCollisionPolygonsNearToList(&near, &low, &high, &nearLow, &nearHigh);
        std::vector<int> expected;
        for (int index : indices(whole)) {
            const PolygonInfoItem* polygon = collision->GetPolygonInfoItem(static_cast<unsigned long>(index));
            ASSERT_NE(polygon, nullptr);
            bool apart = false;
            for (int axis = 0; axis < 3; ++axis) {
                const float a = (&polygon->vertex[0].x)[axis], b = (&polygon->vertex[1].x)[axis], c = (&polygon->vertex[2].x)[axis];
                apart = apart || std::max(a, std::max(b, c)) < (&nearLow.x)[axis] || std::min(a, std::min(b, c)) > (&nearHigh.x)[axis];
            }
            if (!apart) expected.push_back(index);
        }
        EXPECT_EQ(indices(near), expected) << "query " << query;
        // The corners handed out for both queries are the listed triangles', in the lists' order;
        // a call without room for them all says how many there are.
        for (bool withNear : {false, true}) {
            const std::vector<int> listedIndices = withNear ? expected : indices(whole);
            std::vector<CollisionTriangle> copied(listedIndices.size() + 1);
            D3DXVECTOR3* nearMin = withNear ? &nearLow : nullptr;
            D3DXVECTOR3* nearMax = withNear ? &nearHigh : nullptr;
            ASSERT_EQ(collision->GetBoxCollisionTriangles(&low, &high, nearMin, nearMax, copied.data(), int(copied.size())),
                      int(listedIndices.size()));
            EXPECT_EQ(collision->GetBoxCollisionTriangles(&low, &high, nearMin, nearMax, copied.data(), 0),
                      int(listedIndices.size()));
            for (size_t i = 0; i < listedIndices.size(); ++i) {
                const PolygonInfoItem* polygon = collision->GetPolygonInfoItem(static_cast<unsigned long>(listedIndices[i]));
                EXPECT_EQ(copied[i].listIndex, listedIndices[i]);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(copied[i].vertex[k], polygon->vertex[k]);
            }
        }
        listed += expected.size();
        left += size_t(whole.GetItemCount()) - expected.size();
    }
    EXPECT_GT(listed, 100u);
    EXPECT_GT(left, 100u);
}

// The sphere collider asks for the triangles within a sphere's reach while the order is the
// whole box's: every triangle of the box query's list that comes within the reach must be
// listed, in that list's order, and nothing else but triangles whose bounds come within it.
TEST_F(NearQuery, SphereQueryListsEveryTriangleWithinReachInTheWholeBoxsOrder) {
    Kro_DX8_CollisionObject* collision = BumpyGround();
    ASSERT_NE(collision, nullptr);
    auto next = [this](float low, float high) { return Next(low, high); };
    size_t within = 0, listedInAll = 0;
    for (int query = 0; query < 120; ++query) {
        D3DXVECTOR3 centre(next(-7, 7), next(-1.5f, 1.5f), next(-7, 7));
        D3DXVECTOR3 half(next(0, 2.5f), next(0, 1.5f), next(0, 2.5f));
        D3DXVECTOR3 low = centre - half, high = centre + half;
        D3DXVECTOR3 point = centre + D3DXVECTOR3(next(-1, 1), next(-1, 1), next(-1, 1));
        const float reach = next(0, 1.6f);
        std::vector<CollisionTriangle> whole(4096), near(4096);
        whole.resize(size_t(collision->GetBoxCollisionTriangles(&low, &high, nullptr, nullptr, whole.data(), 4096)));
        const int count = collision->GetSphereCollisionTriangles(&low, &high, &point, reach, near.data(), 4096);
        ASSERT_EQ(collision->GetSphereCollisionTriangles(&low, &high, &point, reach, nullptr, 0), count);
        near.resize(size_t(count));
        // Each listed once, with its corners, and its bounds within the reach.
        std::vector<int> listed;
        for (const CollisionTriangle& t : near) {
            const PolygonInfoItem* polygon = collision->GetPolygonInfoItem(static_cast<unsigned long>(t.listIndex));
            ASSERT_NE(polygon, nullptr);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(t.vertex[k], polygon->vertex[k]);
            double squared = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const float a = (&t.vertex[0].x)[axis], b = (&t.vertex[1].x)[axis], c = (&t.vertex[2].x)[axis];
                const double p = (&point.x)[axis];
                const double gap = std::max({std::min({a, b, c}) - p, p - std::max({a, b, c}), 0.0});
                squared += gap * gap;
            }
            EXPECT_LE(squared, 1.0001 * reach * reach + 1e-9) << "query " << query << ", triangle " << t.listIndex;
            EXPECT_EQ(std::count(listed.begin(), listed.end(), t.listIndex), 0) << "query " << query;
            listed.push_back(t.listIndex);
        }
        // The box query's triangles within the reach, in its order, among them.
        size_t at = 0;
        for (const CollisionTriangle& t : whole) {
            PolygonInfoItem* polygon = collision->GetPolygonInfoItem(static_cast<unsigned long>(t.listIndex));
            if (!(collision->SqrDistancePointPoly(point, polygon) < 0.999f * reach * reach)) continue;
            ++within;
            while (at < listed.size() && listed[at] != t.listIndex) ++at;
            ASSERT_LT(at, listed.size()) << "query " << query << ": triangle " << t.listIndex
                                         << " missing or out of the box query's order";
        }
        listedInAll += listed.size();
    }
    EXPECT_GT(within, 200u);
    EXPECT_GT(listedInAll, within);
}

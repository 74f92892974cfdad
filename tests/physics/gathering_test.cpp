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

class NearQuery : public MeshGroundEngine {};

// The sphere collider asks for the triangles near the sphere within its wider query box: the
// answer must be the whole box's answer, in its order, less only triangles whose bounds lie apart
// from the near box; the corners the collision object copies out for the colliders are those of
// the same triangles in the same order. A bumpy grid in a deep tree of small leaves puts most
// triangles in several leaves, where a narrower walk would meet them in another order.
TEST_F(NearQuery, ListsTheWholeBoxsTrianglesInTheirOrderLessThoseApartFromTheNearBox) {
    MeshGround(nullptr, Body(), 12, 1.0f, [](int i, int j) { return 0.3f * float((i * 7 + j * 3) % 5) - 0.6f; });
    Kro_DX8_CollisionObject* collision = groundCollision;
    ASSERT_NE(collision, nullptr);
    collision->SetTreePolyLeafCount(2);
    collision->SetTreeDepth(10);
    ASSERT_TRUE(collision->BuildBSPTree());
    // The queries' values spread over [low, high) by a golden-ratio step per query.
    float spread = 0.0f;
    auto next = [&spread](float low, float high) {
        spread = spread + 0.618034f - std::floor(spread + 0.618034f);
        return low + (high - low) * spread;
    };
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

/*
 * Reports which linked collision object a box touches. The box is the cube from -0.5 to 0.5 on
 * each axis, placed by the matrix linked at link 0, and the objects are linked at link 1. For each
 * object in link order, the box is moved into the object's space to collect candidate polygons by
 * bounding box. Each candidate triangle is then moved into the box's space, where a per-axis
 * extent check rejects it cheaply before the exact triangle-box test. The result, also kept in
 * value, is the 1-based position of the first object hit, or -1 when none is hit.
 */
#include "physics/collision_box_check.h"

#include <cstdint>

#include "outside/matrix_channel.h"
#include "physics/collision_object.h"

namespace {
constexpr float kNoHit = -1.0f;
constexpr float kHalf = 0.5f;
}  // namespace

Kro_DX8_CollisionBoxCheck::Kro_DX8_CollisionBoxCheck() {
    SetChannelName("DX8 CollisionBoxCheck");
    SetChildCreationCount(0);
    SetChildCreateType(physics::MakeLink("Box position", "Matrix", KRO_MATRIX_CHANNEL_GUID, 0), 0);
    SetChildCreateType(
        physics::MakeLink("Collision Objects", "DX8 CollisionObject", KRO_DX8_COLLISION_OBJECT_GUID, -1), 1);
}

Kro_DX8_CollisionBoxCheck::~Kro_DX8_CollisionBoxCheck() = default;

// Replaces min and max with the bounds of the box's eight corners after transforming them by m. An
// identity matrix leaves them as they are. For example, the unit cube rotated 45° about z spans
// about ±0.707 in x and y.
void Kro_DX8_CollisionBoxCheck::CalculateAABBBox(D3DXVECTOR3* min, D3DXVECTOR3* max, D3DXMATRIX m) {
    if (!min || !max) return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (m == identity) return;
    D3DXVECTOR3 low = *min, high = *max;
    for (int corner = 0; corner < 8; ++corner) {
        D3DXVECTOR3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        D3DXVec3TransformCoord(&p, &p, &m);
        if (corner == 0) {
            *min = *max = p;
            continue;
        }
        D3DXVec3Minimize(min, min, &p);
        D3DXVec3Maximize(max, max, &p);
    }
}

float Kro_DX8_CollisionBoxCheck::GetFloat() {
    auto* placement = GetChildOfType<Kro_MatrixChannel>(0, KRO_MATRIX_CHANNEL_GUID);
    int count = GetChildLinkPositionCount(1);
    Vek_List work;
    // The result is reset on every call, so a hit from an earlier frame cannot persist.
    value = kNoHit;
    if (!placement) return kNoHit;
    for (int i = 0; i < count; ++i) {
        auto* object =
            ChannelOfType<Kro_DX8_CollisionObject>(GetChildFromLinkPosition(1, i), KRO_DX8_COLLISION_OBJECT_GUID);
        if (!object) continue;
        D3DXMATRIX box = placement->GetMatrix();
        D3DXMATRIX world = object->GetObjectWorld();
        D3DXMATRIX worldInverse, boxInverse;
        // A box or object matrix without inverse has no space to test in: that object is not met.
        if (!D3DXMatrixInverse(&worldInverse, nullptr, &world) || !D3DXMatrixInverse(&boxInverse, nullptr, &box))
            continue;
        D3DXVECTOR3 min(-kHalf, -kHalf, -kHalf), max(kHalf, kHalf, kHalf);
        // With D3DX row vectors, box × worldInverse carries the box's local space through the
        // world into the object's space.
        CalculateAABBBox(&min, &max, box * worldInverse);
        work.ReleaseItems();
        object->AddBoxCollisionPolygonsToList(&work, &min, &max);
        // The reverse path carries object vertices into the box's space, where the box is the cube
        // around the origin with half size 0.5.
        D3DXMATRIX toBox = world * boxInverse;
        for (int k = 0; k < work.GetItemCount(); ++k) {
            // The list items carry polygon indices stored as pointer values.
            auto index = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(work.GetItem(k)));
            PolygonInfoItem* polygon = object->GetPolygonInfoItem(index);
            if (!polygon) continue;
            float triangle[3][3];
            bool apart = false;
            for (int v = 0; v < 3; ++v) {
                D3DXVECTOR3 p;
                D3DXVec3TransformCoord(&p, &polygon->vertex[v], &toBox);
                triangle[v][0] = p.x;
                triangle[v][1] = p.y;
                triangle[v][2] = p.z;
            }
            // If the triangle's extent on any box axis lies wholly outside -0.5 to 0.5, the
            // triangle cannot touch the box.
            for (int axis = 0; axis < 3 && !apart; ++axis) {
                float low = triangle[0][axis], high = low;
                for (int v = 1; v < 3; ++v) {
                    low = triangle[v][axis] < low ? triangle[v][axis] : low;
                    high = triangle[v][axis] > high ? triangle[v][axis] : high;
                }
                apart = high < -kHalf || low > kHalf;
            }
            if (apart) continue;
            float centre[3] = {0.0f, 0.0f, 0.0f}, half[3] = {kHalf, kHalf, kHalf};
            if (object->triBoxOverlap(centre, half, triangle)) {
                // The 1-based position keeps the first object distinct from the no-hit value of
                // -1.
                value = float(i + 1);
                return value;
            }
        }
    }
    return value;
}

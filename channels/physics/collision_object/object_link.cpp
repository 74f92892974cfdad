// The collision object's link to its 3D object: the object's world matrix and the gathering of the
// triangles of its collision-enabled surfaces.
#include "outside/surface_channel.h"
#include "physics/collision_object.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

namespace {
// The object data's polygon type of a triangle list.
constexpr int kTriangleList = 4;
}  // namespace

D3DXMATRIX Kro_DX8_CollisionObject::GetObjectWorld() {
    if (auto* object = GetChildOfType<Kro_DX8_ObjectChannel>(0, KRO_OBJECT_CHANNEL_GUID)) return object->GetObjectMatrix();
    D3DXMATRIX identity;
    return *D3DXMatrixIdentity(&identity);
}

bool Kro_DX8_CollisionObject::BuildPolygonList(D3DXVECTOR3* boundsMin, D3DXVECTOR3* boundsMax) {
    auto* object = GetChildOfType<Kro_DX8_ObjectChannel>(0, KRO_OBJECT_CHANNEL_GUID);
    if (!object || !boundsMin || !boundsMax) return false;
    bool first = true;
    for (int i = 0; i < object->GetSurfaceCount(); ++i) {
        Kro_DX8_SurfaceChannel* surface = object->Getsurface(i);
        if (!surface || !surface->IsCollisionEnabled()) continue;
        auto* data = ChannelOfType<Kro_DX8_ObjectDataChannel>(surface->GetChild(0), KRO_OBJECT_DATA_CHANNEL_GUID);
        if (!data) continue;
        data->UpdateData();
        if (data->GetPolygonType() != kTriangleList || data->GetIndexCount() <= 0) continue;
        for (int b = 0; b < data->GetIndexCount(); b += 3) {
            D3DXVECTOR3 v[3];
            for (int k = 0; k < 3; ++k) v[k] = data->GetVertexPosition(data->GetIndexes(static_cast<unsigned long>(b + k)));
            if (!AddPolygon(v[0], v[1], v[2], uint32_t(b), boundsMin, boundsMax, first)) return true;
            first = false;
        }
    }
    return true;
}

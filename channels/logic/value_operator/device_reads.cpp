// The value operator's operations that read the device channel and 3D objects.
#include "d3dx8/d3dx8math.h"
#include "logic/value_operator.h"
#include "outside/matrix_channel.h"
#include "scene/device_channel.h"
#include "scene/object_channel.h"

float Kro_ValueOperator::ObjectInView() {
    auto* object = static_cast<Kro_DX8_ObjectChannel*>(GetChildFromLinkGuid(KRO_OBJECT_CHANNEL_GUID, 0));
    // The object draws with the one device channel, which this operator holds too.
    IDirect3DDevice8* d3d = device ? device->GetDirect3dDevice() : nullptr;
    if (!object || !d3d) return 0.0f;
    D3DXMATRIX saved = device->GetWorldMatrix();
    D3DXMATRIX world = object->GetObjectMatrix();
    d3d->SetTransform(D3DTS_WORLD, &world);
    bool visible = object->GetIfObjectIsVisible();
    d3d->SetTransform(D3DTS_WORLD, &saved);
    return visible ? 1.0f : 0.0f;
}

float Kro_ValueOperator::CameraDistance() {
    auto* m = static_cast<Kro_MatrixChannel*>(GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, 0));
    if (!m || !device) return 0.0f;
    D3DXMATRIX camera = device->GetCameraMatrix(), place;
    if (!D3DXMatrixInverse(&place, nullptr, &camera)) return 0.0f;  // no camera position
    D3DXMATRIX object = m->GetMatrix();
    D3DXVECTOR3 between(object._41 - place._41, object._42 - place._42, object._43 - place._43);
    return D3DXVec3Length(&between);
}

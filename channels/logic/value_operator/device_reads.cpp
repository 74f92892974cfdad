// The value operator's operations that read the device channel and 3D objects.
#include "d3dx8/d3dx8math.h"
#include "logic/value_operator.h"
#include "outside/matrix_channel.h"
#include "scene/device_channel.h"

float Kro_ValueOperator::ObjectInView() { return 0.0f; }

float Kro_ValueOperator::CameraDistance() {
    auto* m = static_cast<Kro_MatrixChannel*>(GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, 0));
    if (!m || !device) return 0.0f;
    D3DXMATRIX camera = device->GetCameraMatrix(), place;
    if (!D3DXMatrixInverse(&place, nullptr, &camera)) return 0.0f;  // no camera position
    D3DXMATRIX object = m->GetMatrix();
    D3DXVECTOR3 between(object._41 - place._41, object._42 - place._42, object._43 - place._43);
    return D3DXVec3Length(&between);
}

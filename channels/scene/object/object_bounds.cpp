// The 3D object channel: the local box from the surfaces' object data, the world box, culling.
#include "outside/surface_channel.h"
#include "scene/channel_records.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

void Kro_DX8_ObjectChannel::SetUseFullObjectCulling(bool use) {
    useFullObjectCulling = use;
    // Switching culling on recomputes the local box at once; switching it off leaves both boxes as
    // they are.
    if (use) CalculateCulling();
}

bool Kro_DX8_ObjectChannel::GetUseFullObjectCulling() { return useFullObjectCulling; }

void Kro_DX8_ObjectChannel::CalculateCulling() {
    bool first = true;
    for (int entry = kFirstSurfaceEntry; entry < GetChildCount(); ++entry) {
        Kro_DX8_SurfaceChannel* surface = SurfaceAt(entry);
        Vek_Channel* data = surface ? surface->GetChild(0) : nullptr;
        // Only a surface whose first child has the object data base type contributes; any other is
        // skipped.
        if (!scene::HasBaseType(data, KRO_OBJECT_DATA_CHANNEL_GUID)) continue;
        auto* objectData = static_cast<Kro_DX8_ObjectDataChannel*>(data);
        // boxComputed stays false when no surface has object data, so the local box keeps its
        // previous value and GetBoundingBoxMinMax retries on each call.
        boxComputed = true;
        BoundingBox box{objectData->GetBoundingBoxMin(), objectData->GetBoundingBoxMax()};
        // The first box found replaces the local box left from before; each later one is united
        // with it.
        if (!first) box = scene::UniteBoxes(box, BoundingBox{localMin, localMax});
        localMin = box.min;
        localMax = box.max;
        first = false;
    }
}

void Kro_DX8_ObjectChannel::DoTransFormMinMax(D3DXMATRIX matrix) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // An exact match with identity skips the transform, so the world box equals the local box.
    if (matrix == identity) {
        worldMin = localMin;
        worldMax = localMax;
        return;
    }
    BoundingBox box = scene::TransformBox(BoundingBox{localMin, localMax}, matrix);
    worldMin = box.min;
    worldMax = box.max;
}

void Kro_DX8_ObjectChannel::GetBoundingBoxMinMax(D3DXVECTOR3* min, D3DXVECTOR3* max) {
    if (!boxComputed) CalculateCulling();
    // The matrix is recomputed only on the first call in a frame, but the world box is transformed
    // again on every call.
    DoTransFormMinMax(GetObjectMatrix());
    if (min) *min = worldMin;
    if (max) *max = worldMax;
}

// The object data channel: the local bounding box and the box under a matrix.
#include <cstring>

#include "scene/object_data_channel.h"

void Kro_DX8_ObjectDataChannel::MakeObjectSizeBoundrys(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    // Without positions both references keep whatever the caller put in them.
    if (!positions || vertexCount <= 0) return;
    min = max = positions[0];
    for (int i = 1; i < vertexCount; ++i) {
        D3DXVec3Minimize(&min, &min, &positions[i]);
        D3DXVec3Maximize(&max, &max, &positions[i]);
    }
}

void Kro_DX8_ObjectDataChannel::CalculateBoundingBox() {
    // This path needs a built vertex buffer: without a device nothing is computed and
    // localBoxValid stays false. The build itself clears localBoxValid, so the box is taken
    // afterwards.
    if (!buffersValid) CreateVertexBuffer();
    if (!vertexBuffer || GetVertexCount() <= 0) return;
    // Positions come through the virtual getter, so a derived class's positions are used. Without
    // a position array Fetch gives zero vectors and the box is (0, 0, 0) to (0, 0, 0).
    D3DXVECTOR3 min = GetVertexPosition(0), max = min;
    const int count = GetVertexCount();
    for (int i = 1; i < count; ++i) {
        D3DXVECTOR3 p = GetVertexPosition(static_cast<unsigned long>(i));
        D3DXVec3Minimize(&min, &min, &p);
        D3DXVec3Maximize(&max, &max, &p);
    }
    localMin = min;
    localMax = max;
    localBoxValid = true;
}

D3DXVECTOR3 Kro_DX8_ObjectDataChannel::GetBoundingBoxMin() {
    if (!localBoxValid) CalculateBoundingBox();
    return localMin;
}

D3DXVECTOR3 Kro_DX8_ObjectDataChannel::GetBoundingBoxMax() {
    if (!localBoxValid) CalculateBoundingBox();
    return localMax;
}

BoundingBox Kro_DX8_ObjectDataChannel::GetObjectTransformedMinMaxBox(D3DXMATRIX matrix) {
    if (!localBoxValid) CalculateBoundingBox();
    // The cached box is reused only when the matrix is byte-for-byte the same and Release has not
    // marked the cache stale.
    if (!transformedBoxStale && std::memcmp(&matrix, &transformedBoxMatrix, sizeof matrix) == 0)
        return BoundingBox{transformedMin, transformedMax};
    transformedBoxMatrix = matrix;
    transformedBoxStale = false;
    // For example, a local box (0, 0, 0) to (1, 1, 1) under a translation by (5, 0, 0) gives (5,
    // 0, 0) to (6, 1, 1).
    BoundingBox box = scene::TransformBox(BoundingBox{localMin, localMax}, matrix);
    transformedMin = box.min;
    transformedMax = box.max;
    return box;
}

BoundingBox Kro_DX8_ObjectDataChannel::GetObjectTransformedMinMaxBox() {
    // The world matrix is the one CallChannel took from the device or SetWorldMatrix gave.
    return GetObjectTransformedMinMaxBox(worldMatrix);
}

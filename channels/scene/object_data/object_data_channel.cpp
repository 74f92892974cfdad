// The object data channel: construction, release and the per-vertex and index data.
#include <algorithm>
#include <cstring>
#include <new>

#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "scene/channel_records.h"
#include "scene/object_data_channel.h"

namespace {

// An array of `count` value-initialised entries holding the first min(count, keep) of `old`
// (which is freed); null when it cannot be allocated.
template <class T>
T* Resized(T* old, int keep, int count) {
    // The trailing () value-initialises the new entries to zero. For example, keep 4 and count 6
    // copies four entries and zeroes two.
    T* fresh = new (std::nothrow) T[static_cast<size_t>(count)]();
    // The old array is freed in every case, so an allocation failure leaves a null array and its
    // data lost.
    if (fresh && old) std::copy(old, old + std::min(keep, count), fresh);
    delete[] old;
    return fresh;
}

// Allocates the array at `count` entries when it does not exist yet.
template <class T>
void Ensure(T*& array, int count) {
    // A negative count allocates an empty array.
    if (!array) array = new (std::nothrow) T[static_cast<size_t>(std::max(count, 0))]();
}

// Stores the value when the index is within the count, allocating the array first when needed.
template <class T>
bool Store(T*& array, int count, int index, const T& value) {
    // The array is allocated at the current count on its first write.
    Ensure(array, count);
    if (array && index >= 0 && index < count) array[index] = value;
    // The result is true even when the index is out of range or the allocation failed.
    return true;
}

// The entry, or a zero value outside the count or without the array.
template <class T>
T Fetch(const T* array, int count, unsigned long index) {
    // The counts passed here are never negative, so the unsigned comparison rejects every index at
    // or past the count.
    return array && index < static_cast<unsigned long>(count) ? array[index] : T();
}

template <class T>
void Free(T*& array) {
    delete[] array;
    array = nullptr;
}

}  // namespace

Kro_DX8_ObjectDataChannel::Kro_DX8_ObjectDataChannel() {
    SetChannelName("DX8 3D ObjectData");
    // Two child links, for the texture matrices of sets 0 and 1.
    SetChildCreationCount(2);
    SetChildCreateType(scene::MakeSingleLink(0, "Texture Matrix Set 0", "Matrix", KRO_MATRIX_CHANNEL_GUID, false), 0);
    SetChildCreateType(scene::MakeSingleLink(1, "Texture Matrix Set 1", "Matrix", KRO_MATRIX_CHANNEL_GUID, false), 1);
    // Plain new throws on failure; each set starts at offsets 0 and scales 1.
    texOffsets = new VertTUVOffset[kTextureSets];
    // Identity matrices keep the first box comparison and the first transformed box well defined.
    D3DXMatrixIdentity(&transformedBoxMatrix);
    D3DXMatrixIdentity(&worldMatrix);
}

Kro_DX8_ObjectDataChannel::~Kro_DX8_ObjectDataChannel() {
    // The arrays go first, then the device buffers, the indices and the offsets.
    ReleaseVertexData();
    InvalidateDeviceObjects();
    Free(indices);
    Free(texOffsets);
}

void Kro_DX8_ObjectDataChannel::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_FLOAT_CHANNEL_GUID, dependencies);
    AddChannelGuidDepend(KRO_DEVICE_USE_GUID, dependencies);
}

void Kro_DX8_ObjectDataChannel::Release() {
    ReleaseVertexData();
    InvalidateDeviceObjects();
    Free(indices);
    indexCount = 0;
    vertexFormat = 0;
    // D3DPT_TRIANGLELIST is polygon type 4.
    polygonType = D3DPT_TRIANGLELIST;
    buffersValid = false;
    localBoxValid = false;
    // The next transformed box is recomputed, even for the same matrix.
    transformedBoxStale = true;
}

void Kro_DX8_ObjectDataChannel::ReleaseVertexData() {
    Free(positions);
    Free(normals);
    for (D3DXVECTOR2*& set : texCoords) Free(set);
    Free(colors);
    localBoxValid = false;
    buffersValid = false;
    // A count of 0 keeps the rule that every array holds at least vertexCount entries.
    vertexCount = 0;
}

// The pointers are nulled after release, so a second call does nothing.
void Kro_DX8_ObjectDataChannel::InvalidateDeviceObjects() {
    buffersValid = false;
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) indexBuffer->Release();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
}

void Kro_DX8_ObjectDataChannel::UpdateData() {
    if (!buffersValid) CreateVertexBuffer();
}

void Kro_DX8_ObjectDataChannel::SetVertexCount(int count) {
    // A negative count is ignored.
    if (count < 0) return;
    // With a count of 0 the arrays keep their old length, which still meets the rule.
    if (count > 0) {
        // Every array is kept at the count, so no index below it can reach past an array.
        int keep = vertexCount;
        // Positions are always allocated at the new count; the other arrays only when they exist.
        // From 3 to 5 vertices, entries 3 and 4 become zero.
        positions = Resized(positions, keep, count);
        if (normals) normals = Resized(normals, keep, count);
        for (D3DXVECTOR2*& set : texCoords)
            if (set) set = Resized(set, keep, count);
        if (colors) colors = Resized(colors, keep, count);
    }
    // A changed count makes the next use rebuild the buffers.
    if (count != vertexCount) buffersValid = false;
    vertexCount = count;
}

int Kro_DX8_ObjectDataChannel::GetVertexCount() { return vertexCount; }

void Kro_DX8_ObjectDataChannel::SetIndexCount(int count) {
    // Existing indices are discarded; the next SetIndex allocates zeroed storage at the new count.
    Free(indices);
    indexCount = std::max(count, 0);
}

int Kro_DX8_ObjectDataChannel::GetIndexCount() { return indexCount; }

bool Kro_DX8_ObjectDataChannel::SetIndex(unsigned short value, int position) {
    // Allocated lazily at the current index count, as with the vertex arrays.
    Ensure(indices, indexCount);
    if (indices && position >= 0 && position < indexCount) {
        indices[position] = value;
        return true;
    }
    // An out-of-range position is reported and returns false.
    if (engine) engine->showErrorMessage("SetIndex index our of range!! : ", position);
    return false;
}

unsigned short Kro_DX8_ObjectDataChannel::GetIndexes(unsigned long position) {
    return Fetch(indices, indexCount, position);
}

bool Kro_DX8_ObjectDataChannel::SetVertexPosition(D3DXVECTOR3 position, int index) {
    return Store(positions, vertexCount, index, position);
}

D3DXVECTOR3 Kro_DX8_ObjectDataChannel::GetVertexPosition(unsigned long index) {
    return Fetch(positions, vertexCount, index);
}

bool Kro_DX8_ObjectDataChannel::SetVertexNormal(D3DXVECTOR3 normal, int index) {
    return Store(normals, vertexCount, index, normal);
}

D3DXVECTOR3 Kro_DX8_ObjectDataChannel::GetVertexNormals(unsigned long index) {
    return Fetch(normals, vertexCount, index);
}

bool Kro_DX8_ObjectDataChannel::SetVertexTUCoord(int set, D3DXVECTOR2 uv, int index) {
    if (set < 0 || set >= kTextureSets) return false;
    return Store(texCoords[set], vertexCount, index, uv);
}

D3DXVECTOR2 Kro_DX8_ObjectDataChannel::GetVertexTUV(int set, unsigned long index) {
    if (set < 0 || set >= kTextureSets) return D3DXVECTOR2();
    return Fetch(texCoords[set], vertexCount, index);
}

bool Kro_DX8_ObjectDataChannel::SetVertexColor(unsigned long color, int index) {
    // The colour is stored as 32 bits.
    return Store(colors, vertexCount, index, static_cast<uint32_t>(color));
}

unsigned long Kro_DX8_ObjectDataChannel::GetVertexColor(unsigned long index) {
    return Fetch(colors, vertexCount, index);
}

void Kro_DX8_ObjectDataChannel::SetPolygonType(int type) { polygonType = type; }
int Kro_DX8_ObjectDataChannel::GetPolygonType() { return polygonType; }

bool Kro_DX8_ObjectDataChannel::GetVertexPositionUse() { return positions != nullptr; }
bool Kro_DX8_ObjectDataChannel::GetVertexNormalUse() { return normals != nullptr; }
bool Kro_DX8_ObjectDataChannel::GetVertexTUUse(int set) {
    return set >= 0 && set < kTextureSets && texCoords[set] != nullptr;
}
bool Kro_DX8_ObjectDataChannel::GetVertexColorUse() { return colors != nullptr; }
unsigned long Kro_DX8_ObjectDataChannel::GetFVFlags() { return vertexFormat; }
unsigned long Kro_DX8_ObjectDataChannel::GetVertexSize() { return vertexSize; }

// An empty hook that derived classes override.
void Kro_DX8_ObjectDataChannel::DoCustomPreRenderStates() {}

void Kro_DX8_ObjectDataChannel::SetWorldMatrix(D3DXMATRIX matrix) {
    worldMatrix = matrix;
    // CallChannel consumes this flag, so the matrix replaces the device's world matrix for one
    // call.
    worldMatrixGiven = true;
}

D3DXMATRIX Kro_DX8_ObjectDataChannel::GetWorldMatrix() { return worldMatrix; }

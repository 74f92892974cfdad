// The object data channel: building the vertex and index buffers, streaming and drawing them.
#include <cstring>
#include <new>
#include <vector>

#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "scene/device_channel.h"
#include "scene/object_data_channel.h"

namespace {

// The vertex format and stride of the arrays that exist.
struct VertexLayout {
    // The Direct3D flexible vertex format flags.
    uint32_t format = 0;
    // Bytes per interleaved vertex.
    uint32_t stride = 0;
};

// For example, positions, normals and set 1 only give XYZ | NORMAL | TEX2 and a stride of 12 + 12
// + 16 = 40.
VertexLayout LayoutOf(bool positions, bool normals, bool colors, const bool sets[3]) {
    VertexLayout l;
    if (positions) l.format |= D3DFVF_XYZ, l.stride += 12;
    if (normals) l.format |= D3DFVF_NORMAL, l.stride += 12;
    if (colors) l.format |= D3DFVF_DIFFUSE, l.stride += 4;
    // The texture count comes from the highest set that exists, since Direct3D numbers sets
    // consecutively: only set 2 gives TEX3 and 24 bytes, with sets 0 and 1 also written.
    if (sets[2]) l.format |= D3DFVF_TEX3, l.stride += 24;
    else if (sets[1]) l.format |= D3DFVF_TEX2, l.stride += 16;
    else if (sets[0]) l.format |= D3DFVF_TEX1, l.stride += 8;
    return l;
}

void Put(std::vector<uint8_t>& out, size_t& at, const void* data, size_t size) {
    // There is no bounds check; the caller sizes the block to stride × vertex count, which the
    // writes fill exactly.
    std::memcpy(out.data() + at, data, size);
    at += size;
}

}  // namespace

// deviceChannel is held by the device-use base.
Kro_DX8_DirectGraphicsChannel* Kro_DX8_ObjectDataChannel::Graphics() { return deviceChannel; }

IDirect3DDevice8* Kro_DX8_ObjectDataChannel::Device() {
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    return graphics ? graphics->GetDirect3dDevice() : nullptr;
}

uint32_t Kro_DX8_ObjectDataChannel::CurrentFormat(uint32_t* stride) {
    const bool sets[3] = {texCoords[0] != nullptr, texCoords[1] != nullptr, texCoords[2] != nullptr};
    VertexLayout l = LayoutOf(positions != nullptr, normals != nullptr, colors != nullptr, sets);
    if (stride) *stride = l.stride;
    return l.format;
}

bool Kro_DX8_ObjectDataChannel::CreateVertexBuffer() {
    // Cleared first, so every early return leaves the buffers marked invalid.
    buffersValid = false;
    IDirect3DDevice8* device = Device();
    if (!device || vertexCount <= 0) return false;
    // A rebuild makes the local box be recomputed on its next request.
    localBoxValid = false;
    // Buffers of an earlier build go first: a build replaces them, and a device reset is refused
    // while any default-pool buffer lives.
    InvalidateDeviceObjects();

    uint32_t stride = 0;
    vertexFormat = CurrentFormat(&stride);
    vertexSize = stride;
    // The product is taken in 64 bits: 40 bytes × 2^20 vertices is 40 MiB, while any length above
    // 4 GiB is refused before the UINT cast.
    const uint64_t length = uint64_t(stride) * uint64_t(vertexCount);
    if (stride == 0 || length > 0xFFFFFFFFu ||
        device->CreateVertexBuffer(static_cast<UINT>(length), vertexUsage, vertexFormat, D3DPOOL_DEFAULT,
                                   &vertexBuffer) != D3D_OK) {
        // The pointer is reset so later code sees no vertex buffer.
        vertexBuffer = nullptr;
        // engine may be null; the report then lists the channel, its group's file, the count and
        // the stride.
        if (engine) {
            engine->showErrorMessage("Failed to create vertex buffer");
            engine->showErrorMessage(GetChannelName());
            if (GetChannelGroup()) engine->showErrorMessage(ReportPath(GetChannelGroup()->GetChannelGroupFileName()));
            engine->showErrorMessage("Vertex count", vertexCount);
            engine->showErrorMessage("Vertex size", static_cast<int>(stride));
        }
        return false;
    }

    // Interleave once into a staging block: position, normal, colour, sets 0 to 2. A set below
    // the highest one that exists is zero.
    const int highestSet = texCoords[2] ? 2 : texCoords[1] ? 1 : texCoords[0] ? 0 : -1;
    // The staging block is exactly as long as the buffer, because each vertex writes the same
    // parts that CurrentFormat counted.
    std::vector<uint8_t> staging(static_cast<size_t>(length));
    size_t at = 0;
    const D3DXVECTOR2 zero;
    for (int i = 0; i < vertexCount; ++i) {
        if (positions) Put(staging, at, &positions[i], 12);
        if (normals) Put(staging, at, &normals[i], 12);
        if (colors) Put(staging, at, &colors[i], 4);
        for (int set = 0; set <= highestSet; ++set) Put(staging, at, texCoords[set] ? &texCoords[set][i] : &zero, 8);
    }
    BYTE* data = nullptr;
    // A lock range of 0, 0 locks the whole buffer; on failure both buffers are released.
    if (vertexBuffer->Lock(0, 0, &data, 0) != D3D_OK || !data) {
        if (engine) engine->showErrorMessage("Couldn't lock buffer");
        InvalidateDeviceObjects();
        return false;
    }
    std::memcpy(data, staging.data(), staging.size());
    vertexBuffer->Unlock();

    // A mesh without indices (points) has no index buffer: Direct3D makes none of length 0.
    if (indexCount > 0) {
        // Two bytes for each 16-bit index.
        if (device->CreateIndexBuffer(static_cast<UINT>(2 * uint64_t(indexCount)), D3DUSAGE_WRITEONLY,
                                      D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indexBuffer) != D3D_OK) {
            indexBuffer = nullptr;
            if (engine) engine->showErrorMessage("Couldn't CreateIndexBuffer");
            InvalidateDeviceObjects();
            return false;
        }
        if (indexBuffer->Lock(0, 0, &data, 0) != D3D_OK || !data) {
            if (engine) engine->showErrorMessage("Couldn't lock INDEX buffer");
            InvalidateDeviceObjects();
            return false;
        }
        if (indices) {
            // Every index is checked against the vertex count before any is copied. One out of
            // range unlocks the buffer, releases both buffers and refuses the build.
            for (int i = 0; i < indexCount; ++i)
                if (indices[i] >= vertexCount) {
                    indexBuffer->Unlock();
                    if (engine) engine->showMessageBox("Kro_DX8_ObjectDataChannel::CreateVertexBuffer Invalid index data");
                    InvalidateDeviceObjects();
                    return false;
                }
            std::memcpy(data, indices, 2 * static_cast<size_t>(indexCount));
        } else {
            if (engine) engine->showErrorMessage("Index buffer == NULL!!!");
        }
        indexBuffer->Unlock();
    }

    // SetTimeStamp runs only after a complete build.
    buffersValid = true;
    SetTimeStamp();
    return true;
}

void Kro_DX8_ObjectDataChannel::BindBuffers(IDirect3DDevice8* device, int stream) {
    // In Direct3D 8 a vertex format code passed as the shader selects the fixed-function pipeline.
    device->SetVertexShader(vertexFormat);
    device->SetStreamSource(static_cast<UINT>(stream), vertexBuffer, vertexSize);
    // A point mesh binds a null index buffer here; the base vertex index is 0.
    device->SetIndices(indexBuffer, 0);
}

void Kro_DX8_ObjectDataChannel::DrawBuffers(IDirect3DDevice8* device) {
    if (!buffersValid) return;
    // Primitive counts come from the index count: 7 indices in a line list make 3 lines, leaving
    // the last index unused; 5 in a strip make 4; 10 in a triangle list make 3.
    const UINT vertices = static_cast<UINT>(vertexCount);
    // Counts of 0 (and the strip of one index) draw nothing: Direct3D refuses empty draws.
    switch (polygonType) {
        case D3DPT_POINTLIST:
            // Point lists draw the vertices in order and ignore the indices.
            if (vertices > 0) device->DrawPrimitive(D3DPT_POINTLIST, 0, vertices);
            break;
        case D3DPT_LINELIST:
            if (indexCount / 2 > 0 && indexBuffer)
                device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, vertices, 0, static_cast<UINT>(indexCount / 2));
            break;
        case D3DPT_LINESTRIP:
            if (indexCount - 1 > 0 && indexBuffer)
                device->DrawIndexedPrimitive(D3DPT_LINESTRIP, 0, vertices, 0, static_cast<UINT>(indexCount - 1));
            break;
        case D3DPT_TRIANGLELIST:
            if (indexCount / 3 > 0 && indexBuffer)
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, static_cast<UINT>(indexCount / 3));
            break;
        // Strip and fan triangle types, and any other value, draw nothing.
        default:
            break;
    }
}

bool Kro_DX8_ObjectDataChannel::SetDataToStream(int stream) {
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    IDirect3DDevice8* device = Device();
    if (!device) return false;
    // graphics is not null here, because the device came from it. Stage 0 gets two-component
    // texture transforms before the matrices are sent.
    graphics->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    StreamTextureMatrices();
    // Built on demand, then checked again because the build can fail.
    if (!buffersValid) CreateVertexBuffer();
    if (!buffersValid) return false;
    // An object outside the view returns false, so the caller skips the draw.
    if (!GetIfObjectIsVisible()) return false;
    BindBuffers(device, stream);
    return true;
}

bool Kro_DX8_ObjectDataChannel::GetIfObjectIsVisible() {
    // Meshes of 0 to 3 vertices, and those without a box or a device channel, count as visible.
    if (vertexCount < 4) return true;
    if (!localBoxValid) CalculateBoundingBox();
    if (!localBoxValid) return true;
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    if (!graphics) return true;
    BoundingBox box = GetObjectTransformedMinMaxBox();
    return graphics->CheckAABBVisible(box.min, box.max);
}

void Kro_DX8_ObjectDataChannel::CallChannel() {
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    // A matrix from SetWorldMatrix holds for this one call only; the flag is cleared after
    // drawing.
    if (!worldMatrixGiven && graphics) worldMatrix = graphics->GetWorldMatrix();
    StreamVertexData();
    worldMatrixGiven = false;
}

void Kro_DX8_ObjectDataChannel::StreamVertexData() {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    // When CheckRenderCount returns true, the full set-up path runs; otherwise the buffers already
    // built are bound and drawn again.
    if (CheckRenderCount()) {
        if (SetDataToStream(0)) DrawBuffers(device);
    } else if (GetIfObjectIsVisible() && buffersValid) {
        // The same data again in this frame: bind and draw, nothing rebuilt.
        BindBuffers(device, 0);
        DrawBuffers(device);
    }
    // After drawing, texture stages 0 to 2 get identity matrices back, so later draws do not
    // inherit this mesh's texture transforms.
    if (textureTransformsSet) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device->SetTransform(D3DTS_TEXTURE0, &identity);
        device->SetTransform(D3DTS_TEXTURE1, &identity);
        device->SetTransform(D3DTS_TEXTURE2, &identity);
        textureTransformsSet = false;
    }
}

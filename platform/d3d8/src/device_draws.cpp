// Scenes, clears and draws of the recording device: every range is checked here, so a renderer
// only ever reads memory that exists.
#include <algorithm>

#include "buffers.h"
#include "direct3d.h"
#include "recording_device.h"

namespace d3d8 {

namespace {

// Largest index among `count` indices of `size` bytes.
UINT MaxIndex(const void* indices, UINT size, UINT count) {
    // Any size other than 2 is read as 32-bit; the callers pass only 2 or 4. With a count of 0 the
    // result is 0 and no memory is read.
    UINT top = 0;
    if (size == 2) {
        auto* p = static_cast<const uint16_t*>(indices);
        for (UINT i = 0; i < count; ++i) top = std::max<UINT>(top, p[i]);
    } else {
        auto* p = static_cast<const uint32_t*>(indices);
        for (UINT i = 0; i < count; ++i) top = std::max<UINT>(top, p[i]);
    }
    return top;
}

bool ValidType(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

}  // namespace

HRESULT RecordingDevice::BeginScene() {
    // The call is logged before it is checked, so refused calls still appear in the log.
    Record("BeginScene");
    // Scenes do not nest: a second BeginScene fails and leaves the open scene as it was.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    Record("EndScene");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                               DWORD stencil) {
    Record("Clear", count, flags, color, z, stencil);
    // The z test is written as a negated range, so a NaN z, which fails both comparisons, is
    // refused too.
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        !(z >= 0.0f && z <= 1.0f))
        return D3DERR_INVALIDCALL;
    // Depth and stencil clears need the automatic depth buffer, and a stencil clear also needs
    // D3DFMT_D24S8 as its format.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !parameters_.EnableAutoDepthStencil)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && parameters_.AutoDepthStencilFormat != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
    // No rectangles is the whole viewport, whatever the count; a count of 0 with rectangles is none.
    if (!rects) count = 0;
    else if (count == 0) return D3D_OK;
    // Clears need no open scene. While the device is lost, or when there is no renderer, a valid
    // clear still returns D3D_OK but changes nothing.
    if (loss_ == Loss::None && renderer_) renderer_->Clear(state_, count, rects, flags, color, z, stencil);
    return D3D_OK;
}

HRESULT RecordingDevice::Draw(DrawCall draw) {
    // Each draw method returns on bad arguments and on zero primitives before reaching this scene
    // check. A zero-primitive draw with valid arguments therefore succeeds even outside a scene.
    if (!inScene_) return D3DERR_INVALIDCALL;
    if (loss_ == Loss::None && renderer_) renderer_->Draw(state_, draw);
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    Record("DrawPrimitive", type, startVertex, primitiveCount);
    // The layout comes from the FVF code passed to SetVertexShader; a stream stride smaller than
    // the layout's stride would overlap vertices and is refused.
    VertexLayout layout = LayoutOf(state_.vertexShader);
    VertexBuffer* vb = state_.stream0;
    UINT stride = state_.stream0Stride;
    if (!ValidType(type) || !layout.valid || !vb || stride < layout.stride || vb->Memory().Locked() ||
        primitiveCount > DeviceCaps().MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    uint64_t needed = VerticesFor(type, primitiveCount);
    // Only whole vertices count: a 100-byte buffer at stride 24 holds 4, and its last 4 bytes are
    // never read.
    uint64_t available = vb->Memory().Size() / stride;
    // Taken in 64 bits so that a huge startVertex cannot wrap below the limit.
    if (static_cast<uint64_t>(startVertex) + needed > available) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    // Besides the slice that starts at startVertex, the draw carries the whole buffer's start,
    // size, id and version; the null index pointer and zero sizes mark it as non-indexed.
    return Draw({type, primitiveCount, layout, vb->Memory().Data() + static_cast<size_t>(startVertex) * stride, stride,
                 static_cast<UINT>(needed), vb->Id(), vb->Version(), vb->Memory().Data(), vb->Memory().Size(), nullptr, 0, 0});
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                              UINT startIndex, UINT primitiveCount) {
    Record("DrawIndexedPrimitive", type, minIndex, numVertices, startIndex, primitiveCount);
    VertexLayout layout = LayoutOf(state_.vertexShader);
    VertexBuffer* vb = state_.stream0;
    IndexBuffer* ib = state_.indices;
    UINT stride = state_.stream0Stride;
    if (!ValidType(type) || !layout.valid || !vb || !ib || stride < layout.stride || vb->Memory().Locked() ||
        ib->Memory().Locked() || primitiveCount > DeviceCaps().MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    uint64_t indexCount = VerticesFor(type, primitiveCount);
    uint64_t indicesAvailable = ib->Memory().Size() / ib->IndexSize();
    uint64_t verticesAvailable = vb->Memory().Size() / stride;
    // Every index is offset by the base vertex stored by SetIndices, and a base at or past the
    // last whole vertex refuses the draw.
    uint64_t base = state_.baseVertexIndex;
    if (static_cast<uint64_t>(startIndex) + indexCount > indicesAvailable || base >= verticesAvailable)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const BYTE* indices = ib->Memory().Data() + static_cast<size_t>(startIndex) * ib->IndexSize();
    UINT count = static_cast<UINT>(indexCount);
    // Every index in the range is scanned before any renderer reads memory. For example, with 10
    // vertices and base 4, a largest index of 5 passes (9 is below 10) but 6 fails.
    if (base + MaxIndex(indices, ib->IndexSize(), count) >= verticesAvailable) return D3DERR_INVALIDCALL;
    // The vertex pointer starts at the base and the count covers the rest of the buffer, so index
    // 0 names vertex base.
    return Draw({type, primitiveCount, layout, vb->Memory().Data() + base * stride, stride,
                 static_cast<UINT>(verticesAvailable - base), vb->Id(), vb->Version(), vb->Memory().Data(),
                 vb->Memory().Size(), indices, ib->IndexSize(), count});
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                         UINT stride) {
    Record("DrawPrimitiveUP", type, primitiveCount, stride);
    VertexLayout layout = LayoutOf(state_.vertexShader);
    if (!ValidType(type) || !layout.valid || !vertices || stride < layout.stride ||
        primitiveCount > DeviceCaps().MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    // The bindings are dropped only after the argument checks pass, so a refused call leaves
    // stream 0 and the indices bound; a zero-primitive call still drops them.
    UnbindStreams();
    if (primitiveCount == 0) return D3D_OK;
    UINT count = static_cast<UINT>(VerticesFor(type, primitiveCount));
    return Draw({type, primitiveCount, layout, static_cast<const BYTE*>(vertices), stride, count, 0, 0, nullptr, 0, nullptr, 0, 0});
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                                UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                                const void* vertices, UINT stride) {
    Record("DrawIndexedPrimitiveUP", type, minIndex, numVertices, primitiveCount, indexFormat, stride);
    VertexLayout layout = LayoutOf(state_.vertexShader);
    // numVertices of 0 is refused even when no primitives are drawn.
    if (!ValidType(type) || !layout.valid || !vertices || !indices || stride < layout.stride ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) || numVertices == 0 ||
        primitiveCount > DeviceCaps().MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    UINT count = static_cast<UINT>(VerticesFor(type, primitiveCount));
    uint64_t vertexCount = static_cast<uint64_t>(minIndex) + numVertices;
    // The sum is formed in 64 bits, so two large UINTs cannot wrap below the 0xFFFFFF limit.
    if (vertexCount > 0xFFFFFFu) return D3DERR_INVALIDCALL;
    // The caller's buffer has no known size, so indices are checked against minIndex + numVertices
    // instead: minIndex 2 with numVertices 5 allows indices 0 through 6.
    if (count > 0 && MaxIndex(indices, indexSize, count) >= vertexCount) return D3DERR_INVALIDCALL;
    UnbindStreams();
    if (primitiveCount == 0) return D3D_OK;
    return Draw({type, primitiveCount, layout, static_cast<const BYTE*>(vertices), stride,
                 static_cast<UINT>(vertexCount), 0, 0, nullptr, 0, indices, indexSize, count});
}

}  // namespace d3d8

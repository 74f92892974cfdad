#pragma once
// The seam between the recording device and whatever turns its draws into pixels. The device
// validates every call and bounds every range before a renderer sees it.
#include <cstdint>
#include <memory>
#include <string>

#include "device_state.h"
#include "vertex_layout.h"
#include "win32/window.h"

namespace d3d8 {

struct DrawCall {
    D3DPRIMITIVETYPE type;
    UINT primitiveCount;
    VertexLayout layout;
    // Vertices: `vertexCount` of `stride` bytes from `vertices`. A buffer draw also names the
    // whole buffer (its bytes, id and version, for caching); a draw from the caller's memory has id 0.
    const BYTE* vertices;
    UINT stride;
    UINT vertexCount;
    uint64_t bufferId, bufferVersion;
    const BYTE* bufferStart;
    size_t bufferBytes;
    // Indexed draws: `indexCount` indices of `indexSize` bytes, every one below vertexCount.
    const void* indices;
    UINT indexSize;
    UINT indexCount;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Clear(const DeviceState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                       float z, DWORD stencil) = 0;
    virtual void Draw(const DeviceState& state, const DrawCall& draw) = 0;
    virtual win32::WindowFrame ReadFrame() = 0;
    // A resource is gone: drop what was cached for it.
    virtual void Forget(uint64_t resourceId) = 0;
    // The back buffer takes a new size (a reset); the context and what was uploaded stay. False
    // when the framebuffer cannot be had at that size.
    virtual bool Resize(UINT width, UINT height) = 0;
};

// An OpenGL renderer with a back buffer of this size, or null with the reason in `error`.
std::unique_ptr<Renderer> CreateGlRenderer(UINT width, UINT height, std::string* error);

}  // namespace d3d8

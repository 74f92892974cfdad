/*
 * BufferMemory owns the bytes and a count of open locks. Buffer wraps it as a device resource that
 * routes Lock through the device and touches itself after each successful Unlock. VertexBuffer and
 * IndexBuffer add only what their descriptions need, an FVF code or an index format. The draw code
 * reads a buffer through Memory(), Locked() and IndexSize().
 */
#pragma once
// Vertex and index buffers: one block of CPU memory each, locked whole or in part.
#include <vector>

#include "resource.h"

namespace d3d8 {

// Memory shared by both kinds of buffer.
class BufferMemory {
public:
    explicit BufferMemory(UINT length) : bytes_(length) {}
    UINT Size() const { return static_cast<UINT>(bytes_.size()); }
    const BYTE* Data() const { return bytes_.data(); }
    // D3DERR_INVALIDCALL for a range outside the buffer; DISCARD hands out fresh storage.
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();
    // Every draw refuses a buffer while this is true, so each Lock must be balanced by an Unlock
    // before the buffer can be drawn from.
    bool Locked() const { return locks_ > 0; }

private:
    std::vector<BYTE> bytes_;
    // Nested locks add up here, and an Unlock with the count at zero fails.
    int locks_ = 0;
};

template <class Interface>
class Buffer : public Resource<Interface> {
public:
    Buffer(RecordingDevice* device, D3DPOOL pool, DWORD usage, UINT length)
        : Resource<Interface>(device, pool, usage), memory_(length) {}

    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override {
        HRESULT hr = memory_.Unlock();
        // Only a successful Unlock touches the resource; an unmatched Unlock changes nothing.
        if (hr == D3D_OK) this->Touch();
        return hr;
    }
    const BufferMemory& Memory() const { return memory_; }

protected:
    BufferMemory memory_;
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer8> {
public:
    VertexBuffer(RecordingDevice* device, D3DPOOL pool, DWORD usage, DWORD fvf, UINT length)
        : Buffer(device, pool, usage, length), fvf_(fvf) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* out) override;

private:
    // Reported by GetDesc only; draws take their vertex layout from the device's current vertex
    // shader, not from this code.
    DWORD fvf_;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer8> {
public:
    IndexBuffer(RecordingDevice* device, D3DPOOL pool, DWORD usage, D3DFORMAT format, UINT length)
        : Buffer(device, pool, usage, length), format_(format) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* out) override;
    D3DFORMAT Format() const { return format_; }
    // Any format other than D3DFMT_INDEX32 counts as 16-bit, so a 12-byte INDEX16 buffer holds 6
    // indices.
    UINT IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }

private:
    D3DFORMAT format_;
};

}  // namespace d3d8

/*
 * Locking runs in two layers. A buffer first asks its device's faults for a Lock result and stops
 * on anything but D3D_OK. Only then does BufferMemory check the range, count the nested lock and
 * hand out a pointer into its bytes.
 */
#include "buffers.h"

#include "recording_device.h"

namespace d3d8 {

HRESULT BufferMemory::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    if (!data || offset > bytes_.size()) return D3DERR_INVALIDCALL;
    // The sum is taken in 64 bits so a large offset plus size cannot wrap past the next check; for
    // example, offset 40 with size 0 on a 100-byte buffer locks 60 bytes.
    uint64_t length = size == 0 ? bytes_.size() - offset : size;  // 0 locks to the end
    if (offset + length > bytes_.size()) return D3DERR_INVALIDCALL;
    // Fresh zeroed storage replaces the old bytes only when no lock is open, so pointers from
    // earlier nested locks stay valid; under an open lock DISCARD acts as a plain lock.
    if ((flags & D3DLOCK_DISCARD) && locks_ == 0) std::vector<BYTE>(bytes_.size()).swap(bytes_);
    ++locks_;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

HRESULT BufferMemory::Unlock() {
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    --locks_;
    return D3D_OK;
}

template <class Interface>
HRESULT Buffer<Interface>::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    // A fault taken here fails the lock before the memory or its lock count is touched.
    HRESULT hr = this->device_->DeviceFaults().Take(Fault::Lock);
    if (hr != D3D_OK) return hr;
    return memory_.Lock(offset, size, data, flags);
}

// Lock is defined in this file rather than the header, so both interface versions are instantiated
// here for the rest of the library to link against.
template class Buffer<IDirect3DVertexBuffer8>;
template class Buffer<IDirect3DIndexBuffer8>;

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, memory_.Size(), fvf_};
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = {format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, memory_.Size()};
    return D3D_OK;
}

}  // namespace d3d8

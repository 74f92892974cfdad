/*
 * Gives every resource a unique id from a shared atomic counter and registers it with its device
 * for its lifetime. GetDevice hands out that device with an added reference. The vertex buffer,
 * index buffer and texture instantiations are built here.
 */
#include "resource.h"

#include "buffers.h"
#include "recording_device.h"
#include "texture.h"

namespace d3d8 {

namespace {
std::atomic<uint64_t> nextResourceId{1};
}

ResourceBase::ResourceBase(RecordingDevice* device, D3DPOOL pool, DWORD usage)
    : device_(device), pool_(pool), usage_(usage), id_(nextResourceId++) {
    // Adopt runs before any derived constructor, so it sees only the ResourceBase part.
    device_->Adopt(this);
}

ResourceBase::~ResourceBase() { device_->Orphan(this); }

template <class Interface>
HRESULT Resource<Interface>::GetDevice(IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *out = device_;
    return D3D_OK;
}

template class Resource<IDirect3DVertexBuffer8>;
template class Resource<IDirect3DIndexBuffer8>;
template class Resource<IDirect3DTexture8>;

}  // namespace d3d8

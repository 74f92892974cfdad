/*
 * Maps formats to texel sizes and implements a texture's level queries, LOD and locking over level
 * data held in CPU memory. LockRect hands out a pointer into a level's byte vector and counts the
 * lock. UnlockRect removes one count and calls Touch, so the version changes and renderers that
 * cache by id and version upload again.
 */
#include "texture.h"

#include "recording_device.h"

namespace d3d8 {

UINT BytesPerTexel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8: return 2;
        case D3DFMT_A8:
        case D3DFMT_L8: return 1;
        default: return 0;
    }
}

DWORD Texture::SetLOD(DWORD lod) {
    DWORD old = lod_;
    // Only managed textures store the LOD, clamped to the last level: 5 on a three-level texture
    // becomes 2.
    if (pool_ == D3DPOOL_MANAGED) lod_ = std::min<DWORD>(lod, GetLevelCount() - 1);
    return old;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* out) {
    if (!out || level >= levels_.size()) return D3DERR_INVALIDCALL;
    const TextureLevel& l = levels_[level];
    *out = {format_, D3DRTYPE_SURFACE, usage_, pool_, static_cast<UINT>(l.bytes.size()), D3DMULTISAMPLE_NONE,
            l.width, l.height};
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    // An injected device fault is returned before any argument is checked.
    HRESULT hr = device_->DeviceFaults().Take(Fault::LockRect);
    if (hr != D3D_OK) return hr;
    if (!out || level >= levels_.size()) return D3DERR_INVALIDCALL;
    TextureLevel& l = levels_[level];
    size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            static_cast<UINT>(rect->right) > l.width || static_cast<UINT>(rect->bottom) > l.height)
            return D3DERR_INVALIDCALL;
        // Example: left 4, top 2, pitch 256 and four-byte texels give 2 * 256 + 4 * 4 = 528.
        offset = static_cast<size_t>(rect->top) * l.pitch + static_cast<size_t>(rect->left) * BytesPerTexel(format_);
    }
    ++l.locks;
    out->Pitch = static_cast<int>(l.pitch);
    out->pBits = l.bytes.data() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size() || levels_[level].locks == 0) return D3DERR_INVALIDCALL;
    --levels_[level].locks;
    Touch();
    return D3D_OK;
}

}  // namespace d3d8

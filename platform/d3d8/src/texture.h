#pragma once
// 2D textures: a chain of levels in CPU memory, rows `pitch` bytes apart, top row first.
#include <vector>

#include "resource.h"

namespace d3d8 {

struct TextureLevel {
    UINT width = 0, height = 0, pitch = 0;
    std::vector<BYTE> bytes;
    int locks = 0;
};

// Bytes per texel of the formats textures may have; 0 for others.
UINT BytesPerTexel(D3DFORMAT format);

class Texture final : public Resource<IDirect3DTexture8> {
public:
    Texture(RecordingDevice* device, D3DPOOL pool, DWORD usage, D3DFORMAT format, std::vector<TextureLevel> levels)
        : Resource(device, pool, usage), format_(format), levels_(std::move(levels)) {}

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* out) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    D3DFORMAT Format() const { return format_; }
    const std::vector<TextureLevel>& Levels() const { return levels_; }

private:
    D3DFORMAT format_;
    std::vector<TextureLevel> levels_;
    DWORD lod_ = 0;
};

}  // namespace d3d8

// The texture channel's Direct3D texture: made from the image buffer, bound to stages, and the
// operations on its texels.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/texture_channel.h"
#include "scene/device_channel.h"
#include "texture_pixels.h"

namespace {

// Creates an A8R8G8B8 texture in the managed pool with the given number of levels, or returns
// null. Direct3D treats a level count of 0 as the whole chain down to 1×1.
IDirect3DTexture8* MakeTexture(IDirect3DDevice8* device, int width, int height, int levels) {
    IDirect3DTexture8* made = nullptr;
    if (FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), static_cast<UINT>(levels), 0,
                                     D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made)))
        return nullptr;
    return made;
}

// Fills every level of the texture from the image (the smaller levels by nearest texel).
bool Upload(IDirect3DTexture8* made, const texture::Image& image) {
    // Every level the texture really has gets texels, including those Direct3D added when asked
    // for 0 levels. Level 0 takes the image as it is. Each smaller level is scaled from the full
    // image, not from the level above. For example, a 256×128 image gives level 2 as 64×32, with
    // texel (x, y) taken from source texel (4x, 4y).
    for (DWORD level = 0; level < made->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        made->GetLevelDesc(level, &desc);
        texture::Image scaled = level == 0 ? image
                                           : texture::Scaled(image, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
        // WriteLevel needs the sizes to match. Level 0 does because the texture was made from this
        // image's width and height. A failure stops the loop, and the caller releases the texture.
        if (!texture::WriteLevel(made, level, scaled)) return false;
    }
    return true;
}

}  // namespace

// Builds a texture from the kept buffer. When the buffer is empty, it builds an opaque black one
// of desiredWidth × desiredHeight instead. The current texture is replaced only after the new one
// is made and filled, so any failure leaves the old texture in place.
bool Kro_DX8_Texture::MakeTextureFromImage(const unsigned char* data, unsigned long size) {
    IDirect3DDevice8* device = deviceChannel ? deviceChannel->GetDirect3dDevice() : nullptr;
    // Without a device nothing is made and false is returned. GetTexture tries again on a later
    // call.
    if (!device) return false;
    texture::Image image;
    if (size > 0) {
        // While this flag is set, calls return at once, without decoding or reporting the same
        // buffer again on every retry from GetTexture.
        if (imageUnreadable) return false;
        if (!texture::DecodeBmp(data, size, kMaxSide, &image)) {
            // A damaged image, or one of another format, as a group file may hold: it stays kept
            // for a save to write back.
            imageUnreadable = true;
            const char* name = GetChannelName();
            if (engine)
                engine->showErrorMessage(("Texture image of channel " + std::string(name ? name : "") +
                                          " cannot be read: it is not a BMP image of at most " +
                                          std::to_string(kMaxSide) + " texels a side")
                                             .c_str());
            return false;
        }
    } else {
        image.width = desiredWidth;
        image.height = desiredHeight;
        // Each texel is alpha 255 with black colour.
        image.texels.assign(static_cast<size_t>(image.width) * image.height, 0xFF000000u);
    }
    IDirect3DTexture8* made = MakeTexture(device, image.width, image.height, mipMapLevels);
    if (!made) return false;
    if (!Upload(made, image)) {
        made->Release();
        return false;
    }
    DropTexture();
    texture = made;
    return true;
}

// The normal map is written into the texture's texels, not into the kept buffer. A rebuild
// therefore brings back the plain image, and the normal map has to be made again afterwards.
bool Kro_DX8_Texture::RestoreTexture() {
    if (!MakeTextureFromImage(textureBuffer, bufferSize)) return false;
    if (normalMap) CreateNormalMap();
    return true;
}

bool Kro_DX8_Texture::LoadTextureFromFile(const char* path) {
    VekIntakor file(engine);
    // A missing path, a file that fails to load and an empty file all return false before anything
    // is changed.
    if (!path || !file.LoadFile(path) || file.GetBufferSize() <= 0) return false;
    return LoadTextureFromMemoryAndCopyBuffer(file.GetBuffer(), static_cast<unsigned long>(file.GetBufferSize()));
}

// The image is kept in both forms: a texture that could not be made again after a device reset
// would be lost.
bool Kro_DX8_Texture::LoadTextureFromMemory(const void* data, unsigned long size) {
    return LoadTextureFromMemoryAndCopyBuffer(data, size);
}

bool Kro_DX8_Texture::LoadTextureFromMemoryAndCopyBuffer(const void* data, unsigned long size) {
    texture::Image probe;
    // The image is decoded here only to reject the data before the kept buffer is replaced. A bad
    // load therefore leaves the old buffer and texture as they were. MakeTextureFromImage decodes
    // it again.
    if (size == 0 || !texture::DecodeBmp(static_cast<const unsigned char*>(data), size, kMaxSide, &probe)) return false;
    if (!SetBuffer(data, size)) return false;
    DropTexture();
    // The result is ignored. The buffer has been accepted, so true is returned even when no
    // texture could be made yet.
    RestoreTexture();  // without a device it is made on first use
    return true;
}

IDirect3DTexture8* Kro_DX8_Texture::GetTexture() {
    // The texture is rebuilt lazily, so the result can still be null, for example while there is
    // no device.
    if (!CurrentTexture()) RestoreTexture();
    return texture;
}

// Unlike GetTexture, this never tries to rebuild.
bool Kro_DX8_Texture::GetIfValidTexture() { return texture != nullptr; }

void Kro_DX8_Texture::SetTexture(int stage) {
    if (!deviceChannel) return;
    IDirect3DTexture8* made = GetTexture();
    IDirect3DDevice8* device = deviceChannel->GetDirect3dDevice();
    if (!made || !device || stage < 0) return;
    // A failed bind is only reported as a debug message. The stage keeps whatever was bound
    // before.
    if (FAILED(device->SetTexture(static_cast<DWORD>(stage), made)) && engine)
        engine->showDebugMessage("Kro_DX8_Texture::SetTexture(lvl, texture_)");
}

// With no texture or a negative level, the description stays all zero.
D3DSURFACE_DESC Kro_DX8_Texture::GetTextureDescription(int level) {
    D3DSURFACE_DESC desc{};
    IDirect3DTexture8* made = GetTexture();
    if (made && level >= 0) made->GetLevelDesc(static_cast<UINT>(level), &desc);
    return desc;
}

bool Kro_DX8_Texture::LockTexture(int level, D3DLOCKED_RECT* out) {
    IDirect3DTexture8* made = GetTexture();
    // The whole level is locked. The caller must call UnlockTexture with the same level.
    return made && out && level >= 0 && SUCCEEDED(made->LockRect(static_cast<UINT>(level), out, nullptr, 0));
}

void Kro_DX8_Texture::UnlockTexture(int level) {
    // This uses the held texture directly, so unlocking never triggers a rebuild.
    if (texture && level >= 0) texture->UnlockRect(static_cast<UINT>(level));
}

void Kro_DX8_Texture::ClearTexture(unsigned long color) {
    texture::Image image;
    IDirect3DTexture8* made = GetTexture();
    // Level 0 is read only for its size. After the fill, Upload rewrites every level, so the mip
    // levels take the same colour.
    if (!texture::ReadLevel(made, 0, &image)) return;
    std::fill(image.texels.begin(), image.texels.end(), static_cast<uint32_t>(color));
    Upload(made, image);
}

// Replaces the texture with a nearest-texel copy of level 0 at width × height, with each side
// between 1 and kMaxSide. The kept buffer is untouched, so a later RestoreTexture brings back the
// full-size image.
bool Kro_DX8_Texture::CreateTumbNailTexture(int width, int height) {
    texture::Image image;
    IDirect3DDevice8* device = deviceChannel ? deviceChannel->GetDirect3dDevice() : nullptr;
    if (!device || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        !texture::ReadLevel(GetTexture(), 0, &image))
        return false;
    IDirect3DTexture8* made = MakeTexture(device, width, height, mipMapLevels);
    if (!made) return false;
    if (!Upload(made, texture::Scaled(image, width, height))) {
        made->Release();
        return false;
    }
    DropTexture();
    texture = made;
    return true;
}

bool Kro_DX8_Texture::AddAplhaTexture(Kro_DX8_Texture* alpha) {
    texture::Image image, mask;
    IDirect3DTexture8* made = GetTexture();
    if (!alpha || !texture::ReadLevel(made, 0, &image) || !texture::ReadLevel(alpha->GetTexture(), 0, &mask)) return false;
    texture::Image fitted = texture::Scaled(mask, image.width, image.height);
    for (size_t i = 0; i < image.texels.size(); ++i)
        image.texels[i] = (image.texels[i] & 0x00FFFFFFu) | (texture::Brightness(fitted.texels[i]) << 24);
    return Upload(made, image);
}

bool Kro_DX8_Texture::CopyOurselvesIntoTexture(Kro_DX8_Texture* target) {
    texture::Image image;
    if (!target || !texture::ReadLevel(GetTexture(), 0, &image)) return false;
    IDirect3DTexture8* into = target->GetTexture();
    D3DSURFACE_DESC desc{};
    if (!into || FAILED(into->GetLevelDesc(0, &desc))) return false;
    // Level 0 is scaled to the target's own level 0 size, and then every level of the target is
    // rewritten.
    return Upload(into, texture::Scaled(image, static_cast<int>(desc.Width), static_cast<int>(desc.Height)));
}

bool Kro_DX8_Texture::CreateNormalMap() {
    texture::Image image;
    IDirect3DTexture8* made = GetTexture();
    if (!texture::ReadLevel(made, 0, &image) || image.width <= 0 || image.height <= 0) return false;
    // Scales the height differences, so a larger value gives steeper normals.
    constexpr float kStrength = 2.0f;
    const int w = image.width, h = image.height;
    // Each texel's height once; the neighbours wrap around the edges.
    std::vector<float> heights(static_cast<size_t>(w) * h);
    // Heights run from 0 to 1, taken from texel brightness.
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(texture::Brightness(image.texels[i])) / 255.0f;
    auto encode = [](float v) { return static_cast<uint32_t>(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
    texture::Image normals = image;
    for (int y = 0; y < h; ++y) {
        const float* row = &heights[static_cast<size_t>(y) * w];
        const float* up = &heights[static_cast<size_t>(y == 0 ? h - 1 : y - 1) * w];
        const float* down = &heights[static_cast<size_t>(y == h - 1 ? 0 : y + 1) * w];
        uint32_t* out = &normals.texels[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            const int left = x == 0 ? w - 1 : x - 1, right = x == w - 1 ? 0 : x + 1;
            // Central differences over the left and right neighbours, and the rows above and
            // below, give the slope. The normal is (-dx, -dy, 1) divided by its length, and encode
            // maps each component from -1..1 to 0..255. On flat ground dx = dy = 0, which gives
            // red 128, green 128 and blue 255.
            float dx = (row[right] - row[left]) * kStrength;
            float dy = (down[x] - up[x]) * kStrength;
            float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            // With normalMapType 1 the height is kept in alpha; otherwise the texel is opaque.
            uint32_t alpha = normalMapType == 1 ? static_cast<uint32_t>(std::lround(row[x] * 255.0f)) : 0xFFu;
            out[x] = (alpha << 24) | (encode(-dx / length) << 16) | (encode(-dy / length) << 8) | encode(1.0f / length);
        }
    }
    // The flag tells RestoreTexture to make the normal map again after a rebuild.
    normalMap = true;
    return Upload(made, normals);
}

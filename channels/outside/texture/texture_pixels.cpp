/*
 * Converts between BMP bytes, locked Direct3D texture levels and Image, which holds rows of
 * 0xAARRGGBB texels with the top row first. DecodeBmp reads the header fields at fixed offsets and
 * checks them before converting the rows to top-first order. ReadLevel and WriteLevel copy one row
 * at a time between an Image and a locked A8R8G8B8 level. Scaled and Brightness are the texel
 * helpers that the texture channel uses to fill smaller mip levels, fit masks and derive alpha or
 * heights.
 */
#include "texture_pixels.h"

#include <cstring>

namespace texture {

namespace {
// BMP stores integers little-endian. p[3] is widened before the shift by 24 so that a byte above
// 127 cannot reach the sign bit of an int.
uint32_t Read32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

bool DecodeBmp(const unsigned char* data, unsigned long size, int maxSide, Image* out) {
    // 54 bytes is the 14-byte file header plus the 40-byte info header. Every field read below
    // lies within them.
    constexpr unsigned long kHeaders = 54;
    if (!data || size < kHeaders || data[0] != 'B' || data[1] != 'M') return false;
    uint32_t pixelOffset = Read32(data + 10);
    uint32_t infoSize = Read32(data + 14);
    auto width = static_cast<int32_t>(Read32(data + 18));
    auto height = static_cast<int32_t>(Read32(data + 22));
    uint16_t planes = Read16(data + 26), bits = Read16(data + 28);
    uint32_t compression = Read32(data + 30);
    bool topDown = height < 0;
    // A negative height marks rows stored top-down; a positive one marks rows stored bottom-up.
    int64_t rows = topDown ? -static_cast<int64_t>(height) : height;
    // Besides uncompressed data, compression 3 is accepted at 32 bits. Its bytes are read in the
    // same order as the uncompressed case.
    if (infoSize < 40 || planes != 1 || (bits != 24 && bits != 32) || (compression != 0 && !(bits == 32 && compression == 3)) ||
        width < 1 || width > maxSide || rows < 1 || rows > maxSide)
        return false;
    // Each row is padded to a multiple of 4 bytes. For example, width 5 at 24 bits is 15 bytes,
    // which pads to 16.
    uint64_t rowBytes = (static_cast<uint64_t>(width) * (bits / 8) + 3) & ~uint64_t{3};
    // The sum is computed in 64 bits, so a large offset or row count cannot wrap around. Every row
    // must lie inside size before anything is read.
    if (pixelOffset < kHeaders || pixelOffset + rowBytes * static_cast<uint64_t>(rows) > size) return false;
    out->width = width;
    out->height = static_cast<int>(rows);
    out->texels.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
    for (int64_t r = 0; r < rows; ++r) {
        const unsigned char* row = data + pixelOffset + rowBytes * static_cast<uint64_t>(r);
        // In a bottom-up file, the first stored row becomes the last row of the image.
        int64_t y = topDown ? r : rows - 1 - r;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + static_cast<size_t>(x) * (bits / 8);
            // The bytes are stored as blue, green, red and, at 32 bits, alpha.
            uint32_t alpha = bits == 32 ? p[3] : 0xFF;
            out->texels[static_cast<size_t>(y) * width + x] = (alpha << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        }
    }
    return true;
}

bool ReadLevel(IDirect3DTexture8* texture, UINT level, Image* out) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->GetLevelDesc(level, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    out->width = static_cast<int>(desc.Width);
    out->height = static_cast<int>(desc.Height);
    out->texels.resize(static_cast<size_t>(desc.Width) * desc.Height);
    // Rows are copied one at a time because the locked pitch can be wider than width × 4.
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out->texels[static_cast<size_t>(y) * desc.Width],
                    static_cast<const unsigned char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    static_cast<size_t>(desc.Width) * 4);
    texture->UnlockRect(level);
    return true;
}

// Writes only into a level of exactly the image's size; nothing is scaled here.
bool WriteLevel(IDirect3DTexture8* texture, UINT level, const Image& image) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->GetLevelDesc(level, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        static_cast<int>(desc.Width) != image.width || static_cast<int>(desc.Height) != image.height ||
        FAILED(texture->LockRect(level, &locked, nullptr, 0)))
        return false;
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(static_cast<unsigned char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    &image.texels[static_cast<size_t>(y) * desc.Width], static_cast<size_t>(desc.Width) * 4);
    texture->UnlockRect(level);
    return true;
}

Image Scaled(const Image& image, int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    out.texels.assign(static_cast<size_t>(width) * height, 0);
    // A source with no texels gives an all-zero image of the requested size.
    if (image.width < 1 || image.height < 1) return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The source index is floor(x × source width / width), with the product taken in 64
            // bits. For example, going from 3 texels to 2, x = 1 reads source texel 1.
            int sx = static_cast<int>(static_cast<int64_t>(x) * image.width / width);
            int sy = static_cast<int>(static_cast<int64_t>(y) * image.height / height);
            out.texels[static_cast<size_t>(y) * width + x] = image.texels[static_cast<size_t>(sy) * image.width + sx];
        }
    return out;
}

// Alpha is ignored, and the integer division truncates. For example, red 255, green 255 and blue 0
// give 170.
uint32_t Brightness(uint32_t texel) { return (((texel >> 16) & 0xFF) + ((texel >> 8) & 0xFF) + (texel & 0xFF)) / 3; }

}  // namespace texture

#pragma once
// Images as rows of 0xAARRGGBB texels, and the 24- and 32-bit BMP files the texture channel reads.
#include <cstdint>
#include <vector>

#include "d3d8/d3d8.h"

namespace texture {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;  // width * height, top row first
};

// Decodes an uncompressed 24- or 32-bit BMP (rows bottom-up or top-down) whose sides are 1 to
// maxSide; false for anything else or a damaged file. 24-bit texels get alpha 255.
bool DecodeBmp(const unsigned char* data, unsigned long size, int maxSide, Image* out);

// Level `level` of an A8R8G8B8 texture as an image; false when it cannot be locked.
bool ReadLevel(IDirect3DTexture8* texture, UINT level, Image* out);
// Writes an image into a level of the same size (A8R8G8B8); false when it cannot be locked or
// the sizes differ.
bool WriteLevel(IDirect3DTexture8* texture, UINT level, const Image& image);
// The image scaled to width × height, nearest texel.
Image Scaled(const Image& image, int width, int height);
// The brightness of a texel, 0 to 255 (the mean of red, green and blue).
uint32_t Brightness(uint32_t texel);

}  // namespace texture

/*
 * Builds a 24-bit BMP file in memory from a texel callback. It sizes the padded rows, refuses
 * images whose file size would not fit the 32-bit size field, fills both headers with
 * little-endian writes, and writes the grid's rows bottom-up.
 */
#include "bmp_image.h"

namespace lightmap {

namespace {

// Low 16 bits, low byte first; Put32 writes two of these, low half first.
void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

}  // namespace

std::vector<uint8_t> BuildBmpImage(int width, int height, const std::function<uint32_t(int x, int y)>& texel) {
    if (width <= 0 || height <= 0) return {};
    const uint64_t row = 3ull * static_cast<uint64_t>(width) + BmpRowPadding(width);
    const uint64_t pixels = row * static_cast<uint64_t>(height);
    // The size field is 32 bits, so a larger image returns empty instead of a truncated size.
    if (kBmpHeaderSize + pixels > 0xFFFFFFFFull) return {};
    std::vector<uint8_t> image(kBmpHeaderSize + pixels, 0);
    uint8_t* header = image.data();
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<uint32_t>(image.size()));
    Put32(header + 10, kBmpHeaderSize);
    // Information-header size 40, one plane, 24 bits per pixel; compression, resolution and
    // palette fields stay zero from the vector's fill.
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<uint32_t>(width));
    Put32(header + 22, static_cast<uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, static_cast<uint32_t>(pixels));
    for (int r = 0; r < height; ++r) {
        uint8_t* out = image.data() + kBmpHeaderSize + row * static_cast<uint64_t>(r);
        // File row 0 is the grid's bottom row: with height 4, r = 0 reads y = 3. Padding bytes
        // stay zero because each row starts at its stride.
        const int y = height - 1 - r;
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = texel(x, y);
            *out++ = static_cast<uint8_t>(colour);        // blue
            *out++ = static_cast<uint8_t>(colour >> 8);   // green
            *out++ = static_cast<uint8_t>(colour >> 16);  // red
        }
    }
    return image;
}

}  // namespace lightmap

#pragma once
// The lightmap as a 24-bit Windows bitmap file built in memory: the 14-byte file header, the
// 40-byte information header, then the rows bottom-up, each texel as blue, green, red, each row
// padded with zero bytes to a multiple of 4. All fields little-endian.
#include <cstdint>
#include <functional>
#include <vector>

namespace lightmap {

constexpr uint32_t kBmpHeaderSize = 54;

// The row padding of a 24-bit image of this width (width mod 4).
inline uint32_t BmpRowPadding(int width) { return static_cast<uint32_t>(width) % 4u; }

// The image of a width × height grid whose texel(x, y) gives 0x00RRGGBB (y = 0 is the top row);
// empty for a size of 0 or less.
std::vector<uint8_t> BuildBmpImage(int width, int height, const std::function<uint32_t(int x, int y)>& texel);

}  // namespace lightmap

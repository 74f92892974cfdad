// The lightmap's BMP image built in memory: header fields, row padding and byte order.
#include <gtest/gtest.h>

#include <cstdint>

#include "bmp_image.h"

using lightmap::BuildBmpImage;

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

// Texel (x, y) = 0x00RRGGBB with red = x, green = y, blue = 0xB0.
uint32_t Coded(int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | 0xB0u; }

}  // namespace

TEST(LightmapBmp, HeaderFieldsAndSizes) {
    struct Case {
        int width, height;
        uint32_t pad, fileSize;
    } cases[] = {{32, 32, 0, 3126}, {30, 2, 2, 238}, {1, 1, 1, 58}, {3, 2, 3, 78}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = BuildBmpImage(c.width, c.height, Coded);
        ASSERT_EQ(bmp.size(), c.fileSize) << c.width << " x " << c.height;
        EXPECT_EQ(lightmap::BmpRowPadding(c.width), c.pad);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(U32(bmp, 2), c.fileSize);
        EXPECT_EQ(U32(bmp, 6), 0u);
        EXPECT_EQ(U32(bmp, 10), 54u);
        EXPECT_EQ(U32(bmp, 14), 40u);
        EXPECT_EQ(U32(bmp, 18), uint32_t(c.width));
        EXPECT_EQ(U32(bmp, 22), uint32_t(c.height));
        EXPECT_EQ(U16(bmp, 26), 1u);
        EXPECT_EQ(U16(bmp, 28), 24u);
        EXPECT_EQ(U32(bmp, 30), 0u);
        EXPECT_EQ(U32(bmp, 34), c.fileSize - 54);
        for (size_t i = 38; i < 54; ++i) EXPECT_EQ(bmp[i], 0) << "byte " << i;
    }
    EXPECT_TRUE(BuildBmpImage(0, 4, Coded).empty());
}

TEST(LightmapBmp, RowsBottomUpBlueGreenRedPadded) {
    const int width = 30, height = 2;
    std::vector<uint8_t> bmp = BuildBmpImage(width, height, Coded);
    const size_t row = 92;  // 90 bytes of pixels and 2 of padding
    // The first row of the file is the bottom texel row (y = 1).
    EXPECT_EQ(bmp[54 + 0], 0xB0);  // blue
    EXPECT_EQ(bmp[54 + 1], 1);     // green: y
    EXPECT_EQ(bmp[54 + 2], 0);     // red: x
    EXPECT_EQ(bmp[54 + 3 * 29 + 2], 29);
    EXPECT_EQ(bmp[54 + 90], 0);
    EXPECT_EQ(bmp[54 + 91], 0);
    // The second row is the top one (y = 0).
    EXPECT_EQ(bmp[54 + row + 3 * 7 + 0], 0xB0);
    EXPECT_EQ(bmp[54 + row + 3 * 7 + 1], 0);
    EXPECT_EQ(bmp[54 + row + 3 * 7 + 2], 7);
    EXPECT_EQ(54 + 2 * row, bmp.size());
}

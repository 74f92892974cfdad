/*
 * Exercises the GDI functions: text drawn with an anti-aliased font into 32-bit DIB sections, text
 * extents, font family fallback, handle checks on bitmaps and DCs, and MulDiv rounding. Canvas
 * sets up a memory DC with a DIB section and a selected font, drawing white on black, and restores
 * and frees everything in its destructor. Blue reads back one pixel's low byte, flipping rows for
 * bottom-up surfaces. Tests that count live GDI objects before and after expect every object they
 * create to be gone by the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "gdi/gdi.h"

namespace {

// A memory DC with a 32-bit top-down (or bottom-up) surface and a font selected, white on black.
struct Canvas {
    // A negative header height asks for a top-down surface whose first row in memory is the
    // picture's top row; a positive height stores rows bottom first. The bitmap and font that were
    // selected before are kept so the destructor can put them back.
    Canvas(int width, int height, HFONT font, bool topDown = true) : w(width), h(height) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = topDown ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        oldBitmap = SelectObject(dc, bitmap);
        oldFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_TOP | TA_LEFT);
    }
    // Restores the DC's original objects first, because a bitmap still selected into a DC cannot
    // be deleted, then deletes the DC and the bitmap. After this, bits no longer points at live
    // memory.
    ~Canvas() {
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Blue byte of the pixel at (x, y) counted from the top of the picture.
    int Blue(int x, int y, bool topDown = true) const {
        // On a bottom-up surface, picture row y is memory row h - 1 - y; for a 40-row canvas,
        // picture row 0 is memory row 39. Callers must pass the same topDown value they gave the
        // constructor.
        int row = topDown ? y : h - 1 - y;
        // Each pixel is a 32-bit value whose low byte holds blue.
        return static_cast<int>(bits[row * w + x] & 0xFF);
    }
    int w, h;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;
    HGDIOBJ oldBitmap = nullptr, oldFont = nullptr;
};

// A negative height asks for the character height and a positive one for the cell height, as the
// extent test checks. Anti-aliased quality is requested so glyph edges get partial coverage.
HFONT MakeFont(const char* face, int height, int weight = FW_NORMAL, DWORD italic = 0) {
    return CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
}

SIZE Extent(HDC dc, const std::string& text) {
    // Starts at -1 so that a call which fails without writing shows up as negative sizes, on top
    // of the check on its result.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size));
    return size;
}

}  // namespace

TEST(GdiText, GlyphCoverageLandsInsideTheTextCell) {
    // Counting live objects around the test checks that the font, DCs and bitmaps are all freed.
    // The canvases live in an inner scope that ends before the font is deleted, so no canvas still
    // has it selected.
    int before = gdi::LiveObjectCount();
    HFONT font = MakeFont("DejaVu Sans", -20);
    ASSERT_NE(font, nullptr);
    {
        Canvas canvas(64, 48, font);
        ASSERT_NE(canvas.bits, nullptr);
        SIZE cell = Extent(canvas.dc, "W");
        ASSERT_TRUE(ExtTextOutA(canvas.dc, 10, 5, ETO_OPAQUE, nullptr, "W", 1, nullptr));
        int lit = 0, strong = 0, outside = 0;
        for (int y = 0; y < canvas.h; ++y)
            for (int x = 0; x < canvas.w; ++x) {
                int blue = canvas.Blue(x, y);
                if (blue == 0) continue;
                ++lit;
                strong += blue >= 200;
                // A lit pixel counts as inside when it falls in the text cell, with one column of
                // slack on each side for anti-aliased edges. With a cell 19 pixels wide, columns 9
                // through 29 are allowed, along with rows from 5 up to 5 + cy.
                bool inCell = x >= 10 - 1 && x < 10 + cell.cx + 1 && y >= 5 && y < 5 + cell.cy;
                outside += !inCell;
            }
        EXPECT_GT(lit, 30);
        EXPECT_GT(strong, 10);  // anti-aliased, yet the strokes are solid
        EXPECT_EQ(outside, 0);
        // White ink: red, green and blue alike; nothing drawn above the cell's top row.
        EXPECT_EQ(canvas.bits[20 * 64 + 20] & 0xFF, (canvas.bits[20 * 64 + 20] >> 16) & 0xFF);
        for (int x = 0; x < canvas.w; ++x) EXPECT_EQ(canvas.Blue(x, 4), 0);

        // A blank draws no ink; a far-away or clipped position draws nothing and does not fail.
        Canvas blank(32, 32, font);
        // A space advances the pen but leaves no ink.
        EXPECT_TRUE(ExtTextOutA(blank.dc, 2, 2, 0, nullptr, " ", 1, nullptr));
        // Coordinates near the int limits must neither wrap round into the canvas nor make the
        // call fail.
        EXPECT_TRUE(ExtTextOutA(blank.dc, 2000000000, -2000000000, 0, nullptr, "WW", 2, nullptr));
        // This position puts the glyph outside the surface, so clipping must leave every pixel
        // untouched while the call still succeeds.
        EXPECT_TRUE(ExtTextOutA(blank.dc, -10, -30, 0, nullptr, "W", 1, nullptr));
        // Only the colour bytes are checked; the top byte of each pixel is masked off.
        for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(blank.bits[i] & 0xFFFFFF, 0u) << i;
    }
    // Deleting the font succeeds only once no canvas holds it, and the live count must be back
    // where it started.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST(GdiText, BottomUpSurfacesKeepThePictureUpright) {
    HFONT font = MakeFont("DejaVu Sans", -14);
    {
        Canvas up(40, 40, font, false);
        ASSERT_TRUE(ExtTextOutA(up.dc, 2, 2, 0, nullptr, "M", 1, nullptr));
        int topHalf = 0, bottomHalf = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) (y < 20 ? topHalf : bottomHalf) += up.Blue(x, y, false) > 0;
        EXPECT_GT(topHalf, 10);
        EXPECT_EQ(bottomHalf, 0);
    }
    DeleteObject(font);
}

TEST(GdiText, ExtentsGrowWithTextAndSize) {
    HFONT small = MakeFont("DejaVu Sans", -12);
    HFONT large = MakeFont("DejaVu Sans", -24);
    HFONT bold = MakeFont("DejaVu Sans", -24, FW_BOLD);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, small);
    SIZE empty = Extent(dc, "");
    SIZE one = Extent(dc, "i"), two = Extent(dc, "ii"), three = Extent(dc, "iiW");
    EXPECT_EQ(empty.cx, 0);
    EXPECT_GT(one.cx, 0);
    EXPECT_EQ(two.cx, 2 * one.cx);  // advances add up
    EXPECT_GT(three.cx, two.cx);
    // Height is the font's line height and is the same whatever the text. A 12-pixel character
    // height gives a cell of 12 to 16 pixels.
    EXPECT_EQ(one.cy, three.cy);
    EXPECT_GE(one.cy, 12);
    EXPECT_LE(one.cy, 16);
    SelectObject(dc, large);
    SIZE big = Extent(dc, "iiW");
    // A larger size, and then a bold weight, each widen the same text.
    EXPECT_GT(big.cx, three.cx);
    EXPECT_GE(big.cy, 24);
    SelectObject(dc, bold);
    EXPECT_GT(Extent(dc, "iiW").cx, big.cx);
    SIZE size;
    // Null text with a nonzero count is refused, and so is a negative count.
    EXPECT_FALSE(GetTextExtentPoint32A(dc, nullptr, 3, &size));
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "a", -1, &size));
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HFONT f : {small, large, bold}) EXPECT_TRUE(DeleteObject(f));

    // A positive height is the cell height.
    HFONT cell = MakeFont("DejaVu Sans", 30);
    // A fresh DC is made because the first one was deleted above. The extent may be one pixel
    // either side of the asked cell height of 30.
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, cell);
    EXPECT_NEAR(Extent(dc, "x").cy, 30, 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(cell);
}

TEST(GdiFont, UnknownFacesFallBackToDejaVuSans) {
    struct Case {
        const char* asked;
        int weight;
        const char* family;
    };
    // Unknown names, including Arial and the empty name, fall back to the sans family. Known
    // family names match without regard to case, and a bold request still keeps the family that
    // was asked for.
    for (const Case& c : {Case{"NoSuchFaceAnywhere", FW_NORMAL, "DejaVu Sans"}, Case{"Arial", FW_BOLD, "DejaVu Sans"},
                          Case{"", FW_NORMAL, "DejaVu Sans"}, Case{"dejavu serif", FW_NORMAL, "DejaVu Serif"},
                          Case{"DejaVu Sans Mono", FW_BOLD, "DejaVu Sans Mono"}}) {
        HFONT font = MakeFont(c.asked, -16, c.weight);
        ASSERT_NE(font, nullptr) << c.asked;
        EXPECT_EQ(gdi::FontFamilyOf(font), c.family) << c.asked;
        DeleteObject(font);
    }
    // A null face name is accepted and treated like an unknown one.
    HFONT unnamed = MakeFont(nullptr, -16);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(gdi::FontFamilyOf(unnamed), "DejaVu Sans");
    DeleteObject(unnamed);
}

TEST(GdiObjects, HandlesAreCheckedAndSelectedObjectsStay) {
    int before = gdi::LiveObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    HDC other = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // An 8 by 8 top-down 32-bit surface, given as the header's fields in order.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // Selecting returns the DC's previous bitmap, which is kept so it can be selected back to
    // release the new one.
    HGDIOBJ stock = SelectObject(dc, bitmap);
    ASSERT_NE(stock, HGDI_ERROR);
    EXPECT_EQ(SelectObject(other, bitmap), HGDI_ERROR);  // one DC at a time
    EXPECT_FALSE(DeleteObject(bitmap));                   // still selected
    // Putting the previous object back returns the one it replaced, and only after that can the
    // bitmap be deleted.
    EXPECT_EQ(SelectObject(dc, stock), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));  // gone
    // A deleted handle is rejected rather than selected.
    EXPECT_EQ(SelectObject(dc, bitmap), HGDI_ERROR);
    EXPECT_TRUE(DeleteDC(other));
    // A deleted DC is no longer valid: deleting it again fails, and setting its text colour or
    // alignment returns each call's failure value.
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_EQ(SetTextColor(other, 0), CLR_INVALID);
    EXPECT_EQ(SetTextAlign(other, 0), GDI_ERROR);
    EXPECT_EQ(SetMapMode(dc, 2), 0);  // only MM_TEXT
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);

    // Surfaces of another layout or an absurd size are refused.
    struct Bad {
        WORD bits;
        LONG width, height;
        DWORD compression;
    };
    // The refused cases are 24 bits per pixel, zero width, zero height, a width of 100,000, a
    // top-down height of 100,000, and a compression other than BI_RGB.
    for (Bad b : {Bad{24, 8, 8, BI_RGB}, Bad{32, 0, 8, BI_RGB}, Bad{32, 8, 0, BI_RGB}, Bad{32, 100000, 8, BI_RGB},
                  Bad{32, 8, -100000, BI_RGB}, Bad{32, 8, 8, 3}}) {
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), b.width, b.height, 1, b.bits, b.compression, 0, 0, 0, 0, 0};
        // bits is made non-null before each call so the test can see that a refusal also clears
        // the output pointer.
        bits = &info;
        EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    // Every DC and bitmap made here has been deleted, so the live count must match its starting
    // value.
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST(GdiMulDiv, RoundsToNearestAndRefusesOverflow) {
    struct Case {
        int a, b, c, result;
    };
    // MulDiv computes a × b / c without 32-bit overflow in the product and rounds halves away from
    // zero. So 8 × 96 / 72 = 10.67 gives 11, 3 / 2 = 1.5 gives 2, and -1.5 gives -2. A zero
    // divisor or a result beyond int gives -1, while 0x7FFFFFFF × 2 / 2 succeeds.
    for (Case c : {Case{8, 96, 72, 11}, Case{48, 48, 72, 32}, Case{3, 1, 2, 2}, Case{-3, 1, 2, -2}, Case{3, -1, 2, -2},
                   Case{7, 1, 0, -1}, Case{0x7FFFFFFF, 4, 2, -1}, Case{0x7FFFFFFF, 2, 2, 0x7FFFFFFF}})
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

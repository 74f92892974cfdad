/*
 * These functions turn a font into a texture: printable characters drawn with GDI into a 32-bit
 * top-down DIB, a table of each glyph's rectangle, and the picture as A4R4G4B4 texels.
 * ChooseTextureLayout picks the square texture size and scale, GlyphPixelHeight turns points into
 * a GDI height, and RenderGlyphSheet draws. RenderFittingGlyphSheet repeats the drawing with a
 * smaller scale while rows run past the bottom. SheetDc owns the DC, bitmap and font, so every
 * early return gives them back.
 */
#include "glyph_sheet.h"

#include "gdi/gdi.h"

namespace textout {

namespace {

constexpr uint32_t kSmallTexture = 256;
constexpr uint32_t kMediumTexture = 512;
constexpr uint32_t kLargeTexture = 1024;

// The GDI objects of one sheet; each is given back however the drawing ends.
struct SheetDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    HGDIOBJ previousFont = nullptr;
    uint32_t* bits = nullptr;

    // The previous objects are selected back before the DC and the objects are deleted, because
    // GDI objects still selected into a DC cannot be deleted.
    ~SheetDc() {
        if (dc && previousFont) SelectObject(dc, previousFont);
        if (dc && previousBitmap) SelectObject(dc, previousBitmap);
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        if (font) DeleteObject(font);
    }
};

}  // namespace

TextureLayout ChooseTextureLayout(uint32_t heightPoints, uint32_t maxTextureWidth) {
    TextureLayout layout;
    // 20 points or fewer gives 256, 21 to 40 gives 512, and 41 or more gives 1024.
    uint32_t size = heightPoints > 40 ? kLargeTexture : heightPoints > 20 ? kMediumTexture : kSmallTexture;
    layout.width = layout.height = size;
    // A maximum of 0 means no limit. Example: 1024 wanted with a maximum of 512 gives a 512 × 512
    // texture at scale 0.5.
    if (maxTextureWidth > 0 && maxTextureWidth < size) {
        layout.textScale = static_cast<float>(maxTextureWidth) / static_cast<float>(size);
        layout.width = layout.height = maxTextureWidth;
    }
    return layout;
}

int GlyphPixelHeight(uint32_t heightPoints, int logPixelsY, float textScale) {
    constexpr uint32_t kMaxPoints = 65535;  // far beyond any texture; keeps MulDiv in range
    int height = static_cast<int>(heightPoints > kMaxPoints ? kMaxPoints : heightPoints);
    // The scaled DPI is truncated before MulDiv. Example: 12 points at 96 DPI and scale 1 gives
    // MulDiv(12, 96, 72) = 16 pixels.
    return MulDiv(height, static_cast<int>(static_cast<float>(logPixelsY) * textScale), 72);
}

SheetResult RenderGlyphSheet(const char* fontName, uint32_t heightPoints, uint32_t styleFlags,
                             const TextureLayout& layout, GlyphSheet* out) {
    const int width = static_cast<int>(layout.width);
    const int height = static_cast<int>(layout.height);
    SheetDc sheet;
    sheet.dc = CreateCompatibleDC(nullptr);
    if (!sheet.dc) return SheetResult::NoSurface;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so bits[0] is the top-left pixel, the same row
    // order as texels.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    sheet.bitmap = CreateDIBSection(sheet.dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&sheet.bits), nullptr, 0);
    if (!sheet.bitmap || !sheet.bits) return SheetResult::NoSurface;
    SetMapMode(sheet.dc, MM_TEXT);

    // A glyph taller than the texture could never be placed; absurd heights end there.
    int pixelHeight = GlyphPixelHeight(heightPoints, GetDeviceCaps(sheet.dc, LOGPIXELSY), layout.textScale);
    pixelHeight = pixelHeight < 1 ? 1 : pixelHeight > height ? height : pixelHeight;
    // A negative height asks GDI for the character height rather than the cell height.
    sheet.font = CreateFontA(-pixelHeight, 0, 0, 0, (styleFlags & kStyleBold) ? FW_BOLD : FW_NORMAL,
                             (styleFlags & kStyleItalic) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, fontName);
    if (!sheet.font) return SheetResult::NoFont;

    sheet.previousBitmap = SelectObject(sheet.dc, sheet.bitmap);
    sheet.previousFont = SelectObject(sheet.dc, sheet.font);
    SetTextColor(sheet.dc, RGB(255, 255, 255));
    SetBkColor(sheet.dc, 0x00000000);
    SetTextAlign(sheet.dc, TA_TOP);

    // Rows of glyphs, one texel apart.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    int x = 0, y = 0;
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        char text = static_cast<char>(c);
        SIZE extent{0, 0};
        GetTextExtentPoint32A(sheet.dc, &text, 1, &extent);
        // A glyph that would not fit with its one-texel gap starts a new row, lowered by that
        // glyph's height plus one. Nothing here stops y from passing the bottom;
        // RenderFittingGlyphSheet handles that.
        if (x + extent.cx + 1 > width) {
            x = 0;
            y += extent.cy + 1;
        }
        ExtTextOutA(sheet.dc, x, y, ETO_OPAQUE, nullptr, &text, 1, nullptr);
        // Example: a glyph at x = 10 on a 256 texture has left = 10 / 256 ≈ 0.039.
        out->table[c - kFirstGlyph] = {static_cast<float>(x) / w, static_cast<float>(y) / h,
                                       static_cast<float>(x + extent.cx) / w, static_cast<float>(y + extent.cy) / h};
        x += extent.cx + 1;
    }

    // White texels whose alpha is the coverage's upper four bits (the blue byte of white ink).
    out->texels.assign(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < out->texels.size(); ++i) {
        // Example: blue 0xB4 gives alpha 0xB and texel 0xBFFF. Coverage below 16 gives 0, fully
        // transparent.
        uint16_t alpha = static_cast<uint16_t>((sheet.bits[i] & 0xFF) >> 4);
        out->texels[i] = alpha == 0 ? 0 : static_cast<uint16_t>((alpha << 12) | 0x0FFF);
    }
    return SheetResult::Ok;
}

SheetResult RenderFittingGlyphSheet(const char* fontName, uint32_t heightPoints, uint32_t styleFlags,
                                    TextureLayout* layout, GlyphSheet* out) {
    constexpr int kAttempts = 6;
    SheetResult result = SheetResult::Ok;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = RenderGlyphSheet(fontName, heightPoints, styleFlags, *layout, out);
        if (result != SheetResult::Ok) return result;
        float bottom = 0;
        for (const GlyphRect& rect : out->table) bottom = rect.bottom > bottom ? rect.bottom : bottom;
        if (bottom <= 1.0f) return result;
        // Example: bottom = 1.2 multiplies the scale by about 0.79, aiming the lowest row at 0.95.
        // The texture size never changes. After six attempts the last sheet is returned even if it
        // still runs past the bottom.
        layout->textScale *= 0.95f / bottom;
    }
    return result;
}

}  // namespace textout

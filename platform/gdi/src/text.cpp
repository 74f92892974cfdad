// Text extents and text drawing into a DC's surface.
#include <algorithm>

#include "objects.h"

using gdi::Bitmap;
using gdi::DeviceContext;
using gdi::Font;

namespace {

// The text's width from the advances (or the caller's per-character advances).
long long TextWidth(Font* font, const char* text, int count, const int* dx) {
    // Summed in 64 bits so many large advances or dx values cannot overflow. When dx is given, no
    // glyph is rendered.
    long long width = 0;
    for (int i = 0; i < count; ++i)
        width += dx ? dx[i] : font->GlyphOf(static_cast<unsigned char>(text[i])).advance;
    return width;
}

// COLORREF keeps red in the low byte and the surface keeps blue there, so RGB(255, 0, 0),
// 0x000000FF, becomes pixel 0x00FF0000.
uint32_t PixelOf(COLORREF colour) {
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return b | (g << 8) | (r << 16);
}

// Mixes each colour byte by coverage out of 255 with rounding and keeps the surface's top byte.
// Coverage 128 of white over black gives (255 × 128 + 127) / 255 = 128 per channel; 255 gives the
// text colour exactly and 0 leaves the pixel as it was.
uint32_t Blend(uint32_t under, uint32_t over, unsigned coverage) {
    uint32_t out = under & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
        unsigned mixed = (a * (255 - coverage) + b * coverage + 127) / 255;
        out |= mixed << shift;
    }
    return out;
}

struct Clip {
    int left, top, right, bottom;  // right and bottom exclusive
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The area is cut to the clip first, and At then rejects anything still outside the surface.
void Fill(Bitmap* surface, const Clip& clip, RECT area, uint32_t pixel) {
    int left = std::max<int>(area.left, clip.left), right = std::min<int>(area.right, clip.right);
    int top = std::max<int>(area.top, clip.top), bottom = std::min<int>(area.bottom, clip.bottom);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (uint32_t* p = surface->At(x, y)) *p = pixel;
}

}  // namespace

BOOL GetTextExtentPoint32A(HDC handle, const char* text, int count, SIZE* size) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    if (!dc || !size || count < 0 || (count > 0 && !text) || !dc->font) return FALSE;
    auto* font = static_cast<Font*>(dc->font);
    long long width = TextWidth(font, text, count, nullptr);
    // Clamped, so a width beyond int range reports the largest int instead of wrapping.
    size->cx = static_cast<LONG>(std::min<long long>(width, 0x7FFFFFFF));
    size->cy = font->CellHeight();
    return TRUE;
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* dx) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    // Counts above int range are refused so the conversion to int below keeps its value.
    if (!dc || (count > 0 && !text) || count > 0x7FFFFFFF || !dc->font || !dc->bitmap) return FALSE;
    auto* font = static_cast<Font*>(dc->font);
    auto* surface = static_cast<Bitmap*>(dc->bitmap);
    Clip clip{0, 0, surface->width, surface->height};
    // The rectangle narrows the clip only with ETO_CLIPPED; ETO_OPAQUE alone fills it without
    // clipping the text.
    if (rect && (options & ETO_CLIPPED))
        clip = {std::max<int>(clip.left, rect->left), std::max<int>(clip.top, rect->top),
                std::min<int>(clip.right, rect->right), std::min<int>(clip.bottom, rect->bottom)};
    // The opaque fill comes before the placement test, so it still shows when the text itself lies
    // far off the surface.
    if (rect && (options & ETO_OPAQUE)) Fill(surface, clip, *rect, PixelOf(dc->backColour));

    int n = static_cast<int>(count);
    long long width = TextWidth(font, text, n, dx);
    long long left = x;
    // TA_CENTER (6) contains the TA_RIGHT bit (2), so the full mask is tested first. Text 40
    // pixels wide at x = 100 starts at 80 when centred and at 60 when right-aligned.
    if ((dc->align & TA_CENTER) == TA_CENTER)
        left -= width / 2;
    else if (dc->align & TA_RIGHT)
        left -= width;
    // With TA_TOP, y is the top of the cell, so the baseline is one ascent lower. TA_BASELINE (24)
    // contains the TA_BOTTOM bit (8), so it too is tested whole.
    long long baseline = y + font->Ascent();
    if ((dc->align & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (dc->align & TA_BOTTOM)
        baseline = y - font->Descent();
    // Far outside the surface nothing can show; this also keeps the coordinates in int range.
    constexpr long long kFar = 1LL << 24;
    if (left > kFar || left + width < -kFar || baseline > kFar || baseline < -kFar) return TRUE;

    // The cell behind the text takes the background colour (the opaque background mode).
    RECT cell{static_cast<LONG>(left), static_cast<LONG>(baseline - font->Ascent()),
              static_cast<LONG>(std::min<long long>(left + width, kFar)), static_cast<LONG>(baseline + font->Descent())};
    // The cell spans the font's full ascent and descent whatever the glyphs are. Its right edge is
    // capped at kFar to stay in LONG range.
    Fill(surface, clip, cell, PixelOf(dc->backColour));

    uint32_t ink = PixelOf(dc->textColour);
    long long pen = left;
    // Stopping at kFar keeps the pen's conversion to int in range; glyphs beyond it cannot reach
    // the surface.
    for (int i = 0; i < n && pen < kFar; ++i) {
        const gdi::Glyph& glyph = font->GlyphOf(static_cast<unsigned char>(text[i]));
        int originX = static_cast<int>(pen) + glyph.left;
        int originY = static_cast<int>(baseline) - glyph.top;
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column) {
                unsigned coverage = glyph.coverage[static_cast<size_t>(row) * glyph.width + column];
                int px = originX + column, py = originY + row;
                // Zero coverage leaves the background. The clip test applies ETO_CLIPPED, since At
                // only guards the surface edges.
                if (coverage == 0 || !clip.Contains(px, py)) continue;
                if (uint32_t* p = surface->At(px, py)) *p = Blend(*p, ink, coverage);
            }
        // With dx the caller's advance replaces the glyph's, the same widths used for alignment.
        pen += dx ? dx[i] : glyph.advance;
    }
    return TRUE;
}

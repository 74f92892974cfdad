#pragma once
// The glyph sheet of a texture font: the printable characters 32 to 126 drawn with GDI in rows
// into one picture, their places in it (texture coordinates), and the picture as 16-bit
// A4R4G4B4 texels (white, alpha from the glyph coverage).
#include <array>
#include <cstdint>
#include <vector>

namespace textout {

constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 126;
constexpr int kGlyphTableSize = 96;  // characters 32 to 127; 127 is never filled

// Style flags of a font.
constexpr uint32_t kStyleBold = 1;
constexpr uint32_t kStyleItalic = 2;

// One glyph's rectangle in texture coordinates (0 to 1).
struct GlyphRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
using GlyphTable = std::array<GlyphRect, kGlyphTableSize>;

// Texture size for a font height in points, and the text scale (texture size used / wanted)
// when the device's maximum texture width is below the wanted size.
struct TextureLayout {
    uint32_t width = 256;
    uint32_t height = 256;
    float textScale = 1.0f;
};
TextureLayout ChooseTextureLayout(uint32_t heightPoints, uint32_t maxTextureWidth);

// The GDI font height in pixels: MulDiv(height, LOGPIXELSY × text scale, 72).
int GlyphPixelHeight(uint32_t heightPoints, int logPixelsY, float textScale);

struct GlyphSheet {
    GlyphTable table{};
    std::vector<uint16_t> texels;  // layout.width × layout.height, rows top first
};

enum class SheetResult { Ok, NoSurface, NoFont };

// Draws the glyphs for `layout`. NoFont: the GDI font could not be made (nothing drawn).
SheetResult RenderGlyphSheet(const char* fontName, uint32_t heightPoints, uint32_t styleFlags,
                             const TextureLayout& layout, GlyphSheet* out);

// RenderGlyphSheet, drawn again with a smaller text scale while the rows run past the bottom of
// the texture (very large fonts), so that every glyph lies inside it. `layout` keeps the scale used.
SheetResult RenderFittingGlyphSheet(const char* fontName, uint32_t heightPoints, uint32_t styleFlags,
                                    TextureLayout* layout, GlyphSheet* out);

}  // namespace textout

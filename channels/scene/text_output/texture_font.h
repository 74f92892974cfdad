#pragma once
// TextureFont: draws text in screen space from one texture holding the glyphs of the characters
// 32 to 126, drawn once with GDI (glyph_sheet.h). The owner makes the device objects once
// (InitDeviceObjects, then CreateBufferAndStateBlocks), draws, and before a device reset or a
// change of name or size gives them back (InvalidateDeviceObjects, ReleaseDeviceObjects) and
// deletes the font; a font is never reused across devices.
//
// Drawing: glyphs are quads of pre-transformed vertices (x, y in pixels, rhw 1) in a dynamic
// vertex buffer of 300 vertices, drawn in runs of at most 50 glyphs. A line feed returns to the
// starting x one line lower; other bytes below 32 or from 127 on are skipped. Two state blocks
// of the same states: the drawing block applies the font's states, the saved block captures the
// caller's values first and gives them back afterwards.
//
// Draws refuse (E_FAIL) without a device, without a text, and when the font's texture, glyphs
// or vertex buffer could not be made; nothing is drawn then.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "glyph_sheet.h"

namespace textout {

// A glyph corner as the device draws it: XYZRHW | DIFFUSE | TEX1.
struct FontVertex {
    float x, y, z, rhw;
    DWORD colour;  // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(FontVertex) == 28);

constexpr DWORD kFontVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kFontVertexFormat == 0x144);
constexpr UINT kFontVertexCount = 300;  // 50 glyphs of six vertices
constexpr UINT kFontBufferBytes = kFontVertexCount * sizeof(FontVertex);
static_assert(kFontBufferBytes == 8400);
// Draw flag: linear minification and magnification for the one draw.
constexpr DWORD kDrawFiltered = 4;
constexpr int kMaxFontNameLength = 79;

class TextureFont {
public:
    TextureFont(const char* fontName, uint32_t heightPoints, uint32_t styleFlags);
    ~TextureFont();
    TextureFont(const TextureFont&) = delete;
    TextureFont& operator=(const TextureFont&) = delete;

    // Makes the glyph texture and fills the glyph table. Success and nothing made without a
    // device; the device's error when the texture cannot be made; E_FAIL when the GDI font
    // cannot be made (the texture stays, without glyphs).
    HRESULT InitDeviceObjects(IDirect3DDevice8* device);
    // Makes the vertex buffer and records the two state blocks; the device's error when the
    // buffer cannot be made (no block is recorded then); E_FAIL without a device.
    HRESULT CreateBufferAndStateBlocks();
    // Releases the vertex buffer and deletes the state blocks.
    HRESULT InvalidateDeviceObjects();
    // Releases the texture and forgets the device.
    HRESULT ReleaseDeviceObjects();

    // The text with its top-left corner at pixel (x, y), in the font's states; the caller's
    // states are restored.
    HRESULT DrawGlyphText(float x, float y, DWORD colour, const char* text, DWORD flags);
    // The same with glyphs sized so that `lines` lines fill the viewport's height (0: nothing
    // shows).
    HRESULT DrawScaledGlyphText(float x, float y, float lines, DWORD colour, const char* text, DWORD flags);
    // DrawGlyphText without any state change, between BeginQuickDraw and EndQuickDraw.
    HRESULT DrawQuickGlyphText(float x, float y, DWORD colour, const char* text, DWORD flags);
    // Saves the caller's states, applies the font's, sets the vertex format and stream.
    HRESULT BeginQuickDraw();
    // Gives the saved states back.
    HRESULT EndQuickDraw();

    const char* FontName() const { return fontName; }
    uint32_t Height() const { return height; }
    uint32_t TextureWidth() const { return textureWidth; }
    uint32_t TextureHeight() const { return textureHeight; }
    float TextScale() const { return textScale; }
    const GlyphTable& Glyphs() const { return glyphs; }

private:
    // How one draw places its glyphs.
    struct Placement {
        float z;
        float lineAdvance;  // pixels a line feed moves down
        float scaleX;       // pixels per glyph-table unit of u
        float scaleY;       // pixels per glyph-table unit of v
    };
    bool CanDraw() const;
    void ApplyFontStates();
    void RecordStates();
    Placement Unscaled() const;
    // Fills the buffer glyph by glyph and draws each full run and the rest.
    HRESULT EmitGlyphs(float x, float y, DWORD colour, const char* text, DWORD flags, const Placement& placement);

    char fontName[kMaxFontNameLength + 1] = {};
    uint32_t height;
    uint32_t styleFlags;
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    float textScale = 1.0f;
    GlyphTable glyphs{};
    DWORD savedStateBlock = 0;
    DWORD drawingStateBlock = 0;
    bool glyphsReady = false;
};

}  // namespace textout

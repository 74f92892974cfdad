#pragma once
// The objects behind GDI handles: device contexts, DIB sections and fonts, kept in one table so
// every handle a caller passes is checked before use. All access holds Lock().
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace gdi {

std::mutex& Lock();

struct GdiObject {
    enum class Kind { Bitmap, Font };
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    Kind kind;
    bool stock = false;
    int selections = 0;  // device contexts it is selected into
};

// A 32-bit surface: B, G, R, unused bytes per pixel.
struct Bitmap final : GdiObject {
    Bitmap() : GdiObject(Kind::Bitmap) {}
    int width = 1;
    int height = 1;
    bool topDown = true;
    std::vector<uint32_t> pixels;  // width * height

    // The pixel at column x of row y counted from the top; null outside.
    uint32_t* At(int x, int y);
};

// One rendered character: coverage 0..255, its offset from the pen on the baseline, its advance.
struct Glyph {
    bool ready = false;
    int left = 0;     // from the pen position to the first column
    int top = 0;      // from the baseline up to the first row
    int width = 0;
    int rows = 0;
    int advance = 0;  // whole pixels
    std::vector<uint8_t> coverage;  // rows * width
};

class FontFace;

struct Font final : GdiObject {
    Font() : GdiObject(Kind::Font) {}
    std::shared_ptr<FontFace> face;
    std::array<Glyph, 256> glyphs;  // by byte value, rendered on first use

    const Glyph& GlyphOf(unsigned char c);
    int Ascent() const;
    int Descent() const;
    int CellHeight() const { return Ascent() + Descent(); }
};

struct DeviceContext {
    GdiObject* bitmap = nullptr;  // a Bitmap
    GdiObject* font = nullptr;    // a Font
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backColour = RGB(255, 255, 255);
    UINT align = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
};

// Registration of live objects; the lookups return null for anything not live or of another kind.
HGDIOBJ Register(std::unique_ptr<GdiObject> object);
GdiObject* Find(HGDIOBJ handle);
Bitmap* FindBitmap(HGDIOBJ handle);
Font* FindFont(HGDIOBJ handle);
// Removes and deletes a live object.
void Erase(HGDIOBJ handle);
HDC RegisterDc(std::unique_ptr<DeviceContext> dc);
DeviceContext* FindDc(HDC handle);
void EraseDc(HDC handle);

// The stock objects a new DC starts with (created on first use).
GdiObject* StockBitmap();
GdiObject* StockFont();
HGDIOBJ HandleOf(GdiObject* object);

}  // namespace gdi

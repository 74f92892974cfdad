#pragma once
// The GDI text calls the system makes: a memory device context, a 32-bit DIB section to draw
// into, fonts chosen by face name, height, weight and italic, text extents and text drawing with
// anti-aliased glyph coverage. Glyphs come from FreeType; faces are found through fontconfig, and
// a face name that is not installed gets DejaVu Sans (with the asked weight and slant).
//
// Handles are checked: a handle that is not a live object of the right kind makes the call fail
// with its documented failure value. All calls may be made from any thread (one lock).
//
// What this stand-in supports of each call is said beside it; anything else fails cleanly.
#include <cstdint>
#include <string>

#include "win32/types.h"

#define GDI_API __attribute__((visibility("default")))

struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HGDIOBJ;
using HFONT = HGDIOBJ;
using HANDLE = void*;
using COLORREF = DWORD;  // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

struct SIZE {
    LONG cx, cy;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: top-down rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(~uintptr_t{0});
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// Bitmap compression and colour-table use.
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// Mapping modes: only MM_TEXT (one logical unit is one pixel, y down).
constexpr int MM_TEXT = 1;

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Font weights, character sets, precisions, qualities and pitches.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;

// Text alignment: horizontal left, right, centre; vertical top, bottom, baseline.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// ExtTextOutA options: ETO_OPAQUE fills the given rectangle with the background colour,
// ETO_CLIPPED clips the text to it.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// The number every call below this line takes is the documented GDI one. A memory DC starts with
// no drawing surface (a 1 x 1 stock bitmap), the stock system font, black text on a white
// background, alignment TA_LEFT | TA_TOP and mapping mode MM_TEXT.
// `reference` is ignored (there is one screen); null on failure.
GDI_API HDC CreateCompatibleDC(HDC reference);
// Deletes the DC; the objects selected into it are not deleted and may be deleted afterwards.
GDI_API BOOL DeleteDC(HDC dc);
// Only 32 bits per pixel, BI_RGB, 1 plane, header size 40, width and |height| from 1 to 16384.
// The pixels are zero (black) and stay valid until the bitmap is deleted; `section` must be
// null. Pixels are B, G, R, unused bytes, rows top-down for a negative height.
GDI_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                 DWORD offset);
// Selects a bitmap or a font; returns the DC's previous object of that kind, HGDI_ERROR for a
// bad DC or object, or for a bitmap already selected into another DC.
GDI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// False for a bad handle or an object still selected into a DC (as GDI refuses); stock objects
// are never deleted (true).
GDI_API BOOL DeleteObject(HGDIOBJ object);
// Returns the previous mode; 0 on failure (only MM_TEXT is accepted).
GDI_API int SetMapMode(HDC dc, int mode);
// 96 dots per inch; HORZRES, VERTRES and BITSPIXEL describe the DC's surface; other indices 0.
GDI_API int GetDeviceCaps(HDC dc, int index);
// height < 0: the character (em) height in pixels; height > 0: the cell height (ascent +
// descent); 0: a default of 16 pixels. Width, escapement, orientation, underline, strike-out,
// character set, precisions and pitch are accepted and not used. Quality
// NONANTIALIASED_QUALITY gives coverage of 0 or 255 only, any other anti-aliased coverage.
// Null when no face at all can be loaded.
GDI_API HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                          DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                          DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName);
// Return the previous colour; CLR_INVALID for a bad DC.
GDI_API COLORREF SetTextColor(HDC dc, COLORREF colour);
GDI_API COLORREF SetBkColor(HDC dc, COLORREF colour);
// Returns the previous alignment; GDI_ERROR for a bad DC.
GDI_API UINT SetTextAlign(HDC dc, UINT align);
// Width: the sum of the characters' advances; height: the font's cell height. Bytes are
// Latin-1 characters. False for a bad DC, a null text with a count above 0 or a negative count.
GDI_API BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
// Draws `count` bytes at (x, y) as the alignment places them: the text's cell is filled with the
// background colour, then each glyph blends the text colour over the pixels by its coverage.
// ETO_OPAQUE with a rectangle fills that too; ETO_CLIPPED clips to it; `dx` gives per-character
// advances when not null. Drawing outside the surface is clipped.
GDI_API BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                         const int* dx);

// a × b / c rounded to the nearest integer (halves away from zero), computed in 64 bits;
// -1 when c is 0 or the result does not fit 32 bits. (A kernel call; it lives here beside
// the GDI sizing it serves.)
GDI_API int MulDiv(int a, int b, int c);

namespace gdi {
// The family name of the face a font was made from ("DejaVu Sans" when the asked name is not
// installed); empty for a bad handle.
GDI_API std::string FontFamilyOf(HFONT font);
// Device contexts, bitmaps and fonts alive now, stock objects not counted (for leak checks).
GDI_API int LiveObjectCount();
}  // namespace gdi

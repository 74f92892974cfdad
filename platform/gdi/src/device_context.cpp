// Device contexts, DIB sections, fonts and object selection.
#include <cstdlib>
#include <cstring>

#include "font_face.h"
#include "objects.h"

using gdi::Bitmap;
using gdi::DeviceContext;
using gdi::Font;
using gdi::GdiObject;

namespace {

// Reported for both LOGPIXELSX and LOGPIXELSY whatever the DC, so a point size converted as
// MulDiv(12, 96, 72) gives a 16-pixel height.
constexpr int kScreenDpi = 96;
// Bound on the width and on the absolute height, so one surface holds at most 2^28 pixels (1 GiB
// at 4 bytes each).
constexpr LONG kMaxDibSide = 16384;

}  // namespace

// The reference DC is never looked at. The new DC holds the stock bitmap and the stock font, and
// their selection counts are raised so SelectObject and DeleteDC stay balanced for stock objects
// too.
HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    auto dc = std::make_unique<DeviceContext>();
    dc->bitmap = gdi::StockBitmap();
    dc->font = gdi::StockFont();
    dc->bitmap->selections++;
    // The stock font is null when no face could be loaded at all; such a DC has no font, and the
    // text calls then fail on it.
    if (dc->font) dc->font->selections++;
    return gdi::RegisterDc(std::move(dc));
}

BOOL DeleteDC(HDC handle) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    if (!dc) return FALSE;
    // Only the counts are lowered; the selected objects stay registered and can be deleted with
    // DeleteObject once no DC holds them.
    if (dc->bitmap) dc->bitmap->selections--;
    if (dc->font) dc->font->selections--;
    gdi::EraseDc(handle);
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    // Cleared first, so every failing path leaves the caller's pointer null.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || offset != 0) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // The absolute height is stored; the sign only decides row order, kept in topDown for
    // Bitmap::At.
    LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 32 ||
        header.biCompression != BI_RGB || header.biWidth < 1 || header.biWidth > kMaxDibSide || height < 1 ||
        height > kMaxDibSide)
        return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = header.biWidth;
    bitmap->height = height;
    bitmap->topDown = header.biHeight < 0;
    bitmap->pixels.assign(static_cast<size_t>(bitmap->width) * height, 0);
    void* memory = bitmap->pixels.data();
    // Only registration takes the lock. The pixels are allocated and zeroed before it, and their
    // address is taken before the unique_ptr moves into the registry, which leaves the vector's
    // storage where it is.
    std::lock_guard<std::mutex> hold(gdi::Lock());
    HBITMAP made = gdi::Register(std::move(bitmap));
    if (bits) *bits = memory;
    return made;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    GdiObject* object = gdi::Find(objectHandle);
    if (!dc || !object) return HGDI_ERROR;
    // Anything that is not a bitmap goes to the font slot; the registry only holds bitmaps and
    // fonts.
    GdiObject** slot = object->kind == GdiObject::Kind::Bitmap ? &dc->bitmap : &dc->font;
    GdiObject* previous = *slot;
    // Selecting what is already selected changes no count and returns the object itself.
    if (previous == object) return gdi::HandleOf(previous);
    // A bitmap can be selected into one DC at a time.
    if (object->kind == GdiObject::Kind::Bitmap && !object->stock && object->selections > 0) return HGDI_ERROR;
    if (previous) previous->selections--;
    object->selections++;
    *slot = object;
    // Null only when the slot was empty, which happens for the font slot when the stock font could
    // not be made.
    return previous ? gdi::HandleOf(previous) : nullptr;
}

BOOL DeleteObject(HGDIOBJ handle) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    GdiObject* object = gdi::Find(handle);
    if (!object) return FALSE;
    // Stock objects are reported as deleted but stay registered, since new DCs share them.
    if (object->stock) return TRUE;
    if (object->selections > 0) return FALSE;
    gdi::Erase(handle);
    return TRUE;
}

int SetMapMode(HDC handle, int mode) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    if (!dc || mode != MM_TEXT) return 0;
    int previous = dc->mapMode;
    dc->mapMode = mode;
    return previous;
}

int GetDeviceCaps(HDC handle, int index) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    if (!dc) return 0;
    auto* surface = static_cast<Bitmap*>(dc->bitmap);
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return kScreenDpi;
        case HORZRES: return surface ? surface->width : 0;
        case VERTRES: return surface ? surface->height : 0;
        case BITSPIXEL: return 32;
        default: return 0;
    }
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD quality, DWORD, const char* faceName) {
    gdi::FontRequest request;
    // Face names are cut to 31 bytes. A null name leaves the name empty, and Open then skips the
    // asked face and goes straight to the fallback.
    if (faceName) request.faceName.assign(faceName, strnlen(faceName, 31));  // LF_FACESIZE - 1
    request.height = height;
    request.weight = weight;
    request.italic = italic != 0;
    // Every other quality value, DEFAULT_QUALITY included, gives grey coverage.
    request.antialiased = quality != NONANTIALIASED_QUALITY;
    // The lock also covers the shared FreeType library and the fontconfig use inside
    // FontFace::Open.
    std::lock_guard<std::mutex> hold(gdi::Lock());
    auto face = gdi::FontFace::Open(request);
    if (!face) return nullptr;
    auto font = std::make_unique<Font>();
    font->face = std::move(face);
    return gdi::Register(std::move(font));
}

namespace {

// Replaces one colour of a DC; the previous colour, or CLR_INVALID for a bad DC.
COLORREF SwapColour(HDC handle, COLORREF DeviceContext::*member, COLORREF colour) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    if (!dc) return CLR_INVALID;
    COLORREF previous = dc->*member;
    // The top byte is dropped, so passing CLR_INVALID stores white, 0x00FFFFFF, and a later call
    // returns that.
    dc->*member = colour & 0x00FFFFFFu;
    return previous;
}

}  // namespace

COLORREF SetTextColor(HDC handle, COLORREF colour) { return SwapColour(handle, &DeviceContext::textColour, colour); }

COLORREF SetBkColor(HDC handle, COLORREF colour) { return SwapColour(handle, &DeviceContext::backColour, colour); }

UINT SetTextAlign(HDC handle, UINT align) {
    std::lock_guard<std::mutex> hold(gdi::Lock());
    DeviceContext* dc = gdi::FindDc(handle);
    if (!dc) return GDI_ERROR;
    UINT previous = dc->align;
    dc->align = align;
    return previous;
}

// Adds half the divisor's magnitude to the product's magnitude, divides, then restores the sign.
// MulDiv(7, 3, 2) is (21 + 1) / 2 = 11, and MulDiv(-7, 3, 2) is -11. The product of two ints
// always fits 64 bits.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long product = static_cast<long long>(a) * b;
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    long long result = negative ? -magnitude : magnitude;
    // Results outside int range, such as MulDiv(0x40000000, 4, 1), give -1, the same as division
    // by zero.
    if (result > 0x7FFFFFFFLL || result < -0x7FFFFFFFLL - 1) return -1;
    return static_cast<int>(result);
}

namespace gdi {

std::string FontFamilyOf(HFONT handle) {
    std::lock_guard<std::mutex> hold(Lock());
    Font* font = FindFont(handle);
    // The name comes from FontFace::Open and keeps fontconfig's spelling, which can differ in case
    // from the asked name.
    return font ? font->face->Family() : std::string();
}

}  // namespace gdi

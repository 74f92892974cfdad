/*
 * Turns a GDI font request into a FreeType face at one pixel size and renders its characters to
 * coverage maps. FontFace::Open tries three sources in order: fontconfig's match for the asked
 * family, accepted only if it carries that family name; then fontconfig's match for DejaVu Sans;
 * then a fixed DejaVu Sans file. Load converts the request's GDI height into ascent, descent and
 * an em size. Render then produces one glyph at that size. All faces share one FreeType library,
 * each face keeps it alive, and the library is used under gdi::Lock().
 */
#include "font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "win32/compare_no_case.h"

namespace gdi {

namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
// Opened directly at face index 0, only when fontconfig gives no usable match for the fallback
// family.
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kDefaultCellHeight = 16;
// Caps both an em height and a cell height in pixels, so huge requests still give bounded FreeType
// sizes.
constexpr int kMaxPixelHeight = 4096;

}  // namespace

// Owns the FT_Library. The destructor runs once both the static in Library() and the last FontFace
// holding it are gone, so no face outlives its library.
struct FreeTypeLibrary {
    FT_Library handle = nullptr;
    ~FreeTypeLibrary() {
        if (handle) FT_Done_FreeType(handle);
    }
};

namespace {

// One FreeType library, used under gdi::Lock(); it goes when the library and every face has.
std::shared_ptr<FreeTypeLibrary> Library() {
    static std::shared_ptr<FreeTypeLibrary> library = [] {
        auto made = std::make_shared<FreeTypeLibrary>();
        // A failed initialisation is kept as a null handle and never retried; every Open then
        // returns null.
        if (FT_Init_FreeType(&made->handle) != 0) made->handle = nullptr;
        return made;
    }();
    return library;
}

// fontconfig's configuration is loaded on first use and given back (loading it keeps a few blocks
// that only FcFini frees) when this library is unloaded or the process ends. A static object's
// destructor is tied to this library under every runtime; a handler registered with std::atexit
// may outlive the library and be called after its code is gone.
struct FontconfigUse {
    // Initialised once, on the first EnsureFontconfig call; FcFini runs only if FcInit succeeded.
    bool ready = FcInit() == FcTrue;
    ~FontconfigUse() {
        if (ready) FcFini();
    }
};

void EnsureFontconfig() { static FontconfigUse use; }

struct Match {
    std::string file;
    int index = 0;
    std::string family;
};

// The face fontconfig picks for the family, weight and slant; `exact` demands that one of the
// match's family names is the asked one.
bool MatchFace(const std::string& family, int weight, bool italic, bool exact, Match* out) {
    EnsureFontconfig();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // GDI weights use the OpenType 1–1000 scale and are converted to fontconfig's scale.
    // FW_DONTCARE (0) and negative weights ask for normal, 400.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? FW_NORMAL : weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitution steps run before FcFontMatch, so configured aliases and defaults are
    // filled in; matching uses the default configuration.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;

    bool ok = false;
    FcChar8* file = nullptr;
    // A match without a file path is rejected.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        FcChar8* name = nullptr;
        std::string first;
        bool named = false;
        // Walks every family name of the match. The first name is kept for the non-exact case, and
        // a case-insensitively equal name marks the match as named, keeping fontconfig's spelling.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (i == 0) first = reinterpret_cast<const char*>(name);
            if (win32::EqualNoCase(reinterpret_cast<const char*>(name), family.c_str())) {
                named = true;
                out->family = reinterpret_cast<const char*>(name);
            }
        }
        // With exact set, a substitute that fontconfig returns for an unknown name is refused, so
        // Open moves on to the DejaVu Sans steps.
        if (named || !exact) {
            if (!named) out->family = first;
            out->file = reinterpret_cast<const char*>(file);
            int index = 0;
            // Without an index, out keeps whatever index it already had, which is why Open clears
            // the Match between tries.
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
            ok = true;
        }
    }
    FcPatternDestroy(match);
    return ok;
}

// Rounds a 26.6 fixed-point value to whole pixels, halves up: 96 (1.5 px) gives (96 + 32) >> 6 =
// 2.
int Round26(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

}  // namespace

std::shared_ptr<FontFace> FontFace::Open(const FontRequest& request) {
    // The face takes its reference to the library before any FT_Face is opened.
    std::shared_ptr<FreeTypeLibrary> library = Library();
    if (!library->handle) return nullptr;
    // The constructor is private, so the shared_ptr is built with new rather than make_shared.
    std::shared_ptr<FontFace> made(new FontFace);
    made->library = library;
    Match match;
    if (!request.faceName.empty() && MatchFace(request.faceName, request.weight, request.italic, true, &match) &&
        made->Load(match.file, match.index, request)) {
        made->family = match.family;
        return made;
    }
    // Cleared so the family and index of the failed first try cannot carry into the next one.
    match = {};
    if (MatchFace(kFallbackFamily, request.weight, request.italic, false, &match) &&
        made->Load(match.file, match.index, request)) {
        made->family = match.family;
        return made;
    }
    // Last try, without fontconfig; the family is then the fallback name, not one read from the
    // file.
    if (made->Load(kFallbackFile, 0, request)) {
        made->family = kFallbackFamily;
        return made;
    }
    return nullptr;
}

FontFace::~FontFace() {
    if (face) FT_Done_Face(static_cast<FT_Face>(face));
}

bool FontFace::Load(const std::string& path, int index, const FontRequest& request) {
    // Open may call Load up to three times on one object, so each call first releases a face that
    // an earlier try left open.
    if (face) {
        FT_Done_Face(static_cast<FT_Face>(face));
        face = nullptr;
    }
    FT_Face opened = nullptr;
    if (FT_New_Face(library->handle, path.c_str(), index, &opened) != 0) return false;
    // Bitmap-only faces and faces with no units per em are refused, since the sizing below divides
    // by the em.
    if (!FT_IS_SCALABLE(opened) || opened->units_per_EM == 0) {
        FT_Done_Face(opened);
        return false;
    }
    face = opened;
    antialiased = request.antialiased;

    // Design ascent and descent: the Windows metrics when the face has them.
    double designAscent = opened->ascender;
    double designDescent = -opened->descender;
    // An OS/2 table whose version is 0xFFFF is treated as absent. Windows ascent plus descent of 0
    // also keeps FreeType's ascender and descender.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(opened, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        designAscent = os2->usWinAscent;
        designDescent = os2->usWinDescent;
    }
    // A face reporting no vertical extent at all gets an 80/20 split of the em.
    if (designAscent + designDescent <= 0) {
        designAscent = opened->units_per_EM * 0.8;
        designDescent = opened->units_per_EM * 0.2;
    }
    double upem = opened->units_per_EM;
    double designCell = designAscent + designDescent;
    double em = 0;
    // Negative height: the em is the asked height and the cell follows from it. With 1000 units
    // per em, design ascent 900 and descent 300, height -20 gives em 20, ascent 18 and descent 6,
    // a 24-pixel cell.
    if (request.height < 0) {
        em = std::min<double>(-static_cast<double>(request.height), kMaxPixelHeight);
        ascent = static_cast<int>(std::lround(designAscent * em / upem));
        descent = static_cast<int>(std::lround(designDescent * em / upem));
    } else {
        // The cell is the asked height exactly; the em follows from the face's proportions.
        int cell = std::min(request.height == 0 ? kDefaultCellHeight : request.height, kMaxPixelHeight);
        // Height 24 on the same face gives em 24 × 1000 / 1200 = 20, ascent round(24 × 900 / 1200)
        // = 18 and descent 24 − 18 = 6, so the cell is exactly 24 pixels.
        em = cell * upem / designCell;
        ascent = static_cast<int>(std::lround(cell * designAscent / designCell));
        descent = cell - ascent;
    }
    // At least one pixel of ascent even at tiny sizes.
    if (ascent < 1) ascent = 1;
    if (descent < 0) descent = 0;
    // At 72 dpi FreeType reads a char size in 26.6 points as pixels, so an em of 20 becomes 1280.
    // The size is never below one pixel.
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(std::max(em, 1.0) * 64));
    if (FT_Set_Char_Size(opened, 0, size, 72, 72) != 0) return false;
    return true;
}

Glyph FontFace::Render(unsigned char c) {
    Glyph glyph;
    // Marked ready before loading, so a character FreeType cannot load is cached as an empty glyph
    // with zero advance and is not tried again.
    glyph.ready = true;
    auto* ft = static_cast<FT_Face>(face);
    // The mono target gives a 1-bit bitmap for non-antialiased fonts; otherwise FreeType renders
    // 8-bit grey.
    FT_Int32 flags = FT_LOAD_RENDER | (antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Char(ft, c, flags) != 0) return glyph;
    FT_GlyphSlot slot = ft->glyph;
    glyph.advance = Round26(slot->advance.x);
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.rows, 0);
    // Rows are stepped by the pitch's magnitude, which can exceed the width because of row
    // padding.
    int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < glyph.width; ++x) {
            uint8_t value = 0;
            // Mono bitmaps pack eight pixels per byte with the leftmost in the high bit, so column
            // 10 is bit 0x20 of byte 1. A set bit becomes coverage 255; any other pixel mode gives
            // 0.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                value = row[x];
            glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = value;
        }
    }
    return glyph;
}

}  // namespace gdi

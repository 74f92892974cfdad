#pragma once
// A FreeType face at one pixel size, found through fontconfig.
#include <memory>
#include <string>

#include "objects.h"

namespace gdi {

struct FontRequest {
    std::string faceName;
    int height = 0;  // GDI meaning: < 0 em height, > 0 cell height, 0 default
    int weight = FW_NORMAL;
    bool italic = false;
    bool antialiased = true;
};

// The FreeType library; every face keeps it alive.
struct FreeTypeLibrary;

class FontFace {
public:
    // Null when neither the asked face nor the fallback can be loaded.
    static std::shared_ptr<FontFace> Open(const FontRequest& request);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& Family() const { return family; }
    int Ascent() const { return ascent; }
    int Descent() const { return descent; }
    // Renders one Latin-1 character (a missing glyph renders the face's missing-glyph box).
    Glyph Render(unsigned char c);

private:
    FontFace() = default;
    bool Load(const std::string& path, int index, const FontRequest& request);

    std::shared_ptr<FreeTypeLibrary> library;
    void* face = nullptr;  // FT_Face
    std::string family;
    int ascent = 0;
    int descent = 0;
    bool antialiased = true;
};

}  // namespace gdi

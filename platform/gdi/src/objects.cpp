/*
 * Keeps every live device context and GDI object in two maps keyed by their own address, and that
 * address is also the handle given out, so a handle is valid exactly while it is a key. Register
 * and RegisterDc take ownership. The Find functions look a handle up and check its kind, and Erase
 * and EraseDc delete the entry. The stock bitmap and font are made on first request and registered
 * like any other object, marked stock. Callers hold Lock() around all of it.
 */
#include "objects.h"

#include <map>

#include "font_face.h"

namespace gdi {

namespace {

// Every live object and DC. Destroyed with the library (DCs first), so nothing is left behind
// when the library is unloaded.
struct Registry {
    std::map<GdiObject*, std::unique_ptr<GdiObject>> objects;
    std::map<DeviceContext*, std::unique_ptr<DeviceContext>> contexts;
    // Contexts are cleared first because they point at objects, so no DC is left pointing at a
    // freed bitmap or font during teardown.
    ~Registry() {
        contexts.clear();
        objects.clear();
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::map<GdiObject*, std::unique_ptr<GdiObject>>& Objects() { return TheRegistry().objects; }
std::map<DeviceContext*, std::unique_ptr<DeviceContext>>& Contexts() { return TheRegistry().contexts; }

}  // namespace

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

uint32_t* Bitmap::At(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    // Bottom-up surfaces store the top row last: with height 10, y = 0 is stored row 9.
    int row = topDown ? y : height - 1 - y;
    return &pixels[static_cast<size_t>(row) * width + x];
}

const Glyph& Font::GlyphOf(unsigned char c) {
    Glyph& glyph = glyphs[c];
    // Rendered once per byte value and kept for the font's life; the returned reference stays
    // valid because the array never reallocates.
    if (!glyph.ready) glyph = face->Render(c);
    return glyph;
}

int Font::Ascent() const { return face->Ascent(); }
int Font::Descent() const { return face->Descent(); }

HGDIOBJ Register(std::unique_ptr<GdiObject> object) {
    GdiObject* key = object.get();
    // A newly allocated object's address cannot be a live key, so this never replaces an entry.
    Objects()[key] = std::move(object);
    return reinterpret_cast<HGDIOBJ>(key);
}

GdiObject* Find(HGDIOBJ handle) {
    auto it = Objects().find(reinterpret_cast<GdiObject*>(handle));
    return it == Objects().end() ? nullptr : it->second.get();
}

Bitmap* FindBitmap(HGDIOBJ handle) {
    GdiObject* object = Find(handle);
    return object && object->kind == GdiObject::Kind::Bitmap ? static_cast<Bitmap*>(object) : nullptr;
}

Font* FindFont(HGDIOBJ handle) {
    GdiObject* object = Find(handle);
    return object && object->kind == GdiObject::Kind::Font ? static_cast<Font*>(object) : nullptr;
}

void Erase(HGDIOBJ handle) { Objects().erase(reinterpret_cast<GdiObject*>(handle)); }

HDC RegisterDc(std::unique_ptr<DeviceContext> dc) {
    DeviceContext* key = dc.get();
    Contexts()[key] = std::move(dc);
    return reinterpret_cast<HDC>(key);
}

DeviceContext* FindDc(HDC handle) {
    auto it = Contexts().find(reinterpret_cast<DeviceContext*>(handle));
    return it == Contexts().end() ? nullptr : it->second.get();
}

void EraseDc(HDC handle) { Contexts().erase(reinterpret_cast<DeviceContext*>(handle)); }

GdiObject* StockBitmap() {
    static GdiObject* stock = [] {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->stock = true;
        // One black pixel, the 1 × 1 surface a fresh DC draws into; width and height default to 1.
        bitmap->pixels.assign(1, 0);
        GdiObject* raw = bitmap.get();
        Register(std::move(bitmap));
        return raw;
    }();
    return stock;
}

GdiObject* StockFont() {
    static GdiObject* stock = [] () -> GdiObject* {
        FontRequest request;
        // Height 0 gives a 16-pixel cell with normal weight, anti-aliased. The name goes through
        // the same lookup as CreateFontA's.
        request.faceName = "System";
        auto face = FontFace::Open(request);
        // A failure is cached too: the static stays null and every later DC gets no font.
        if (!face) return nullptr;
        auto font = std::make_unique<Font>();
        font->stock = true;
        font->face = std::move(face);
        GdiObject* raw = font.get();
        Register(std::move(font));
        return raw;
    }();
    return stock;
}

HGDIOBJ HandleOf(GdiObject* object) { return reinterpret_cast<HGDIOBJ>(object); }

}  // namespace gdi

namespace gdi {

int LiveObjectCount() {
    std::lock_guard<std::mutex> hold(Lock());
    int count = static_cast<int>(Contexts().size());
    for (const auto& [key, object] : Objects())
        if (!object->stock) ++count;
    return count;
}

}  // namespace gdi

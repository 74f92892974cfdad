#pragma once
// Kro_DX8_TextOutChannel: the text output channel "DX8 Textout", type
// 657F26D9-9259-35EC-F75C-24CF8F66AB93. Once per frame it draws the text of its linked text
// channel at the screen position of its linked vector channel, in the colour of a second vector
// channel, with a glyph-texture font of its own. Other channels may call its drawing operations
// with their own text, position and colour.
//
// Links (single, auto-created, default child type the expected type):
//   0 "Pos"   "Value Vector": x, y in pixels of the text's top-left corner (z unused)
//   1 "Text"  "Text":         the text; without one nothing is drawn
//   2 "Color" "Value Vector": red, green, blue from 0 to 1 (opaque black without one)
//
// Virtual operations: the twelve of Vek_Channel, the two of Kro_DX8_D3DDeviceUse, then those
// below from slot 14 on, in this order. Append, never reorder.
//
// The font is made on first use: by the first drawing operation, StartFontDraw or EndFontDraw
// (CheckDeviceState), and only while the device channel has a device; it is dropped, to be made
// again on next use, before a device reset (InvalidateDeviceObjects) and when the font name or
// size changes. Colours are 0xAARRGGBB; flags: 4 asks for linear texture filtering.
//
// File record: the channel base record, then
//   "FNTN"  one block: the font name and its terminating NUL ("Noname" when there is none)
//   "FNTS"  one block of 4 bytes: the font size in points, a little-endian int32
// Loading takes each tag when it is next; a name keeps at most kMaxFontNameLength characters,
// a size block of another length is skipped and reported.
#include <cstdint>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_string.h"
#include "outside/device_use.h"

#ifndef KRO_TEXTOUT_API
#define KRO_TEXTOUT_API __attribute__((visibility("default")))
#endif

namespace textout {
class TextureFont;
}

inline constexpr GUID KRO_DX8_TEXTOUT_GUID = {
    0x657F26D9, 0x9259, 0x35EC, {0xF7, 0x5C, 0x24, 0xCF, 0x8F, 0x66, 0xAB, 0x93}};

class KRO_TEXTOUT_API Kro_DX8_TextOutChannel : public Kro_DX8_D3DDeviceUse {
public:
    static constexpr const char* kFontNameTag = "FNTN";
    static constexpr const char* kFontSizeTag = "FNTS";
    static constexpr int kMaxFontNameLength = 79;
    static constexpr int kDefaultFontSize = 8;
    static constexpr DWORD kBlack = 0xFF000000u;

    Kro_DX8_TextOutChannel();
    ~Kro_DX8_TextOutChannel() override;

    // Once per frame: draws the linked text at the linked position in the linked colour.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    void DoDependencyInit(Vek_List* dependencies) override;
    // Drops the font (made again on next use).
    void InvalidateDeviceObjects() override;

    // Slot 14: makes the font for the current name, size and device when it is not ready; true
    // when a font is there to draw with. Without a device nothing is made (tried again next time).
    virtual bool CheckDeviceState();
    // Slot 15: opaque black, no flags.
    virtual HRESULT DrawTextA(float x, float y, const char* text);
    // Slot 16.
    virtual HRESULT DrawTextA(float x, float y, DWORD colour, const char* text, DWORD flags);
    // Slot 17: glyphs sized so that `lines` lines fill the viewport's height; filtered.
    virtual HRESULT DrawScaledText(float x, float y, DWORD colour, const char* text, float lines);
    // Slot 18: opaque black without any state change: between StartFontDraw and EndFontDraw.
    virtual HRESULT DrawQuickText(float x, float y, const char* text);
    // Slots 19, 20: save the caller's device states and apply the font's; give them back.
    virtual HRESULT StartFontDraw();
    virtual HRESULT EndFontDraw();
    // Slot 21: a new name (compared case-sensitively; null ignored) drops the font.
    virtual void SetFontName(const char* name);
    // Slot 22.
    virtual const char* GetFontName();
    // Slot 23: a new size drops the font.
    virtual void SetFontSize(int size);
    // Slot 24.
    virtual int GetFontSize();

private:
    void DropFont();

    textout::TextureFont* font = nullptr;
    bool fontReady = false;
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    Vek_String text;
    Vek_String fontName;
    int32_t fontSize = kDefaultFontSize;
};

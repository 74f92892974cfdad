/*
 * Kro_DX8_TextOutChannel draws once per frame. CallChannel reads the position, text and colour
 * links, packs the colour and draws through DrawTextA. Every drawing call first goes through
 * CheckDeviceState, which makes a TextureFont from the current name and size once a device exists.
 * fontReady stays set until DropFont, which runs on a name or size change, on device invalidation
 * and in the destructor. Loading sets the name and size through the same setters, so a loaded
 * change also drops the font.
 */
#include "scene/text_output_channel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "morvane/tagged_file.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "scene/channel_records.h"
#include "scene/device_channel.h"
#include "scene/record_blocks.h"
#include "texture_font.h"

namespace {

constexpr int kPositionLink = 0;
constexpr int kTextLink = 1;
constexpr int kColourLink = 2;
// A font name record is read up to this many bytes with its NUL.
constexpr size_t kFontNameRecordLength = 259;
constexpr const char* kDefaultFontName = "Arial";
constexpr const char* kNoName = "Noname";

// The low 8 bits of component × 255 with the fraction dropped.
DWORD ColourByte(float component) {
    // Example: 0.5 gives 127.5, truncated to 127 (0x7F); 1.0 gives 0xFF; 1.5 gives 382, whose low
    // byte is 0x7E.
    return static_cast<DWORD>(scene::TruncateToInt(component * 255.0f, 0)) & 0xFFu;
}

}  // namespace

Kro_DX8_TextOutChannel::Kro_DX8_TextOutChannel() {
    SetChannelName("DX8 Textout");
    SetChildCreationCount(0);
    SetChildCreateType(scene::MakeSingleLink(kPositionLink, "Pos", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true),
                       kPositionLink);
    SetChildCreateType(scene::MakeSingleLink(kTextLink, "Text", "Text", KRO_TEXT_CHANNEL_GUID, true), kTextLink);
    SetChildCreateType(scene::MakeSingleLink(kColourLink, "Color", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true),
                       kColourLink);
    fontSize = kDefaultFontSize;
    fontName.SetString(kDefaultFontName);
}

Kro_DX8_TextOutChannel::~Kro_DX8_TextOutChannel() { DropFont(); }

void Kro_DX8_TextOutChannel::CallChannel() {
    if (!CheckRenderCount()) return;
    auto* at = GetChildOfType<Kro_VectorChannel>(kPositionLink, KRO_VECTOR_CHANNEL_GUID);
    // Without a position link the text is drawn at the top-left corner, (0, 0).
    position = at ? at->GetVector() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    auto* source = GetChildOfType<TextChannel>(kTextLink, KRO_TEXT_CHANNEL_GUID);
    if (!source) return;
    text.SetString(source->GetText());
    DWORD colour = kBlack;
    if (auto* tint = GetChildOfType<Kro_VectorChannel>(kColourLink, KRO_VECTOR_CHANNEL_GUID)) {
        D3DXVECTOR3 rgb = tint->GetVector();
        // Each byte is masked, so the additions act as ORs. Example: (1, 0.5, 0) gives 0xFFFF7F00.
        colour = kBlack + (ColourByte(rgb.x) << 16) + (ColourByte(rgb.y) << 8) + ColourByte(rgb.z);
    }
    if (text.GetString()) DrawTextA(position.x, position.y, colour, text.GetString(), 0);
}

bool Kro_DX8_TextOutChannel::CheckDeviceState() {
    // Once fontReady is set, no new font is tried, even when the last allocation failed, until
    // DropFont clears the flag.
    if (fontReady) return font != nullptr;
    DropFont();
    IDirect3DDevice8* device = deviceChannel ? deviceChannel->GetDirect3dDevice() : nullptr;
    if (!device) return false;  // no device yet: made on a later call
    // A size below 1 is used as 1 for the font; the stored fontSize keeps its value.
    uint32_t height = static_cast<uint32_t>(std::max(fontSize, 1));
    font = new (std::nothrow) textout::TextureFont(fontName.GetString(), height, 0);
    if (font) {
        font->InitDeviceObjects(device);
        font->CreateBufferAndStateBlocks();
    }
    // The flag is set even when allocation failed, so a failed allocation is not retried on every
    // draw.
    fontReady = true;
    return font != nullptr;
}

HRESULT Kro_DX8_TextOutChannel::DrawTextA(float x, float y, const char* line) {
    // Without a font every drawing operation returns E_FAIL and draws nothing.
    return CheckDeviceState() ? font->DrawGlyphText(x, y, kBlack, line, 0) : E_FAIL;
}

HRESULT Kro_DX8_TextOutChannel::DrawTextA(float x, float y, DWORD colour, const char* line, DWORD flags) {
    return CheckDeviceState() ? font->DrawGlyphText(x, y, colour, line, flags) : E_FAIL;
}

HRESULT Kro_DX8_TextOutChannel::DrawScaledText(float x, float y, DWORD colour, const char* line, float lines) {
    return CheckDeviceState() ? font->DrawScaledGlyphText(x, y, lines, colour, line, textout::kDrawFiltered)
                              : E_FAIL;
}

HRESULT Kro_DX8_TextOutChannel::DrawQuickText(float x, float y, const char* line) {
    // DrawQuickText changes no device states, so it relies on StartFontDraw having applied the
    // font's states.
    return CheckDeviceState() ? font->DrawQuickGlyphText(x, y, kBlack, line, 0) : E_FAIL;
}

HRESULT Kro_DX8_TextOutChannel::StartFontDraw() { return CheckDeviceState() ? font->BeginQuickDraw() : E_FAIL; }

HRESULT Kro_DX8_TextOutChannel::EndFontDraw() { return CheckDeviceState() ? font->EndQuickDraw() : E_FAIL; }

void Kro_DX8_TextOutChannel::SetFontName(const char* name) {
    // The call is also ignored while no name is stored.
    if (!name || !fontName.GetString()) return;
    // The name is cut to 79 characters before the comparison, so a longer name whose first 79
    // characters match the current name is no change.
    std::string kept(name, strnlen(name, kMaxFontNameLength));
    if (kept == fontName.GetString()) return;
    fontName.SetString(kept.c_str());
    DropFont();
}

const char* Kro_DX8_TextOutChannel::GetFontName() { return fontName.GetString(); }

void Kro_DX8_TextOutChannel::SetFontSize(int size) {
    if (size == fontSize) return;
    fontSize = size;
    DropFont();
}

int Kro_DX8_TextOutChannel::GetFontSize() { return fontSize; }

void Kro_DX8_TextOutChannel::InvalidateDeviceObjects() { DropFont(); }

void Kro_DX8_TextOutChannel::DropFont() {
    fontReady = false;
    if (!font) return;
    // The device objects are invalidated and released before the font object is deleted.
    font->InvalidateDeviceObjects();
    font->ReleaseDeviceObjects();
    delete font;
    font = nullptr;
}

bool Kro_DX8_TextOutChannel::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    const char* name = fontName.GetString();
    // An empty or missing name is replaced by "Noname" in the channel itself, not only in the
    // file.
    if (!name || !*name) {
        fontName.SetString(kNoName);
        name = fontName.GetString();
    }
    saver.SaveTagString(kFontNameTag, name);
    saver.SaveTagInt(kFontSizeTag, fontSize);
    return true;
}

bool Kro_DX8_TextOutChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    // Each tag is optional; a missing tag keeps the current setting.
    if (loader.NextTag(kFontNameTag)) {
        std::string name = loader.ReadString(kFontNameRecordLength);
        SetFontName(name.c_str());
    }
    if (loader.NextTag(kFontSizeTag)) {
        int32_t size = 0;
        // A size block of another length is reported, and the current size stays.
        if (loader.ReadExact(&size, sizeof size))
            SetFontSize(size);
        else
            scene::ReportWrongSizeBlock(this, "Font size record");
    }
    return true;
}

void Kro_DX8_TextOutChannel::DoDependencyInit(Vek_List* dependencies) {
    // The channel depends on the device-use channel type, from which deviceChannel comes.
    AddChannelGuidDepend(KRO_DEVICE_USE_GUID, dependencies);
}

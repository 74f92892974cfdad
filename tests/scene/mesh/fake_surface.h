/*
 * Stands in for a surface channel in the mesh tests. Every draw pass and matrix change is appended
 * to one static log as "<channel name> <event>". A pass forwards to the object data in child slot
 * 0 only when the pass matches the transparency flag. The matrix and the transparency flag are the
 * only state kept; every other material, blend and texture override drops its argument or returns
 * a fixed value.
 */
#pragma once
// A surface type of the test process (its base type the surface type): it records its calls in a
// shared list and draws its object data (child 0) in the pass its transparency flag names, as the
// surface library does.
#include <string>
#include <vector>

#include "outside/surface_channel.h"
#include "scene/channel_records.h"

// Type id of this surface; Type() pairs it with the engine's surface GUID as its base type.
inline constexpr GUID kFakeSurfaceGuid = {0x5E5E5E5E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

class FakeSurface : public Kro_DX8_SurfaceChannel {
public:
    // Builds the type record under the name "Fake Surface", with KRO_DX8_SURFACE_GUID as the base
    // type rather than this surface's own id.
    static ChannelType Type() {
        return scene::MakeChannelType("Fake Surface", kFakeSurfaceGuid, KRO_DX8_SURFACE_GUID);
    }
    FakeSurface() {
        SetChannelName("Fake Surface");
        SetChildCreationCount(0);
        // Slot 0 is a single link to a channel of type kObjectDataType named "DX8 3D ObjectData";
        // Draw and GetObjectData both read this slot.
        SetChildCreateType(scene::MakeSingleLink(0, "Object Data", "DX8 3D ObjectData", kObjectDataType, false), 0);
    }

    // Both passes go through Draw, which logs the pass name before deciding whether to draw, so a
    // skipped pass still shows in the log.
    void DrawOpaque() override { Draw("opaque", false); }
    void DrawTransparent() override { Draw("transparent", true); }
    // The matrix is stored and logged but never applied to a device; GetObjectMatrix returns the
    // last stored value.
    void SetObjectMatrix(D3DXMATRIX m) override {
        matrix = m;
        Note("matrix");
    }
    D3DXMATRIX GetObjectMatrix() override { return matrix; }
    bool GetIfTransparent() override { return transparent; }
    void SetIfTransparent(bool t) override { transparent = t; }
    Vek_Channel* GetObjectData() override { return GetChild(0); }

    // From here on the overrides keep no state: setters ignore their argument and getters return
    // constants, such as alpha 1, collision and z-write on, lighting off and no texture stages.
    void ApplyRenderStates() override {}
    void SetMaterial(D3DMATERIAL8) override {}
    D3DMATERIAL8 GetMaterial() override { return {}; }
    void SetDiffuseColor(D3DCOLORVALUE) override {}
    D3DCOLORVALUE GetDiffuseColor() override { return {}; }
    void SetAmbientColor(D3DCOLORVALUE) override {}
    D3DCOLORVALUE GetAmbientColor() override { return {}; }
    bool IsCollisionEnabled() override { return true; }
    void SetCollisionEnabled(bool) override {}
    void SetSpecularColor(D3DCOLORVALUE) override {}
    D3DCOLORVALUE GetSpecularColor() override { return {}; }
    void SetEmissiveColor(D3DCOLORVALUE) override {}
    D3DCOLORVALUE GetEmissiveColor() override { return {}; }
    void SetSpecularPower(float) override {}
    float GetSpecularPower() override { return 0; }
    void SetAlpha(float) override {}
    float GetAlpha() override { return 1; }
    void SetSourceBlend(unsigned long) override {}
    unsigned long GetSourceBlend() override { return 0; }
    void SetDestinationBlend(unsigned long) override {}
    unsigned long GetDestinationBlend() override { return 0; }
    void SetCullMode(unsigned long) override {}
    unsigned long GetCullMode() override { return 0; }
    void SetUseLighting(bool) override {}
    bool GetUseLighting() override { return false; }
    void SetZWriteEnable(bool) override {}
    bool GetZWriteEnable() override { return true; }
    void SetAlphaTest(bool) override {}
    bool GetAlphaTest() override { return false; }
    Vek_Channel* GetTextureChannel(int) override { return nullptr; }
    int GetTextureStageCount() override { return 0; }
    void SetTextureColorOperation(int, unsigned long) override {}
    unsigned long GetTextureColorOperation(int) override { return 0; }
    void SetTextureCoordinateSet(int, int) override {}
    int GetTextureCoordinateSet(int) override { return 0; }
    void SetSpecularEnable(bool) override {}

    // Link type of child slot 0, used by the constructor.
    static constexpr GUID kObjectDataType = {
        0xE20A3358, 0xC791, 0x7C3C, {0x97, 0x04, 0x0E, 0x8F, 0x80, 0x47, 0x1C, 0xDE}};
    // One function-local log shared by every FakeSurface; nothing here clears it, so entries from
    // all instances accumulate until a caller empties the vector.
    static std::vector<std::string>& Log() {
        static std::vector<std::string> log;
        return log;
    }

    D3DXMATRIX matrix;
    // Starts false, so a new surface draws its data in the opaque pass only.
    bool transparent = false;

private:
    // Prefixes each entry with the channel name so tests can tell surfaces apart, e.g. "Fake
    // Surface opaque".
    void Note(const char* what) { Log().push_back(std::string(GetChannelName()) + " " + what); }
    void Draw(const char* pass, bool transparentPass) {
        Note(pass);
        // A pass of the other kind stops here after being logged: with transparent false,
        // DrawTransparent logs "transparent" and draws nothing.
        if (transparentPass != transparent) return;
        // An empty slot 0 draws nothing; otherwise the linked data runs through CallChannel.
        if (Vek_Channel* data = GetChild(0)) data->CallChannel();
    }
};

#pragma once
// Kro_DX8_TextureShadow: the lightmap channel "DX8 TextureLighting", type
// BCDF9BC4-9185-7250-9F12-6EF5F1F3A289, base type the texture channel (it stands in wherever a
// texture is expected). A texture whose image is computed: each pulled frame it bakes, texel by
// texel in the texture space of one surface of the linked 3D object, the light that the linked
// light channels throw on it, with shadows from the linked shadow scene, and puts the result
// into its Direct3D texture (written directly into an A8R8G8B8 texture of the grid's size) or,
// otherwise, into its image buffer as a 24-bit BMP image from which the texture is made again.
//
// Other libraries call it by slot. Slots: the twelve of Vek_Channel, those of Kro_DX8_Texture
// (12 to 48), then this class's from GetUseOverbright (49) to CalculateShadowBuffer (74) in the
// order declared below. Append, never reorder.
//
// Links (base type the wildcard, none made automatically):
//   0 "Object Source"        "DX8 3D Object"  single   the object whose surface is baked
//   1 "Shadow Scene"         "DX8 OctTree"    single   answers shadow rays
//   2 "Shadow/Lights Scene"  "DX8 3D Render"  list     declared only; nothing is read from it
//   3 "Lights"               "DX8 Light"      list     the lights
//
// Settings (setters store their argument unchanged): texture-coordinate set 0 (0 or 1), shadow
// surface number 0, anti-alias mode 0 (4^mode samples per texel; modes above 3 bake as 3),
// use shadow on, use lighting on, use colour transparency on, soft shadows off with radius 0.1,
// use overbright off (light up to four times full intensity, stored at a quarter), use progress
// bar off (progress display, Escape to stop, and the result always through the BMP image), use
// shadow culling off (handed to the shadow scene with every ray).
//
// The image starts as the baker's test pattern. A failed or stopped bake leaves the texture as
// it was. A bake written straight into the texture reaches the image buffer when the buffer is
// next read (the record, the texture made again after its device was replaced, the buffer's
// getters, SaveTextureToFile), so what is saved and restored is always the last bake.
//
// File record: the texture channel's record, then seven tags of one block each:
//   "TLTL" int32 texture-coordinate set   "TLSS" 1 byte use overbright   "TLSN" int32 surface
//   "TLUS" 1 byte use shadow              "TLAM" int32 anti-alias mode
//   "TLSS" 1 byte soft shadows            "TLSR" float soft shadow radius
// Loading takes each tag when it is next, in that order (the two "TLSS" apart by their order),
// then "TLUL" (1 byte, use lighting) when it follows; missing tags keep the defaults, and a block
// of another size is reported and skipped. Without a stored image the test pattern is shown.
#include <cstdint>

#include "outside/texture_channel.h"

namespace lightmap {
class LightmapCalculator;
class ChannelBakeScene;
}  // namespace lightmap

#ifndef KRO_LIGHTMAP_API
#define KRO_LIGHTMAP_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_DX8_TEXTURE_LIGHTING_GUID = {
    0xBCDF9BC4, 0x9185, 0x7250, {0x9F, 0x12, 0x6E, 0xF5, 0xF1, 0xF3, 0xA2, 0x89}};

class KRO_LIGHTMAP_API Kro_DX8_TextureShadow : public Kro_DX8_Texture {
public:
    enum Link { kObjectSource = 0, kShadowScene = 1, kShadowLightsScene = 2, kLights = 3 };

    Kro_DX8_TextureShadow();
    ~Kro_DX8_TextureShadow() override;

    // Bakes once per frame and puts the result into the texture.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // The progress-display and input-device types.
    void DoDependencyInit(Vek_List* dependencies) override;

    // Slot 15: binds the texture (made from the image first when there is none).
    void SetTexture(int stage) override;
    // Slot 29: makes the texture again from the image of the last bake.
    bool RestoreTexture() override;
    // Slot 34: nothing (a lightmap takes no alpha texture).
    void CheckAplhaRefresh() override;
    // Slots 45, 46: the image of the last bake.
    unsigned char* GetTextureBuffer() override;
    unsigned long GetBufferSize() override;

    // Slot 49.
    virtual bool GetUseOverbright();
    virtual void SetUseOverbright(bool use);
    virtual bool GetUseColorTransparency();
    virtual void SetUseColorTransparency(bool use);
    virtual bool GetUseShadowCulling();
    virtual void SetUseShadowCulling(bool use);
    virtual bool GetUseShadow();
    virtual void SetUseShadow(bool use);
    virtual int GetTextureCoordSetUse();
    virtual void SetTextureCoordSetUse(int set);
    // Slot 59.
    virtual int GetShadowSurfaceNr();
    virtual void SetShadowSurfaceNr(int number);
    virtual int GetAntiAliasMode();
    virtual void SetAntiAliasMode(int mode);
    virtual bool GetUseLighting();
    virtual void SetUseLighting(bool use);
    virtual bool GetUseProgressBar();
    virtual void SetUseProgressBar(bool use);
    virtual float GetSoftShadowRadius();
    virtual void SetSoftShadowRadius(float radius);
    // Slot 69: replaces the image buffer with the BMP image of the baker's texels.
    virtual void SaveBMPInBuffer();
    virtual bool GetSoftUseShadows();
    virtual void SetSoftUseShadows(bool use);
    // Writes the image buffer to a file as it is (nothing when the file cannot be opened).
    virtual void SaveTextureToFile(const char* path);
    // Shows the test pattern (image and texture) and registers a public texture.
    virtual void SetTestTexture();
    // Slot 74: one bake; the texture is not updated.
    virtual bool CalculateShadowBuffer();

private:
    // Registers a public texture with the registration channel once.
    void RegisterPublicTexture();
    // Writes the baker's texels into the texture when it can take them directly.
    bool WriteTexelsIntoTexture();
    // The test pattern into the image buffer and the texture.
    void ShowTestPattern();
    // Builds the BMP image when the last bake went into the texture only.
    void BringImageUpToDate();

    lightmap::LightmapCalculator* baker = nullptr;
    lightmap::ChannelBakeScene* bakeScene = nullptr;
    bool useOverbright = false;
    int32_t textureCoordSet = 0;
    int32_t shadowSurfaceNr = 0;
    bool useColorTransparency = true;
    int32_t antiAliasMode = 0;
    bool useShadowCulling = false;
    bool useShadow = true;
    bool useProgressBar = false;
    float softShadowRadius = 0.1f;
    bool softUseShadows = false;
    bool useLighting = true;
    // True while the last bake is in the texture but not yet in the image buffer.
    bool bakeOnlyInTexture = false;
};

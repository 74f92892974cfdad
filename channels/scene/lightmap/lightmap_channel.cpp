// The lightmap channel: links, settings, baking into the texture, the BMP image and registration.
#include <vector>

#include "bmp_image.h"
#include "channel_scene.h"
#include "lightmap_calculator.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/input_device.h"
#include "outside/octree_channel.h"
#include "outside/progress_text.h"
#include "outside/renderer_channel.h"
#include "scene/channel_records.h"
#include "scene/device_channel.h"
#include "scene/light_channel.h"
#include "scene/lightmap_channel.h"
#include "scene/object_channel.h"

namespace {

// A list link (link number -1), not made automatically.
ChildCreation ListLink(const char* label, const char* typeName, const GUID& type) {
    return scene::MakeSingleLink(-1, label, typeName, type, false);
}

}  // namespace

// Four link slots are declared before anything is baked. The scene adapter is made first because
// the calculator keeps a pointer to it. The desired size is set before Bake(true) because a reset
// builds the grid at that size, here 32 by 32 texels.
Kro_DX8_TextureShadow::Kro_DX8_TextureShadow() {
    SetChannelName("DX8 TextureLighting");
    SetChildCreationCount(4);
    SetChildCreateType(scene::MakeSingleLink(kObjectSource, "Object Source", "DX8 3D Object", KRO_OBJECT_CHANNEL_GUID, false),
                       kObjectSource);
    SetChildCreateType(scene::MakeSingleLink(kShadowScene, "Shadow Scene", "DX8 OctTree", KRO_OCTREE_GUID, false),
                       kShadowScene);
    SetChildCreateType(ListLink("Shadow/Lights Scene", "DX8 3D Render", KRO_RENDERER_GUID), kShadowLightsScene);
    SetChildCreateType(ListLink("Lights", "DX8 Light", KRO_DX8_LIGHT_GUID), kLights);

    bakeScene = new lightmap::ChannelBakeScene(this);
    baker = new lightmap::LightmapCalculator(bakeScene);
    desiredWidth = kDefaultSide;
    desiredHeight = kDefaultSide;
    // A reset fills the grid with the test pattern, so the BMP buffer is built from it before
    // registration; a new channel shows the pattern until its first real bake.
    if (baker->Bake(true)) {
        SaveBMPInBuffer();
        RegisterPublicTexture();
    }
}

// The calculator is deleted before the scene adapter it points at.
Kro_DX8_TextureShadow::~Kro_DX8_TextureShadow() {
    delete baker;
    delete bakeScene;
}

void Kro_DX8_TextureShadow::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_PROGRESS_TEXT_GUID, dependencies);
    AddChannelGuidDepend(KRO_INPUT_DEVICE_GUID, dependencies);
}

// registrationPosition stays -1 until the first SetChild, so repeated calls register the texture
// only once.
void Kro_DX8_TextureShadow::RegisterPublicTexture() {
    Vek_Channel* registry = RegistrationChannel();
    if (registry && GetIfPublicTexture() && registrationPosition == -1)
        registrationPosition = registry->SetChild(this, -1, -1);
}

// Copies the texels straight into level 0 of the current texture, but only when it is A8R8G8B8 and
// exactly the grid's size. It refuses while the progress bar is in use or when there is no
// texture; the caller then rebuilds the BMP image instead.
bool Kro_DX8_TextureShadow::WriteTexelsIntoTexture() {
    if (useProgressBar || !CurrentTexture()) return false;
    const D3DSURFACE_DESC desc = GetTextureDescription(0);
    const int width = baker->GetTexelWidth();
    const int height = baker->GetTexelHeight();
    if (desc.Format != D3DFMT_A8R8G8B8 || static_cast<int>(desc.Width) != width ||
        static_cast<int>(desc.Height) != height)
        return false;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return false;
    auto* row = static_cast<unsigned char*>(locked.pBits);
    // Rows advance by Pitch rather than width × 4, since a locked row may be padded. GetTexel's
    // 0x00RRGGBB leaves the alpha byte at zero.
    for (int y = 0; y < height; ++y, row += locked.Pitch) {
        auto* texel = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < width; ++x) texel[x] = baker->GetTexel(x, y);
    }
    texture->UnlockRect(0);
    // The BMP buffer now lags the texture; BringImageUpToDate rebuilds it on demand rather than on
    // every bake.
    bakeOnlyInTexture = true;
    return true;
}

// Nothing is refreshed when the render-count check fails or the bake stops early. After a bake the
// texture is written in place if possible; otherwise the BMP buffer is rebuilt, RestoreTexture
// runs and the texture is registered.
void Kro_DX8_TextureShadow::CallChannel() {
    if (!CheckRenderCount()) return;
    if (!baker->Bake(false)) return;
    if (WriteTexelsIntoTexture()) return;
    SaveBMPInBuffer();
    RestoreTexture();
    RegisterPublicTexture();
}

void Kro_DX8_TextureShadow::SetTexture(int stage) {
    if (!deviceChannel) return;
    GetTexture();  // made again when there is none on the current device
    IDirect3DDevice8* device = deviceChannel->GetDirect3dDevice();
    if (!texture || !device || stage < 0) return;
    if (FAILED(device->SetTexture(static_cast<DWORD>(stage), texture)) && engine)
        engine->showDebugMessage("Kro_DX8_Texture::SetTexture(lvl, texture_)");
}

void Kro_DX8_TextureShadow::CheckAplhaRefresh() {}

// Rebuilds the BMP buffer only when the last bake went into the texture alone. Every reader of the
// buffer calls it first: restore, the buffer queries, the file save and the channel save.
void Kro_DX8_TextureShadow::BringImageUpToDate() {
    if (bakeOnlyInTexture) SaveBMPInBuffer();
}

bool Kro_DX8_TextureShadow::RestoreTexture() {
    BringImageUpToDate();
    return Kro_DX8_Texture::RestoreTexture();
}

unsigned char* Kro_DX8_TextureShadow::GetTextureBuffer() {
    BringImageUpToDate();
    return textureBuffer;
}

unsigned long Kro_DX8_TextureShadow::GetBufferSize() {
    BringImageUpToDate();
    return bufferSize;
}

// The image is built before the old buffer is freed, and an empty image leaves no buffer at all.
// Either way the flag is cleared, so the buffer counts as current.
void Kro_DX8_TextureShadow::SaveBMPInBuffer() {
    std::vector<uint8_t> image = lightmap::BuildBmpImage(baker->GetTexelWidth(), baker->GetTexelHeight(),
                                                         [this](int x, int y) { return baker->GetTexel(x, y); });
    FreeBuffer();
    if (!image.empty()) SetBuffer(image.data(), static_cast<unsigned long>(image.size()));
    bakeOnlyInTexture = false;
}

// Nothing is written for a null path or when the file cannot be opened; otherwise the current BMP
// bytes are written unchanged.
void Kro_DX8_TextureShadow::SaveTextureToFile(const char* path) {
    VekFileSaver saver(engine);
    if (!path || !saver.OpenSaveFile(path, false)) return;
    BringImageUpToDate();
    if (textureBuffer && bufferSize > 0) saver.SaveDataToFile(textureBuffer, bufferSize);
    saver.CloseSaveFile();
}

// Regrids to the desired size with the test pattern and refreshes the buffer and the texture, but
// does not register; SetTestTexture adds that.
void Kro_DX8_TextureShadow::ShowTestPattern() {
    if (!baker->Bake(true)) return;
    SaveBMPInBuffer();
    RestoreTexture();
}

void Kro_DX8_TextureShadow::SetTestTexture() {
    ShowTestPattern();
    RegisterPublicTexture();
}

// Only bakes; neither the texture nor the BMP buffer is updated here.
bool Kro_DX8_TextureShadow::CalculateShadowBuffer() { return baker->Bake(false); }

bool Kro_DX8_TextureShadow::GetUseOverbright() { return useOverbright; }
void Kro_DX8_TextureShadow::SetUseOverbright(bool use) { useOverbright = use; }
bool Kro_DX8_TextureShadow::GetUseColorTransparency() { return useColorTransparency; }
void Kro_DX8_TextureShadow::SetUseColorTransparency(bool use) { useColorTransparency = use; }
bool Kro_DX8_TextureShadow::GetUseShadowCulling() { return useShadowCulling; }
void Kro_DX8_TextureShadow::SetUseShadowCulling(bool use) { useShadowCulling = use; }
bool Kro_DX8_TextureShadow::GetUseShadow() { return useShadow; }
void Kro_DX8_TextureShadow::SetUseShadow(bool use) { useShadow = use; }
int Kro_DX8_TextureShadow::GetTextureCoordSetUse() { return textureCoordSet; }
void Kro_DX8_TextureShadow::SetTextureCoordSetUse(int set) { textureCoordSet = set; }
int Kro_DX8_TextureShadow::GetShadowSurfaceNr() { return shadowSurfaceNr; }
void Kro_DX8_TextureShadow::SetShadowSurfaceNr(int number) { shadowSurfaceNr = number; }
// Stored unchecked; the calculator limits it when it bakes.
int Kro_DX8_TextureShadow::GetAntiAliasMode() { return antiAliasMode; }
void Kro_DX8_TextureShadow::SetAntiAliasMode(int mode) { antiAliasMode = mode; }
bool Kro_DX8_TextureShadow::GetUseLighting() { return useLighting; }
void Kro_DX8_TextureShadow::SetUseLighting(bool use) { useLighting = use; }
bool Kro_DX8_TextureShadow::GetUseProgressBar() { return useProgressBar; }
// While this is true WriteTexelsIntoTexture declines, so every bake through CallChannel rebuilds
// the BMP buffer.
void Kro_DX8_TextureShadow::SetUseProgressBar(bool use) { useProgressBar = use; }
float Kro_DX8_TextureShadow::GetSoftShadowRadius() { return softShadowRadius; }
void Kro_DX8_TextureShadow::SetSoftShadowRadius(float radius) { softShadowRadius = radius; }
bool Kro_DX8_TextureShadow::GetSoftUseShadows() { return softUseShadows; }
void Kro_DX8_TextureShadow::SetSoftUseShadows(bool use) { softUseShadows = use; }

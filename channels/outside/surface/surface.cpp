// The surface: its links, drawing and file record.
#include "surface.h"

#include <cstring>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/texture_channel.h"
#include "scene/device_channel.h"

namespace {

// The object data type ("DX8 3D ObjectData"), the mesh a surface draws.
constexpr GUID kObjectDataType = {0xE20A3358, 0xC791, 0x7C3C, {0x97, 0x04, 0x0E, 0x8F, 0x80, 0x47, 0x1C, 0xDE}};

// Copies at most size − 1 characters of each name, so longer names are cut.
ChildCreation SingleLink(int number, const char* label, const char* typeName, const GUID& type) {
    ChildCreation link;  // expected base type the wildcard
    std::strncpy(link.expected.name, typeName, sizeof link.expected.name - 1);
    link.expected.type = type;
    link.linkNumber = number;
    std::strncpy(link.label, label, sizeof link.label - 1);
    return link;
}

}  // namespace

Surface::Surface() : settings(DefaultSurfaceSettings()) {
    SetChannelName("DX8 Surface");
    SetChildCreationCount(3);
    SetChildCreateType(SingleLink(kObjectData, "Object Data", "DX8 3D ObjectData", kObjectDataType), kObjectData);
    SetChildCreateType(SingleLink(kTexture0, "Texture 0", "DX8 Texture", KRO_DX8_TEXTURE_GUID), kTexture0);
    SetChildCreateType(SingleLink(kTexture1, "Texture 1", "DX8 Texture", KRO_DX8_TEXTURE_GUID), kTexture1);
    D3DXMatrixIdentity(&objectMatrix);
    // The device channel is fetched here only, and every later draw and state change reuses this
    // pointer.
    if (engine)
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
}

Vek_Channel* Surface::GetObjectData() {
    return GetChildOfType(kObjectData, kObjectDataType);
}

Vek_Channel* Surface::GetTextureChannel(int stage) {
    // Stages rejected by ValidStage give null; otherwise stage 0 reads link 1 and stage 1 reads
    // link 2.
    if (!ValidStage(stage)) return nullptr;
    return GetChildOfType(kTexture0 + stage, KRO_DX8_TEXTURE_GUID);
}

void Surface::ApplyRenderStates() {
    // Without the underlying device no state is touched at all.
    IDirect3DDevice8* d = device ? device->GetDirect3dDevice() : nullptr;
    if (!d) return;
    d->SetMaterial(&settings.material);
    device->SetRenderState(D3DRS_LIGHTING, settings.lighting ? TRUE : FALSE);
    device->SetRenderState(D3DRS_CULLMODE, settings.cullMode);
    device->SetRenderState(D3DRS_ZWRITEENABLE, settings.zWrite ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, settings.alphaTest ? TRUE : FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, settings.specular ? TRUE : FALSE);
    // Switched off for opaque surfaces, so blending left on by an earlier transparent surface does
    // not carry over; the blend factors are set only when blending is on.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, settings.transparent ? TRUE : FALSE);
    if (settings.transparent) {
        device->SetRenderState(D3DRS_SRCBLEND, settings.sourceBlend);
        device->SetRenderState(D3DRS_DESTBLEND, settings.destinationBlend);
    }
    for (int stage = 0; stage < SurfaceSettings::kStages; ++stage) {
        auto s = static_cast<unsigned long>(stage);
        // The coordinate set is applied to each stage whether or not a texture is linked.
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, static_cast<unsigned long>(settings.coordinateSet[stage]));
        if (Vek_Channel* texture = GetTextureChannel(stage)) {
            // The texture channel binds itself to the stage, and only a stage that has a texture
            // gets the configured colour operation.
            static_cast<Kro_DX8_Texture*>(texture)->SetTexture(stage);
            device->SetTextureStageState(s, D3DTSS_COLOROP, settings.colorOperation[stage]);
        } else {
            // Without a texture stage 0 passes the lit colour on and the others are off.
            d->SetTexture(static_cast<DWORD>(stage), nullptr);
            device->SetTextureStageState(s, D3DTSS_COLOROP, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        }
    }
}

void Surface::Draw(bool transparentPass) {
    // Each pass draws only surfaces of its own kind, so an opaque surface returns from
    // DrawTransparent and a transparent one from DrawOpaque.
    if ((settings.transparent != 0) != transparentPass) return;
    Vek_Channel* data = GetObjectData();
    // Checked before ApplyRenderStates, so no device state changes when there is no mesh or no
    // device.
    if (!data || !device || !device->GetDirect3dDevice()) return;
    ApplyRenderStates();
    data->CallChannel();
}

void Surface::DrawOpaque() { Draw(false); }
void Surface::DrawTransparent() { Draw(true); }
D3DXMATRIX Surface::GetObjectMatrix() { return objectMatrix; }
// Stored for GetObjectMatrix only; Draw does not read it.
void Surface::SetObjectMatrix(D3DXMATRIX matrix) { objectMatrix = matrix; }

bool Surface::SaveChannel(VekFileSaver& saver) {
    // The base record comes first, so the tag block follows it in the order LoadChannel reads.
    if (!Vek_Channel::SaveChannel(saver)) return false;
    // The settings struct is written raw as one 120-byte block.
    saver.SaveTagBlock(kSettingsTag, &settings, sizeof settings);
    return true;
}

bool Surface::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    // The error is shown only when the tag is present, the read fails and there is an engine. A
    // missing tag leaves the settings as they are, and loading succeeds in every case past the
    // base record.
    if (loader.NextTag(kSettingsTag) && !loader.ReadExact(&settings, sizeof settings) && engine)
        engine->showErrorMessage("Surface settings of the wrong size ignored in channel", GetChannelName());
    return true;
}

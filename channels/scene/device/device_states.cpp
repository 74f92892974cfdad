// The device channel's default states and its caches of render and texture-stage states.
#include <bit>
#include <cstring>

#include "scene/device_channel.h"
#include "win32/window.h"

namespace {

// The render states read back into the cache after every SetDeviceStates.
struct StateRange {
    // Inclusive bounds: {7, 10} covers states 7, 8, 9 and 10.
    int first, last;
};
// Cacheable states between 7 and 173 that no range covers stay unknown after every refill, so
// their first set always reaches the device.
constexpr StateRange kReadBackStates[] = {{7, 10},    {14, 16},   {19, 20},   {22, 30},   {34, 38},
                                          {40, 40},   {47, 48},   {52, 60},   {128, 137}, {139, 143},
                                          {145, 148}, {151, 168}, {170, 172}};

// The stage-state API takes float values as their raw bits in a DWORD: 1.0f becomes 0x3F800000,
// not 1.
DWORD Bits(float value) { return std::bit_cast<DWORD>(value); }

}  // namespace

// The defaults go straight to the device, bypassing the caches. RefillCaches runs last so the
// caches mirror what was just set.
bool Kro_DX8_DirectGraphicsChannel::SetDeviceStates() {
    if (!device) return false;
    // These are the same numbers as ProjectionInfo's defaults.
    SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 1.0f);

    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    // Filtering is set on all eight stages, but the blending setup below only on stages 0 to 2.
    for (DWORD stage = 0; stage < kStages; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    for (DWORD stage = 0; stage < 3; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        // Stage 0 modulates its texture by the diffuse colour, and stages 1 and 2 modulate theirs
        // by the previous stage's result. Alpha comes from each stage's texture.
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    for (DWORD stage = 0; stage < 3; ++stage) device->SetTexture(stage, nullptr);
    for (DWORD stage = 0; stage < 3; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00, Bits(1.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT01, Bits(0.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT10, Bits(0.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT11, Bits(1.0f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVLSCALE, Bits(0.5f));
        device->SetTextureStageState(stage, D3DTSS_BUMPENVLOFFSET, Bits(0.0f));
    }
    // ApplyCursor calls the device when full screen; the null check at the top covers it.
    ApplyCursor();
    // GetDeviceCaps hands out this copy, so it is as fresh as the last SetDeviceStates.
    device->GetDeviceCaps(&deviceCaps);
    RefillCaches();
    return true;
}

void Kro_DX8_DirectGraphicsChannel::ApplyCursor() {
    if (windowed) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    } else {
        SetCursor(nullptr);
        device->ShowCursor(FALSE);
    }
}

void Kro_DX8_DirectGraphicsChannel::RefillCaches() {
    // What the device does not report stays unknown: the next value set there goes through.
    std::memset(renderStateKnown, 0, sizeof renderStateKnown);
    std::memset(stageStateKnown, 0, sizeof stageStateKnown);
    for (const StateRange& range : kReadBackStates)
        for (int state = range.first; state <= range.last; ++state) {
            DWORD value = 0;
            if (SUCCEEDED(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value))) {
                renderStates[state] = value;
                renderStateKnown[state] = true;
            }
        }
    // Type 0 and type 12 are never read back, so their entries stay unknown at every stage.
    for (int type = 1; type <= kMaxStageState; ++type) {
        if (type == 12) continue;
        for (int stage = 0; stage < kStages; ++stage) {
            DWORD value = 0;
            // Stage-major layout: stage 2, type 5 is entry 65. The stride of 30 exceeds the
            // largest type, 28, so stages never overlap.
            int at = stage * kStageStride + type;
            if (SUCCEEDED(device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &value))) {
                stageStates[at] = value;
                stageStateKnown[at] = true;
            }
        }
    }
}

// Only states 7 to 173 are accepted. Others return silently and never reach the device.
void Kro_DX8_DirectGraphicsChannel::SetRenderState(unsigned long state, unsigned long value) {
    if (!device || state < static_cast<unsigned long>(kFirstRenderState) ||
        state >= static_cast<unsigned long>(kRenderStateCount))
        return;
    DWORD v = static_cast<DWORD>(value);
    // An unknown entry always goes through and becomes known. The cache is updated before the
    // device call, whose result is ignored.
    if (renderStateKnown[state] && renderStates[state] == v) return;
    renderStates[state] = v;
    renderStateKnown[state] = true;
    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), v);
}

void Kro_DX8_DirectGraphicsChannel::SetTextureStageState(unsigned long stage, D3DTEXTURESTAGESTATETYPE type,
                                                         unsigned long value) {
    // Accepts stages 0 to 7 and types 0 to 28; anything else returns without touching the device.
    if (!device || stage >= static_cast<unsigned long>(kStages) || static_cast<DWORD>(type) > kMaxStageState) return;
    DWORD v = static_cast<DWORD>(value);
    size_t at = stage * kStageStride + type;
    if (stageStateKnown[at] && stageStates[at] == v) return;
    stageStates[at] = v;
    stageStateKnown[at] = true;
    device->SetTextureStageState(static_cast<DWORD>(stage), type, v);
}

/*
 * SetDefaultStates fills a DeviceState from a fixed table of render states plus the values that
 * depend on the presentation parameters and on software processing. IsRenderState, IsStageState
 * and TransformSlot decide which state numbers the Set and Get calls may use. IsRenderState builds
 * its answer from the same table, so an entry added there becomes valid and gets a default at
 * once. MatrixProduct multiplies in the row-vector order of D3DMATRIX.
 */
#include "device_state.h"

namespace d3d8 {

namespace {

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// One entry of the default table. Float-valued states hold the bit pattern from FloatBits, so
// FOGEND stores the bits of 1.0f, not the integer 1.
struct RenderDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Values that do not depend on the presentation parameters.
const RenderDefault kRenderDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_LINEPATTERN, 0},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_ZVISIBLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, FloatBits(0.0f)},
    {D3DRS_FOGEND, FloatBits(1.0f)},
    {D3DRS_FOGDENSITY, FloatBits(1.0f)},
    {D3DRS_EDGEANTIALIAS, FALSE},
    {D3DRS_ZBIAS, 0},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, FloatBits(1.0f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(0.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
    {D3DRS_POINTSCALE_B, FloatBits(0.0f)},
    {D3DRS_POINTSCALE_C, FloatBits(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_PATCHSEGMENTS, FloatBits(1.0f)},
    {D3DRS_DEBUGMONITORTOKEN, D3DDMT_ENABLE},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0x0F},
    {D3DRS_TWEENFACTOR, FloatBits(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONORDER, D3DORDER_CUBIC},
    {D3DRS_NORMALORDER, D3DORDER_LINEAR},
};

}  // namespace

// r = a·b, so a row vector v is carried through a first and b second: v·r = (v·a)·b. r starts
// zeroed because each element adds up its four products over k.
D3DMATRIX MatrixProduct(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

bool IsRenderState(DWORD state) {
    // The lookup table is built once, on the first call, from the default table plus the states
    // set outside it (ZENABLE, the eight WRAP states and SOFTWAREVERTEXPROCESSING).
    static const auto valid = [] {
        std::array<bool, D3DRS_COUNT> v{};
        v[D3DRS_ZENABLE] = true;
        for (const RenderDefault& d : kRenderDefaults) v[d.state] = true;
        for (DWORD w = D3DRS_WRAP0; w <= D3DRS_WRAP7; ++w) v[w] = true;
        v[D3DRS_SOFTWAREVERTEXPROCESSING] = true;
        return v;
    }();
    // The bound is checked first, so a state at or past D3DRS_COUNT never indexes the array.
    return state < D3DRS_COUNT && valid[state];
}

// Accepts every type from D3DTSS_COLOROP up to but not including D3DTSS_COUNT, except the value
// 12.
bool IsStageState(DWORD type) { return type >= D3DTSS_COLOROP && type < D3DTSS_COUNT && type != 12; }

// The slot is the state's own number, so the result reaches 259 for D3DTS_WORLD3; any state
// outside the listed ranges gives -1.
int TransformSlot(DWORD state) {
    bool valid = state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
                 (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) || (state >= D3DTS_WORLD && state <= D3DTS_WORLD3);
    return valid ? static_cast<int>(state) : -1;
}

void SetDefaultStates(DeviceState& s, const D3DPRESENT_PARAMETERS& parameters, bool softwareProcessing) {
    // Zeroing first gives 0 as the default to every valid state outside the table, such as the
    // WRAP states.
    s.renderStates.fill(0);
    for (const RenderDefault& d : kRenderDefaults) s.renderStates[d.state] = d.value;
    // Depth testing starts on exactly when the presentation parameters asked for an automatic
    // depth buffer.
    s.renderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    s.renderStates[D3DRS_SOFTWAREVERTEXPROCESSING] = softwareProcessing ? TRUE : FALSE;

    for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) {
        auto& t = s.stageStates[stage];
        t.fill(0);
        // Only stage 0 starts enabled, taking the texture times the current colour and its alpha
        // from the texture; every later stage starts disabled.
        t[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // By default stage n reads texture coordinate set n.
        t[D3DTSS_TEXCOORDINDEX] = stage;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    s.transforms.fill(Identity());
    // The viewport takes the back-buffer size from the parameters, with a depth range of 0 to 1.
    s.viewport = {0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
    s.material = D3DMATERIAL8{};
    for (LightSlot& l : s.lights) l = LightSlot{};
    // Stride and base vertex go back to 0 here; the stream and index buffer pointers are not
    // changed by this function.
    s.vertexShader = 0;
    s.stream0Stride = 0;
    s.baseVertexIndex = 0;
    // Incremented rather than reset, so its value after a reset differs from the value before it.
    ++s.lightsVersion;
}

}  // namespace d3d8

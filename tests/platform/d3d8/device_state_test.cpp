/*
 * Tests the state side of a recording-only Direct3D 8 device: defaults after creation and Reset,
 * Set/Get round trips and refused slots, state blocks, reference counts, resource bounds, draw
 * range checks, injected faults, lost-device handling, adapter queries and the call log. Each test
 * builds its own DeviceFixture, whose destructor requires every reference to be released, so each
 * test unbinds and releases what it created before it returns. The helpers read one state each
 * from a sentinel start, and ExpectDefaults compares a whole device against its creation values.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "device_fixture.h"

using d3d8test::DeviceFixture;

namespace {

// Render states that hold floats store the float's bit pattern in a DWORD. This copies those bits
// so that FOGEND, FOGDENSITY and POINTSIZE compare exactly.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Starts from a sentinel, so a Get that returns D3D_OK without writing still fails the comparison.
// The streamed state number names the failing state.
DWORD RenderState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(device->GetRenderState(state, &value), D3D_OK) << state;
    return value;
}

// Uses the same sentinel scheme as RenderState and labels failures with stage and type.
DWORD StageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD value = 0xDEADBEEF;
    EXPECT_EQ(device->GetTextureStageState(stage, type, &value), D3D_OK) << stage << "/" << type;
    return value;
}

// Checks what a device should hold after creation or Reset, with width and height giving the
// expected viewport. It runs on a fresh device and again after Reset, which shows that Reset
// throws away every change.
void ExpectDefaults(IDirect3DDevice8* device, UINT width, UINT height) {
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderDefaults[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},  // a depth buffer was asked for
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_FOGEND, Bits(1.0f)},
        {D3DRS_FOGDENSITY, Bits(1.0f)},
        {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_LOCALVIEWER, TRUE},
        {D3DRS_NORMALIZENORMALS, FALSE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_POINTSIZE, Bits(1.0f)},
        {D3DRS_COLORWRITEENABLE, 0x0F},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
    // Each default is read on its own, so one wrong entry reports its state number and the rest
    // are still checked.
    for (const auto& d : renderDefaults) EXPECT_EQ(RenderState(device, d.state), d.value) << "render state " << d.state;

    // All eight stages are checked. Only stage 0 modulates and selects its alpha, and every later
    // stage starts disabled. TEXCOORDINDEX equals the stage number, so stage 5 reads coordinate
    // set 5.
    for (DWORD stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(StageState(device, stage, D3DTSS_COLOROP), stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        EXPECT_EQ(StageState(device, stage, D3DTSS_ALPHAOP), stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE);
        EXPECT_EQ(StageState(device, stage, D3DTSS_COLORARG1), D3DTA_TEXTURE);
        EXPECT_EQ(StageState(device, stage, D3DTSS_COLORARG2), D3DTA_CURRENT);
        EXPECT_EQ(StageState(device, stage, D3DTSS_TEXCOORDINDEX), stage);
        EXPECT_EQ(StageState(device, stage, D3DTSS_ADDRESSU), D3DTADDRESS_WRAP);
        EXPECT_EQ(StageState(device, stage, D3DTSS_MINFILTER), D3DTEXF_POINT);
        EXPECT_EQ(StageState(device, stage, D3DTSS_MIPFILTER), D3DTEXF_NONE);
        EXPECT_EQ(StageState(device, stage, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_DISABLE);
        // A non-null sentinel pointer, so the check below proves GetTexture wrote null rather than
        // leaving the value alone.
        IDirect3DBaseTexture8* texture = reinterpret_cast<IDirect3DBaseTexture8*>(1);
        EXPECT_EQ(device->GetTexture(stage, &texture), D3D_OK);
        EXPECT_EQ(texture, nullptr);
    }

    // The viewport starts at the origin and covers the whole back buffer. After a Reset to 32x16
    // it must read 32 and 16.
    D3DVIEWPORT8 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Width, width);
    EXPECT_EQ(vp.Height, height);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    // Samples the view, projection and world slots and the last texture slot; each must be exactly
    // the identity.
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_TEXTURE7}) {
        D3DMATRIX m{};
        device->GetTransform(t, &m);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f) << t;
    }
    BOOL enabled = TRUE;
    EXPECT_EQ(device->GetLightEnable(0, &enabled), D3DERR_INVALIDCALL);  // no light set yet
    // Sentinel 1 proves GetVertexShader actually wrote 0 on a fresh device.
    DWORD fvf = 1;
    device->GetVertexShader(&fvf);
    EXPECT_EQ(fvf, 0u);
}

}  // namespace

// Changes a render state, a stage state, the world matrix and a light enable, then shows that
// Reset brings all of them back to the defaults, with the viewport resized to the new back buffer.
TEST(D3D8Device, DefaultStatesAtCreationAndAgainAfterReset) {
    DeviceFixture f(false);
    ASSERT_EQ(f.created, D3D_OK);
    EXPECT_EQ(f.parameters.BackBufferWidth, 64u);  // windowed size 0 took the client size
    ExpectDefaults(f.device, 64, 48);

    f.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    f.device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_ADD);
    D3DMATRIX m{};
    m._11 = 5;
    f.device->SetTransform(D3DTS_WORLD, &m);
    f.device->LightEnable(2, TRUE);

    // Starts from the parameters that CreateDevice filled in, so only the size differs.
    D3DPRESENT_PARAMETERS p = f.parameters;
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    ASSERT_EQ(f.device->Reset(&p), D3D_OK);
    ExpectDefaults(f.device, 32, 16);

    // A second device whose Reset drops the automatic depth buffer. ZENABLE must then default to
    // false, unlike the true checked above.
    DeviceFixture noDepth(false, 16, 16, D3DFMT_D16);
    D3DPRESENT_PARAMETERS q = noDepth.parameters;
    q.EnableAutoDepthStencil = FALSE;
    ASSERT_EQ(noDepth.device->Reset(&q), D3D_OK);
    EXPECT_EQ(RenderState(noDepth.device, D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_FALSE));
}

// Each accepted state gets a value unique to its number, s*7+1 (state 22 stores 155), so a Get
// that read a neighbouring slot shows as a mismatch.
TEST(D3D8Device, EveryGetReturnsTheLastSetAndInvalidSlotsAreRefused) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    std::vector<DWORD> accepted;
    for (DWORD s = 0; s < 200; ++s)
        if (d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), s * 7 + 1) == D3D_OK) accepted.push_back(s);
    for (DWORD s : accepted) EXPECT_EQ(RenderState(d, static_cast<D3DRENDERSTATETYPE>(s)), s * 7 + 1);
    // Accepted states run from 7 to 173. Gaps inside that range, such as 11 and 138, are refused
    // just like the numbers outside it.
    EXPECT_EQ(accepted.front(), 7u);
    EXPECT_EQ(accepted.back(), 173u);
    for (DWORD refused : {0u, 6u, 11u, 138u, 174u}) EXPECT_EQ(std::count(accepted.begin(), accepted.end(), refused), 0);

    // Stage types 1 to 28, except 12, are valid on all eight stages. Each value stage*100+t is
    // unique; stage 3, type 5 stores 305.
    for (DWORD stage = 0; stage < 8; ++stage)
        for (DWORD t = 1; t <= 28; ++t) {
            if (t == 12) continue;
            ASSERT_EQ(d->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), stage * 100 + t), D3D_OK);
        }
    for (DWORD stage = 0; stage < 8; ++stage)
        for (DWORD t = 1; t <= 28; ++t)
            if (t != 12) {
                EXPECT_EQ(StageState(d, stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t)), stage * 100 + t);
            }
    // Stage 8 lies past the eight blend stages. Types 0 and 29 fall outside the valid range, and
    // 12 is the gap inside it.
    EXPECT_EQ(d->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    for (DWORD bad : {0u, 12u, 29u})
        EXPECT_EQ(d->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(bad), 1), D3DERR_INVALIDCALL);

    D3DMATRIX m{}, got{};
    // The same matrix is reused with _43 set to the slot number, so each slot holds a distinct
    // value and a read from the wrong slot is caught.
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE7, D3DTS_WORLD}) {
        m._43 = static_cast<float>(t);
        ASSERT_EQ(d->SetTransform(t, &m), D3D_OK);
        d->GetTransform(t, &got);
        EXPECT_EQ(got._43, static_cast<float>(t));
    }
    // Slot 4 is not a transform the device accepts.
    EXPECT_EQ(d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &m), D3DERR_INVALIDCALL);

    // The fields are X, Y, Width, Height, MinZ and MaxZ, and the whole struct must round-trip byte
    // for byte.
    D3DVIEWPORT8 vp{4, 2, 30, 20, 0.25f, 0.75f}, vpGot{};
    ASSERT_EQ(d->SetViewport(&vp), D3D_OK);
    d->GetViewport(&vpGot);
    EXPECT_EQ(std::memcmp(&vp, &vpGot, sizeof vp), 0);
    D3DVIEWPORT8 outside{40, 0, 30, 20, 0, 1};  // 40 + 30 > 64
    EXPECT_EQ(d->SetViewport(&outside), D3DERR_INVALIDCALL);

    // Diffuse, ambient, specular, emissive and power; the struct is compared bytewise after the
    // round trip.
    D3DMATERIAL8 mat{{1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 12}, matGot{};
    d->SetMaterial(&mat);
    d->GetMaterial(&matGot);
    EXPECT_EQ(std::memcmp(&mat, &matGot, sizeof mat), 0);

    D3DLIGHT8 light{}, lightGot{};
    light.Type = D3DLIGHT_SPOT;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, -1, 0};
    light.Range = 10;
    light.Theta = 0.2f;
    light.Phi = 0.4f;
    // Slot 7 is the last index accepted. Slot 8 is refused, matching the MaxActiveLights of 8 that
    // the caps test expects.
    ASSERT_EQ(d->SetLight(7, &light), D3D_OK);
    d->GetLight(7, &lightGot);
    EXPECT_EQ(std::memcmp(&light, &lightGot, sizeof light), 0);
    EXPECT_EQ(d->SetLight(8, &light), D3DERR_INVALIDCALL);
    light.Phi = 0.1f;  // outer cone inside the inner one
    EXPECT_EQ(d->SetLight(6, &light), D3DERR_INVALIDCALL);
    BOOL on = FALSE;
    d->LightEnable(7, TRUE);
    d->GetLightEnable(7, &on);
    EXPECT_EQ(on, TRUE);
    d->LightEnable(5, TRUE);  // never set: the default white directional light along +z
    d->GetLight(5, &lightGot);
    EXPECT_EQ(lightGot.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(lightGot.Direction.z, 1.0f);

    // A position, a normal and two texture sets form a valid FVF, and Get returns it unchanged.
    DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, fvfGot = 0;
    d->SetVertexShader(fvf);
    d->GetVertexShader(&fvfGot);
    EXPECT_EQ(fvfGot, fvf);
    EXPECT_EQ(d->SetVertexShader(D3DFVF_NORMAL), D3DERR_INVALIDCALL);  // no position
}

// Recording keeps only the states set between Begin and End and applies none of them. Apply copies
// them onto the device, Capture refreshes only those states from the device, and Delete makes the
// token invalid.
TEST(D3D8Device, StateBlocksRecordCaptureAndApply) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    IDirect3DTexture8 *t1 = nullptr, *t2 = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t1), D3D_OK);
    ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t2), D3D_OK);

    ASSERT_EQ(d->BeginStateBlock(), D3D_OK);
    // Blocks do not nest: a second Begin while recording is refused.
    EXPECT_EQ(d->BeginStateBlock(), D3DERR_INVALIDCALL);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    d->SetTexture(0, t1);
    DWORD token = 0;
    ASSERT_EQ(d->EndStateBlock(&token), D3D_OK);
    // Recording did not apply anything.
    EXPECT_EQ(RenderState(d, D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(StageState(d, 1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    // GetTexture hands back an added reference when a texture is bound, which is why each
    // successful read below is followed by Release.
    IDirect3DBaseTexture8* bound = nullptr;
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);

    ASSERT_EQ(d->ApplyStateBlock(token), D3D_OK);
    EXPECT_EQ(RenderState(d, D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(StageState(d, 1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, t1);
    bound->Release();

    // Capture re-reads exactly the recorded states: the cull mode is not part of the block.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SUBTRACT);
    d->SetTexture(0, t2);
    // Cull mode is NONE here and CW further down. The block restores neither, so CW survives the
    // Apply.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(d->CaptureStateBlock(token), D3D_OK);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Clearing the binding shows that Apply rebinds t2 from the captured block.
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ASSERT_EQ(d->ApplyStateBlock(token), D3D_OK);
    EXPECT_EQ(RenderState(d, D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(StageState(d, 1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SUBTRACT));
    EXPECT_EQ(RenderState(d, D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, t2);
    bound->Release();

    // After Delete the token is dead for Apply and for a second Delete. End without a Begin is
    // refused.
    EXPECT_EQ(d->DeleteStateBlock(token), D3D_OK);
    EXPECT_EQ(d->ApplyStateBlock(token), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->DeleteStateBlock(token), D3DERR_INVALIDCALL);
    DWORD none = 0;
    EXPECT_EQ(d->EndStateBlock(&none), D3DERR_INVALIDCALL);
    // Unbinding stage 0 drops the device's reference. With the block deleted, each texture's count
    // reaches zero on Release.
    d->SetTexture(0, nullptr);
    EXPECT_EQ(t1->Release(), 0u);
    EXPECT_EQ(t2->Release(), 0u);
}

// Checks the counts a caller sees. Creation gives one reference, a binding adds one, and GetDevice
// and GetDirect3D each add one that the caller must release. The UP draws drop the stream 0 and
// index bindings.
TEST(D3D8Device, ReferenceCountsAndBindingsHoldReferences) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(36, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(d->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(d->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    // A fresh buffer has a count of 1, so AddRef returns 2 and Release returns 1.
    EXPECT_EQ(vb->AddRef(), 2u);
    EXPECT_EQ(vb->Release(), 1u);
    d->SetStreamSource(0, vb, 12);
    d->SetIndices(ib, 0);
    d->SetTexture(2, tex);
    EXPECT_EQ(vb->AddRef(), 3u);  // the binding holds one
    vb->Release();

    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(tex->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, d);
    // GetDevice added a reference; releasing it leaves the fixture's single one.
    EXPECT_EQ(owner->Release(), 1u);
    IDirect3D8* d3d = nullptr;
    d->GetDirect3D(&d3d);
    EXPECT_EQ(d3d, f.d3d);
    EXPECT_EQ(d3d->Release(), 1u);

    // The draws that read the caller's memory unbind stream 0 and the indices.
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const WORD idx[3] = {0, 1, 2};
    d->SetVertexShader(D3DFVF_XYZ);
    d->BeginScene();
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, 12), D3D_OK);
    IDirect3DVertexBuffer8* stream = vb;
    // Stride and base start at 99 and the out pointers at the real buffers, so the checks prove
    // the getters wrote null and zero.
    UINT stride = 99, base = 99;
    d->GetStreamSource(0, &stream, &stride);
    IDirect3DIndexBuffer8* indices = ib;
    d->GetIndices(&indices, &base);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);
    EXPECT_EQ(indices, nullptr);
    // Rebinding before the indexed UP draw shows that this draw also unbinds both.
    d->SetStreamSource(0, vb, 12);
    d->SetIndices(ib, 0);
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, tri, 12), D3D_OK);
    d->GetStreamSource(0, &stream, &stride);
    d->GetIndices(&indices, &base);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(indices, nullptr);
    d->EndScene();

    // The vertex and index buffers are no longer bound, so releasing the creation reference ends
    // them.
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(tex->Release(), 1u);  // still bound to stage 2
    // Drops the last binding on the texture before the fixture checks the device count.
    d->SetTexture(2, nullptr);
}

// Covers texture levels, lock offsets and bounds, buffer lock ranges, refused creation arguments,
// and resources that keep working after the device's last Release.
TEST(D3D8Device, ResourcesOutliveTheDeviceReleaseAndAreBounded) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(d->CreateTexture(8, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &tex), D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    D3DSURFACE_DESC desc{};
    // Level 2 halves 8x4 twice to 2x1 and keeps the format. Index 4 is one past the four levels.
    ASSERT_EQ(tex->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(tex->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);

    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(tex->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // The pitch is 8 texels of the 2-byte R5G6B5 format, which is 16 bytes.
    EXPECT_EQ(whole.Pitch, 16);
    RECT r{2, 1, 4, 3};
    // A rect with left 2 and top 1 starts one row and two texels in: 1*16 + 2*2 = 20 bytes past
    // the whole-level pointer.
    ASSERT_EQ(tex->LockRect(0, &part, &r, 0), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), 16 + 2 * 2);
    // The level was locked twice, so two unlocks are accepted and the third finds it unlocked.
    tex->UnlockRect(0);
    tex->UnlockRect(0);
    EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
    // The right edge, 9, lies beyond the 8-texel width.
    RECT outside{0, 0, 9, 1};
    EXPECT_EQ(tex->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);

    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(24, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    // Offset 0 with size 0 locks the whole 24-byte buffer.
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    vb->Unlock();
    // 20+8 = 28 bytes runs past 24, and offset 25 starts past the end even though size 0 means to
    // the end.
    EXPECT_EQ(vb->Lock(20, 8, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(25, 0, &p, 0), D3DERR_INVALIDCALL);
    // Offset 12 with size 0 locks the remaining 12 bytes, and DISCARD is accepted on a managed
    // buffer.
    EXPECT_EQ(vb->Lock(12, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    vb->Unlock();
    D3DVERTEXBUFFER_DESC vdesc{};
    vb->GetDesc(&vdesc);
    EXPECT_EQ(vdesc.Size, 24u);
    EXPECT_EQ(vdesc.FVF, D3DFVF_XYZ);

    IDirect3DTexture8* bad = nullptr;
    IDirect3DVertexBuffer8* badVb = nullptr;
    IDirect3DIndexBuffer8* badIb = nullptr;
    // The refused cases are a width of 4097 over the caps' 4096 limit, a width of 0, a depth
    // format used as a texture, an impossible buffer size and an index buffer with a colour
    // format. The out pointer stays null on failure.
    EXPECT_EQ(d->CreateTexture(4097, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CreateTexture(4, 4, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CreateVertexBuffer(0xFFFFFFFFu, 0, 0, D3DPOOL_MANAGED, &badVb), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->CreateIndexBuffer(6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &badIb), D3DERR_INVALIDCALL);
    EXPECT_EQ(bad, nullptr);

    // The application lets go of the device first; its resources still work and end it last.
    d->AddRef();
    // The AddRef/Release pair shows the device count is 1 before its last release.
    EXPECT_EQ(d->Release(), 1u);
    IDirect3DVertexBuffer8* keep = nullptr;
    // Created before the device's last release and used after it.
    d->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &keep);
    // The device count reaches zero while its resources still live. f.device is cleared so the
    // fixture does not release the device again.
    EXPECT_EQ(d->Release(), 0u);
    f.device = nullptr;
    // The resource still locks after the application released the device, and releasing each
    // resource brings its count to zero.
    EXPECT_EQ(keep->Lock(0, 0, &p, 0), D3D_OK);
    keep->Unlock();
    EXPECT_EQ(keep->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(tex->Release(), 0u);
}

// Draws check the scene, the primitive type, and every vertex and index range against the bound
// buffers and the stride.
TEST(D3D8Device, DrawsCheckEveryRangeAgainstTheBoundData) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // Four XYZ vertices of 12 bytes each, and six 16-bit indices.
    d->CreateVertexBuffer(4 * 12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb);
    d->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    BYTE* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    const WORD indices[6] = {0, 1, 2, 2, 1, 7};  // the last index is outside the 4 vertices
    std::memcpy(p, indices, sizeof indices);
    ib->Unlock();
    d->SetVertexShader(D3DFVF_XYZ);
    d->SetStreamSource(0, vb, 12);
    d->SetIndices(ib, 0);

    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // outside a scene
    d->BeginScene();
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL);  // vertices 2..4 of 4
    // A strip of two triangles uses vertices 0 to 3, all four of them.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // Type 7 is outside the primitive types the device accepts.
    EXPECT_EQ(d->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), 0, 1), D3DERR_INVALIDCALL);
    // One triangle reads indices 0, 1 and 2, all below NumVertices 4. Two triangles also read 2, 1
    // and 7, and 7 is out of range. Starting at 3 with two triangles needs indices 3 to 8 of only
    // 6.
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // index 7
    EXPECT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // past the end
    d->SetStreamSource(0, vb, 8);  // narrower than the format
    // Stride 8 is less than the 12 bytes of an XYZ vertex, so even one point is refused.
    EXPECT_EQ(d->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL);
    const WORD far[3] = {0, 1, 3};
    const float tri[9] = {};
    // Index 3 reaches past the NumVertices of 3 given to the UP draw, so it is refused like the
    // buffered case.
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, far, D3DFMT_INDEX16, tri, 12), D3DERR_INVALIDCALL);
    d->EndScene();
    // The second EndScene finds no open scene.
    EXPECT_EQ(d->EndScene(), D3DERR_INVALIDCALL);
    // Unbinding before the releases lets both counts reach zero.
    d->SetStreamSource(0, nullptr, 0);
    d->SetIndices(nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

// Each fault is armed on the device and fires once: the next matching call returns the injected
// code, and the call after it succeeds.
TEST(D3D8Device, InjectedFailuresReachTheCaller) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    d3d8::Faults* faults = d3d8::FaultsOf(d);
    ASSERT_NE(faults, nullptr);
    IDirect3DTexture8* tex = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex);
    d->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &vb);
    BYTE* bytes = nullptr;
    D3DLOCKED_RECT rect{};
    IDirect3DTexture8* made = nullptr;
    IDirect3DVertexBuffer8* madeVb = nullptr;
    IDirect3DIndexBuffer8* madeIb = nullptr;
    D3DPRESENT_PARAMETERS p = f.parameters;

    // Each case pairs a fault with the code it should produce and the call that triggers it.
    const struct {
        d3d8::Fault fault;
        HRESULT code;
        std::function<HRESULT()> call;
    } cases[] = {
        {d3d8::Fault::CreateTexture, D3DERR_OUTOFVIDEOMEMORY,
         [&] { return d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made); }},
        {d3d8::Fault::CreateVertexBuffer, E_OUTOFMEMORY,
         [&] { return d->CreateVertexBuffer(12, 0, 0, D3DPOOL_MANAGED, &madeVb); }},
        {d3d8::Fault::CreateIndexBuffer, D3DERR_OUTOFVIDEOMEMORY,
         [&] { return d->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &madeIb); }},
        {d3d8::Fault::Lock, D3DERR_INVALIDCALL, [&] { return vb->Lock(0, 0, &bytes, 0); }},
        {d3d8::Fault::LockRect, D3DERR_INVALIDCALL, [&] { return tex->LockRect(0, &rect, nullptr, 0); }},
        {d3d8::Fault::SetTexture, D3DERR_INVALIDCALL, [&] { return d->SetTexture(0, tex); }},
        {d3d8::Fault::Reset, D3DERR_DEVICELOST, [&] { return d->Reset(&p); }},
        {d3d8::Fault::Present, D3DERR_DEVICELOST, [&] { return d->Present(nullptr, nullptr, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        faults->Inject(c.fault, c.code);
        EXPECT_EQ(c.call(), c.code) << static_cast<int>(c.fault);
        // The second call succeeding shows that the fault is used up by its first hit.
        EXPECT_EQ(c.call(), D3D_OK) << "only once: " << static_cast<int>(c.fault);
        // The successful second Lock or LockRect leaves the resource locked, so it is unlocked
        // before the next case.
        if (c.fault == d3d8::Fault::Lock) vb->Unlock();
        if (c.fault == d3d8::Fault::LockRect) tex->UnlockRect(0);
    }
    // Only the second creation call in each case made an object, so each count is one and Release
    // reaches zero.
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(madeVb->Release(), 0u);
    EXPECT_EQ(madeIb->Release(), 0u);
    // The successful SetTexture bound tex to stage 0; unbinding drops that reference.
    d->SetTexture(0, nullptr);
    tex->Release();
    vb->Release();

    // Failures injected on the Direct3D object reach CreateDevice.
    d3d8::FaultsOf(f.d3d)->Inject(d3d8::Fault::CreateDevice, D3DERR_NOTAVAILABLE);
    // Sentinel pointer: the failing CreateDevice must overwrite it with null.
    IDirect3DDevice8* second = reinterpret_cast<IDirect3DDevice8*>(1);
    D3DPRESENT_PARAMETERS q = f.parameters;
    EXPECT_EQ(f.d3d->CreateDevice(0, D3DDEVTYPE_HAL, f.window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &q, &second),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(second, nullptr);
}

// A device that has to draw and cannot is not made, and the reason is kept; one that need not
// draw is made and records only.
TEST(D3D8Device, ADeviceThatMustDrawAndCannotIsRefusedWithTheReason) {
    HWND window = win32::CreateHeadlessWindow("TestWindow", 64, 48);
    for (bool required : {false, true}) {
        SCOPED_TRACE(required ? "required" : "not required");
        d3d8::Options options;
        options.requireRenderer = required;
        d3d8::SetDefaultOptions(options);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        // The options are cleared right after Direct3DCreate8, yet CreateDevice below still acts
        // on them, so the Direct3D object keeps the options it was made with.
        d3d8::SetDefaultOptions({});
        // Makes the renderer fail for this Direct3D object on both passes.
        d3d8::FaultsOf(d3d)->Inject(d3d8::Fault::Renderer, E_FAIL);
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.hDeviceWindow = window;
        IDirect3DDevice8* device = nullptr;
        const HRESULT made =
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        // With a required renderer the failure becomes a creation error and the message is kept
        // for LastRendererError. Otherwise the device is still made and only records.
        if (required) {
            EXPECT_EQ(made, D3DERR_OUTOFVIDEOMEMORY);
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(d3d8::LastRendererError(), "an injected renderer failure");
        } else {
            ASSERT_EQ(made, D3D_OK);
            EXPECT_FALSE(d3d8::HasRenderer(device));
            EXPECT_EQ(device->Release(), 0u);
        }
        EXPECT_EQ(d3d->Release(), 0u);
    }
    win32::DestroyHeadlessWindow(window);
}

// After LoseDevice, Reset and Present fail with DEVICELOST until TestCooperativeLevel moves to
// DEVICENOTRESET. Even then, a live DEFAULT-pool buffer blocks Reset.
TEST(D3D8Device, LostDeviceNeedsResetAndResetWaitsForTheDefaultPool) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    d3d8::LoseDevice(d, 2);
    D3DPRESENT_PARAMETERS p = f.parameters;
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d->Reset(&p), D3DERR_DEVICELOST);  // not yet resettable
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // The device has moved from lost to needing a reset, and it stays there until a Reset
    // succeeds.
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    IDirect3DVertexBuffer8* inDefault = nullptr;
    IDirect3DTexture8* managed = nullptr;
    d->CreateVertexBuffer(12, 0, 0, D3DPOOL_DEFAULT, &inDefault);
    d->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed);
    // Changed while the device is lost, so the Reset below must bring lighting back to its TRUE
    // default.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The live DEFAULT-pool buffer blocks Reset, and the device keeps waiting for one.
    EXPECT_EQ(d->Reset(&p), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    inDefault->Release();
    EXPECT_EQ(d->Reset(&p), D3D_OK);  // a managed texture may stay
    EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(RenderState(d, D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    managed->Release();
}

// Checks the Direct3D object: the version check, the desktop mode, depth formats, caps, and the
// parameters the fixture's device was created with.
TEST(D3D8Direct3D, AdapterModeFormatsCapsAndVersion) {
    DeviceFixture f(false);
    // A version other than D3D_SDK_VERSION gets no object.
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    D3DDISPLAYMODE mode{};
    // The adapter mode mirrors the desktop size in X8R8G8B8.
    ASSERT_EQ(f.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    int w = 0, h = 0;
    win32::GetDesktopSize(&w, &h);
    EXPECT_EQ(mode.Width, static_cast<UINT>(w));
    EXPECT_EQ(mode.Height, static_cast<UINT>(h));
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // Both depth formats the fixture can use are accepted as depth surfaces and match the mode,
    // while a colour format used as depth is not.
    for (D3DFORMAT depth : {D3DFMT_D24S8, D3DFMT_D16}) {
        EXPECT_EQ(f.d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth),
                  D3D_OK);
        EXPECT_EQ(f.d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, mode.Format, mode.Format, depth), D3D_OK);
    }
    EXPECT_EQ(f.d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                       D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    D3DCAPS8 caps{};
    ASSERT_EQ(f.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    // Adapter 1 is refused.
    EXPECT_EQ(f.d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);

    D3DDEVICE_CREATION_PARAMETERS creation{};
    // The creation parameters reflect the fixture's window and its HARDWARE_VERTEXPROCESSING flag.
    f.device->GetCreationParameters(&creation);
    EXPECT_EQ(creation.hFocusWindow, f.window);
    EXPECT_EQ(creation.BehaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
}

TEST(D3D8Device, CallLogRecordsCallsWhenAsked) {
    DeviceFixture f(false);
    // The log is off until EnableCallLog, so this ZENABLE call does not appear.
    f.device->SetRenderState(D3DRS_ZENABLE, 0);
    d3d8::EnableCallLog(f.device, true);
    f.device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    f.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    f.device->BeginScene();
    // Each entry is the method name with its arguments printed as numbers, so CULLMODE and NONE
    // appear as 22 and 1.
    const std::vector<std::string> expected = {"SetRenderState(22, 1)", "SetTextureStageState(1, 1, 7)", "BeginScene()"};
    EXPECT_EQ(d3d8::GetCallLog(f.device), expected);
    d3d8::ClearCallLog(f.device);
    EXPECT_TRUE(d3d8::GetCallLog(f.device).empty());
    // The log is kept even on a device that only records.
    EXPECT_FALSE(d3d8::HasRenderer(f.device));
}

// The device channel through the engine: its type record and first device, the DirectX versions it
// accepts, creation, restore and reset failures, the back-buffer and window settings, the
// full-screen switch, the default states and the state caches, its record in a group file, and a
// presented frame.
#include <algorithm>
#include <cstring>

#include "d3d8/frame_png.h"
#include "device_fixture.h"
#include "morvane/channel_list.h"
#include "win32/clock.h"

namespace {

// Exact match in a call log; used with CallsDuring to see whether a Reset() reached the device.
bool Logged(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Reads the device itself, not the channel's cache; value starts at 0, so a state not written back
// shows as 0.
DWORD RenderState(IDirect3DDevice8* d, D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    d->GetRenderState(state, &value);
    return value;
}
// Texture-stage counterpart of RenderState.
DWORD StageState(IDirect3DDevice8* d, DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    DWORD value = 0;
    d->GetTextureStageState(stage, type, &value);
    return value;
}

}  // namespace

using DeviceChannel = DeviceTest;

TEST_F(DeviceChannel, IsAUniqueSingletonOwningADeviceOnTheEngineWindow) {
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_DX8_DEVICE_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type.name, "DX8 DirectGraphicsChannel");
    EXPECT_EQ(item->type.baseType, KRO_DX8_DEVICE_GUID);
    EXPECT_EQ(item->type.flag, 1);

    Kro_DX8_DirectGraphicsChannel* device = Device();
    ASSERT_NE(device, nullptr);
    // A second Device() call gives the same pointer, so the engine keeps one channel.
    EXPECT_EQ(Device(), device);
    EXPECT_STREQ(device->GetChannelName(), "DX8 DirectGraphicsChannel");
    EXPECT_TRUE(Reported("DirectX 8.1 or better installed"));
    IDirect3DDevice8* d = device->GetDirect3dDevice();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(device->GetDirect3d(), nullptr);
    D3DDEVICE_CREATION_PARAMETERS creation{};
    d->GetCreationParameters(&creation);
    EXPECT_EQ(creation.hFocusWindow, t.window);
    // Made on the engine window with mixed vertex processing.
    EXPECT_EQ(creation.BehaviorFlags, D3DCREATE_MIXED_VERTEXPROCESSING);
    EXPECT_EQ(device->GetPresentWindow(), t.window);
    EXPECT_TRUE(device->GetWindowMode());
    EXPECT_TRUE(device->GetUseStencilBuffer());  // the desktop format takes D24S8
    EXPECT_EQ(device->GetBackBufferWidth(), 0);  // the window's client size
    EXPECT_EQ(device->GetViewPort().Width, 64u);
    EXPECT_EQ(device->GetDeviceType(), D3DDEVTYPE_HAL);
    EXPECT_TRUE(device->GetDeviceCaps().DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // In a window the arrow cursor is shown; full screen clears it, as a later test checks.
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(DeviceChannel, GoesOnOnlyWithDirectXEightOrAnUnknownVersion) {
    struct Case {
        const char* version;
        const char* report;
        bool device;
    } cases[] = {
        {"0", "No DirectX installed or error getting direct x version", false},
        {"600", "DirectX 6 installed\n please install DirectX 8.1 for this application to work correctly", false},
        {"0x700", "DirectX 7 installed\n please install DirectX 8.1 for this application to work correctly", false},
        {"800", "DirectX 8 installed\n please install DirectX 8.1 for this application to work correctly", true},
        {"400", "Unknown version of DirectX installed.", true},
        {"not a version", "No DirectX installed or error getting direct x version", false},
    };
    // Each case sets the version variable before a fresh channel is built. "600" and "0x700" are
    // refused as versions 6 and 7. "800" reports 8 but goes on. "400" is unknown and goes on. "0"
    // and text that is no version report no DirectX.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        t.output->Clear();
        SetEnvironmentVariableA(kDirectXVersionVariable, c.version);
        Kro_DX8_DirectGraphicsChannel* device = PrivateDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(Reported(c.report));
        EXPECT_EQ(device->GetDirect3d() != nullptr, c.device);
        EXPECT_EQ(device->GetDirect3dDevice() != nullptr, c.device);
        // A later CreateD3D call gives the same answer as construction did.
        EXPECT_EQ(device->CreateD3D(), c.device);
        delete device;
    }
}

TEST_F(DeviceChannel, ReportsAMissingDirect3DAndFailedCreationsByResultCode) {
    // Direct3D itself cannot be made, so the channel reports that and holds no Direct3D object.
    d3d8::GlobalFaults().Inject(d3d8::Fault::Create, E_FAIL);
    Kro_DX8_DirectGraphicsChannel* none = PrivateDevice();
    EXPECT_TRUE(Reported("VEK_INIT_ERROR_DDRAWINITERROR!"));
    EXPECT_EQ(none->GetDirect3d(), nullptr);
    delete none;

    struct Case {
        HRESULT code;
        const char* first;  // null: no report of its own
    } cases[] = {{D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL "},
                 {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
                 {D3DERR_OUTOFVIDEOMEMORY, "No video memory"},
                 {E_FAIL, nullptr}};
    // For each CreateDevice result, the reports end in the same tail: the init error, the code in
    // decimal, and width and height 0, because the windowed device takes the client size. Codes
    // with their own text put it just before the tail; E_FAIL has none.
    for (const Case& c : cases) {
        t.output->Clear();
        d3d8::GlobalFaults().Inject(d3d8::Fault::CreateDevice, c.code);
        Kro_DX8_DirectGraphicsChannel* device = PrivateDevice();
        std::vector<std::string> texts = t.output->Texts();
        auto at = std::find(texts.begin(), texts.end(), "VEK_INIT_ERROR_DDRAWINITERROR");
        ASSERT_NE(at, texts.end());
        if (c.first) {
            // Only reached when a text is expected; at is past the first entry whenever that text
            // was reported.
            EXPECT_EQ(*(at - 1), c.first);
        }
        std::vector<std::string> rest(at, texts.end());
        std::vector<std::string> expected = {"VEK_INIT_ERROR_DDRAWINITERROR", "hr :  " + std::to_string(c.code),
                                             "Tried to create a 3d device and failed",
                                             "Resolution width that was tried :  0",
                                             "Resolution height that was tried :  0"};
        EXPECT_EQ(rest, expected);
        EXPECT_NE(device->GetDirect3d(), nullptr);
        // With focus elsewhere GetDirect3dDevice makes no new attempt, so the null seen comes from
        // the failed creation.
        SetFocus(nullptr);  // no restore while the engine window is not active
        EXPECT_EQ(device->GetDirect3dDevice(), nullptr);
        delete device;
        SetFocus(t.window);
    }
}

TEST_F(DeviceChannel, RestoresAMissingDeviceAtMostOncePerSecondWhileTheWindowIsActive) {
    const std::string tried = "Tried to create a 3d device and failed";
    // A count of -1 keeps the fault until Clear, so every creation fails.
    d3d8::GlobalFaults().Inject(d3d8::Fault::CreateDevice, D3DERR_NOTAVAILABLE, -1);
    Kro_DX8_DirectGraphicsChannel* device = PrivateDevice();
    ASSERT_EQ(CountReports(tried), 1);
    // Over a second has passed, so an attempt would be due, but only the inactive window stops it.
    Sleep(1001);
    SetFocus(nullptr);  // the engine window is not active: no attempt
    EXPECT_EQ(device->GetDirect3dDevice(), nullptr);
    EXPECT_EQ(CountReports(tried), 1);
    SetFocus(t.window);
    // One attempt, counted with the construction's for 2; the second call falls within the same
    // second and makes none.
    EXPECT_EQ(device->GetDirect3dDevice(), nullptr);  // one attempt, failed
    EXPECT_EQ(device->GetDirect3dDevice(), nullptr);  // none within the second
    EXPECT_EQ(CountReports(tried), 2);
    d3d8::GlobalFaults().Clear();
    // The fault is gone, yet the last attempt was under a second ago, so still no attempt.
    EXPECT_EQ(device->GetDirect3dDevice(), nullptr);  // still within the second
    Sleep(1001);
    IDirect3DDevice8* restored = device->GetDirect3dDevice();
    ASSERT_NE(restored, nullptr);
    // A restored device gets the default states, ALPHAREF 8 among them.
    EXPECT_EQ(RenderState(restored, D3DRS_ALPHAREF), 8u);  // with its states set
    delete device;
}

TEST_F(DeviceChannel, ResetRecreatesTheDeviceOnceAndGivesUpAfterASecondFailure) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    IDirect3DDevice8* first = device->GetDirect3dDevice();
    ASSERT_NE(first, nullptr);
    // A reset that succeeds keeps the same device object.
    EXPECT_TRUE(device->ResetDevice());
    EXPECT_EQ(device->GetDirect3dDevice(), first);

    d3d8::FaultsOf(first)->Inject(d3d8::Fault::Reset, D3DERR_DEVICELOST);
    // The first device's reset fails, so the channel makes a new device and resets that. CULLMODE
    // shows the defaults were set on it.
    EXPECT_TRUE(device->ResetDevice());  // the recreated device is reset
    IDirect3DDevice8* second = device->GetDirect3dDevice();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(RenderState(second, D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));

    d3d8::FaultsOf(second)->Inject(d3d8::Fault::Reset, D3DERR_DEVICELOST);
    // The current device's reset and the new device's reset both fail. With focus away nothing is
    // restored, so the channel drops both Direct3D and the device.
    d3d8::GlobalFaults().Inject(d3d8::Fault::Reset, D3DERR_DEVICELOST);  // the new device's reset too
    SetFocus(nullptr);
    EXPECT_FALSE(device->ResetDevice());
    EXPECT_TRUE(Reported("Failed to reset device"));
    EXPECT_EQ(device->GetDirect3d(), nullptr);
    EXPECT_EQ(device->GetDirect3dDevice(), nullptr);
    SetFocus(t.window);
    // With the window active again, ResetDevice builds Direct3D and the device from nothing.
    EXPECT_TRUE(device->ResetDevice());  // creation from nothing
    EXPECT_NE(device->GetDirect3dDevice(), nullptr);
}

TEST_F(DeviceChannel, BackBufferOnlyGrowsAndEachGrowthResetsTheDevice) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    device->SetBackBufferSize(800, 600);
    IDirect3DDevice8* d = device->GetDirect3dDevice();
    EXPECT_EQ(device->GetViewPort().Width, 800u);
    EXPECT_EQ(device->GetViewPort().Height, 600u);
    // 640×480 is smaller in both sides than 800×600, so nothing changes and no Reset() is sent.
    EXPECT_FALSE(Logged(CallsDuring(d, [&] { device->SetBackBufferSize(640, 480); }), "Reset()"));
    // Only the width grows; each side keeps the larger value, 1024×600, and the device is reset.
    EXPECT_TRUE(Logged(CallsDuring(d, [&] { device->SetBackBufferSize(1024, 480); }), "Reset()"));
    EXPECT_EQ(device->GetBackBufferWidth(), 1024);
    EXPECT_EQ(device->GetBackBufferHeight(), 600);
    EXPECT_EQ(device->GetViewPort().Width, 1024u);
    EXPECT_EQ(device->GetViewPort().Height, 600u);

    HWND other = win32::CreateHeadlessWindow("Other", 32, 32);
    // A new window and a window-mode call both reset, even though the mode stays windowed.
    EXPECT_TRUE(Logged(CallsDuring(d, [&] { device->SetWindowHandle(other); }), "Reset()"));
    EXPECT_TRUE(Logged(CallsDuring(d, [&] { device->SetWindowMode(true); }), "Reset()"));
    EXPECT_TRUE(device->GetWindowMode());
    win32::DestroyHeadlessWindow(other);
}

TEST_F(DeviceChannel, WithoutD24S8TheDepthBufferIsD16WithoutStencil) {
    // Every format check fails, so D24S8 is refused and the depth buffer is D16 without stencil.
    // Clearing stencil is then an invalid call.
    d3d8::GlobalFaults().Inject(d3d8::Fault::CheckDeviceFormat, D3DERR_NOTAVAILABLE, -1);
    Kro_DX8_DirectGraphicsChannel* device = PrivateDevice();
    IDirect3DDevice8* d = device->GetDirect3dDevice();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(device->GetUseStencilBuffer());
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // no stencil part
    // Once the format is accepted the next reset chooses D24S8 again.
    d3d8::GlobalFaults().Clear();
    // The reset checks the format again and now picks D24S8.
    ASSERT_TRUE(device->ResetDevice());
    EXPECT_TRUE(device->GetUseStencilBuffer());
    EXPECT_EQ(device->GetDirect3dDevice()->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    delete device;
}

TEST_F(DeviceChannel, ADeviceMadeAgainInFullScreenKeepsTheModesFormat) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    // A display mode whose format differs from the desktop's. After the lost reset, the device
    // made again must keep this format, refresh rate and size.
    const D3DDISPLAYMODE mode{800, 600, 75, D3DFMT_R5G6B5};  // not the desktop's format
    device->SetFullScreenDeviceMode(mode, 0, true, true);
    IDirect3DDevice8* first = device->GetDirect3dDevice();
    ASSERT_NE(first, nullptr);
    d3d8::FaultsOf(first)->Inject(d3d8::Fault::Reset, D3DERR_DEVICELOST);
    ASSERT_TRUE(device->ResetDevice());  // made again, then reset
    IDirect3DDevice8* second = device->GetDirect3dDevice();
    ASSERT_NE(second, nullptr);
    D3DDISPLAYMODE shown{};
    ASSERT_EQ(second->GetDisplayMode(&shown), D3D_OK);
    EXPECT_EQ(shown.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(shown.RefreshRate, 75u);
    EXPECT_EQ(shown.Width, 800u);
    EXPECT_FALSE(device->GetWindowMode());
}

TEST_F(DeviceChannel, ADeviceMadeAgainStaysOnTheWindowItWasGiven) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    IDirect3DDevice8* first = device->GetDirect3dDevice();
    ASSERT_NE(first, nullptr);
    HWND other = win32::CreateHeadlessWindow("Other", 100, 80);
    d3d8::FaultsOf(first)->Inject(d3d8::Fault::Reset, D3DERR_DEVICELOST);
    // The injected fault makes the reset in SetWindowHandle fail. The device made again must sit
    // on the new 100×80 window, not the old one.
    device->SetWindowHandle(other);  // the reset fails
    ASSERT_NE(device->GetDirect3dDevice(), nullptr);  // made again after the failed reset
    EXPECT_EQ(device->GetViewPort().Width, 100u);      // on the other window
    EXPECT_EQ(device->GetViewPort().Height, 80u);
    device->SetWindowHandle(t.window);
    // Back on the engine window the viewport is its 64-pixel client width again.
    EXPECT_EQ(device->GetViewPort().Width, 64u);
    win32::DestroyHeadlessWindow(other);
}

TEST_F(DeviceChannel, SwitchesToFullScreenAndBackRestoringTheWindow) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    // A known position set first, so the return to the window can be checked against it.
    win32::SetWindowPosition(t.window, 10, 20);
    LONG style = GetWindowLongA(t.window, GWL_STYLE);
    D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_X8R8G8B8};
    device->SetFullScreenDeviceMode(mode, 0, true, true);
    EXPECT_FALSE(device->GetWindowMode());
    EXPECT_EQ(GetWindowLongA(t.window, GWL_STYLE), static_cast<LONG>(0x90080000u));
    ASSERT_NE(device->GetDirect3dDevice(), nullptr);
    EXPECT_EQ(device->GetViewPort().Width, 800u);
    EXPECT_EQ(device->GetBackBufferWidth(), 800);
    // Full screen clears the cursor.
    EXPECT_EQ(GetCursor(), nullptr);

    device->SetFullScreenDeviceMode(mode, 0, true, false);
    EXPECT_TRUE(device->GetWindowMode());
    // The window gets its saved style back with WS_VISIBLE added, its position and its 64-pixel
    // width. The back-buffer width returns to 0, meaning the client size.
    EXPECT_EQ(GetWindowLongA(t.window, GWL_STYLE), style | WS_VISIBLE);
    RECT r{};
    GetWindowRect(t.window, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 64);
    EXPECT_EQ(device->GetBackBufferWidth(), 0);
    EXPECT_EQ(device->GetViewPort().Width, 64u);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(DeviceChannel, FullScreenFailureRetriesSmallerThenLeavesTheDeviceToRestore) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    MessageBoxRecorder boxes;
    const D3DDISPLAYMODE mode{1024, 768, 60, D3DFMT_X8R8G8B8};
    // One failure only: the 1024×768 attempt runs out of video memory and the smaller retry
    // succeeds.
    d3d8::FaultsOf(device->GetDirect3d())->Inject(d3d8::Fault::CreateDevice, D3DERR_OUTOFVIDEOMEMORY, 1);
    device->SetFullScreenDeviceMode(mode, 0, false, true);
    ASSERT_NE(device->GetDirect3dDevice(), nullptr);  // the 640 × 400 retry
    EXPECT_EQ(device->GetBackBufferWidth(), 640);
    EXPECT_EQ(device->GetViewPort().Height, 400u);
    EXPECT_TRUE(Reported("Kro_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Failed to create new device"));
    EXPECT_TRUE(Reported("Kro_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Out of video memory"));

    // Two failures: the full-size attempt and the retry both fail. The channel is left with no
    // device; with focus away nothing restores one.
    d3d8::FaultsOf(device->GetDirect3d())->Inject(d3d8::Fault::CreateDevice, D3DERR_OUTOFVIDEOMEMORY, 2);
    device->SetFullScreenDeviceMode(mode, 0, false, true);
    SetFocus(nullptr);
    EXPECT_EQ(device->GetDirect3dDevice(), nullptr);
}

TEST_F(DeviceChannel, BackToAWindowWithoutASavedRectangleTakesHalfTheDesktop) {
    // A 0×0 window leaves a saved rectangle without extent. Returning to a window then gives a
    // window at the origin, 960×540, half of each desktop side.
    win32::SetWindowSize(t.window, 0, 0);  // saved as a rectangle without extent
    Kro_DX8_DirectGraphicsChannel* device = Device();
    MessageBoxRecorder boxes;
    device->SetFullScreenDeviceMode({800, 600, 60, D3DFMT_X8R8G8B8}, 0, true, true);
    device->SetFullScreenDeviceMode({800, 600, 60, D3DFMT_X8R8G8B8}, 0, true, false);
    RECT r{};
    GetWindowRect(t.window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 960);
    EXPECT_EQ(r.bottom, 540);
}

TEST_F(DeviceChannel, SetsItsDefaultStatesOnEveryDevice) {
    IDirect3DDevice8* d = Device()->GetDirect3dDevice();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(RenderState(d, D3DRS_DITHERENABLE), 1u);
    EXPECT_EQ(RenderState(d, D3DRS_NORMALIZENORMALS), 1u);
    EXPECT_EQ(RenderState(d, D3DRS_COLORVERTEX), 0u);
    EXPECT_EQ(RenderState(d, D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(d, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    // ALPHAREF 8 with GREATEREQUAL is the default alpha test that later tests use to recognize
    // states set by the channel.
    EXPECT_EQ(RenderState(d, D3DRS_ALPHAREF), 8u);
    EXPECT_EQ(RenderState(d, D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(StageState(d, 7, D3DTSS_MIPFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(StageState(d, 0, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(d, 2, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_CURRENT));
    EXPECT_EQ(StageState(d, 2, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(d, 3, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));  // the device's own
    EXPECT_EQ(StageState(d, 1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
    float scale = 0;
    // The bump scale is a float carried in the state's DWORD, so its bits are copied into a float
    // before comparing with 0.5.
    DWORD bits = StageState(d, 1, D3DTSS_BUMPENVLSCALE);
    std::memcpy(&scale, &bits, sizeof scale);
    EXPECT_EQ(scale, 0.5f);
}

TEST_F(DeviceChannel, RenderStateCacheSendsOnlyRealChanges) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    IDirect3DDevice8* d = device->GetDirect3dDevice();
    // Read back from the device: the value it holds does not go out again.
    EXPECT_TRUE(CallsDuring(d, [&] { device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE); }).empty());
    // The log names the state by number; D3DRS_ZENABLE is 7.
    EXPECT_EQ(CallsDuring(d, [&] { device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); }),
              std::vector<std::string>{"SetRenderState(7, 0)"});
    EXPECT_TRUE(CallsDuring(d, [&] { device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); }).empty());
    // Outside 7 to 173: ignored.
    EXPECT_TRUE(CallsDuring(d, [&] {
                    device->SetRenderState(6, 1);
                    device->SetRenderState(174, 1);
                }).empty());
    // A state the device did not report reaches it the first time, whatever the value.
    EXPECT_EQ(CallsDuring(d, [&] { device->SetRenderState(D3DRS_NORMALORDER, 0); }),
              std::vector<std::string>{"SetRenderState(173, 0)"});
    EXPECT_TRUE(CallsDuring(d, [&] { device->SetRenderState(D3DRS_NORMALORDER, 0); }).empty());

    // After a reset the caches follow the device's own defaults again.
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    ASSERT_TRUE(device->ResetDevice());
    EXPECT_EQ(RenderState(d, D3DRS_FOGENABLE), 0u);
    EXPECT_TRUE(CallsDuring(d, [&] { device->SetRenderState(D3DRS_FOGENABLE, FALSE); }).empty());
    EXPECT_EQ(CallsDuring(d, [&] { device->SetRenderState(D3DRS_FOGENABLE, TRUE); }).size(), 1u);
}

TEST_F(DeviceChannel, TextureStageCacheKeepsToEightStagesAndTypesUpTo28) {
    Kro_DX8_DirectGraphicsChannel* device = Device();
    IDirect3DDevice8* d = device->GetDirect3dDevice();
    // Stage 8 and type 29 are past the cache and are dropped; MODULATE on stage 0 matches the
    // value already cached.
    EXPECT_TRUE(CallsDuring(d, [&] {
                    device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD);
                    device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(29), 1);
                    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);  // cached
                }).empty());
    // Stage 7 and RESULTARG sit at the upper bounds and are still sent.
    EXPECT_EQ(CallsDuring(d, [&] { device->SetTextureStageState(7, D3DTSS_RESULTARG, D3DTA_TEMP); }).size(), 1u);
    EXPECT_EQ(StageState(d, 7, D3DTSS_RESULTARG), static_cast<DWORD>(D3DTA_TEMP));
    EXPECT_EQ(CallsDuring(d, [&] { device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD); }).size(), 1u);
    EXPECT_TRUE(CallsDuring(d, [&] { device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD); }).empty());
}

TEST_F(DeviceChannel, WithoutADeviceStateCallsDoNothing) {
    // The fault lasts and the window is inactive, so this channel never has a device.
    d3d8::GlobalFaults().Inject(d3d8::Fault::CreateDevice, D3DERR_NOTAVAILABLE, -1);
    SetFocus(nullptr);
    Kro_DX8_DirectGraphicsChannel* device = PrivateDevice();
    EXPECT_FALSE(device->SetDeviceStates());
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, 1);
    device->SetProjectionMatrix(1.0f, 100.0f, 2.0f, 2.0f);
    // The projection call changed nothing, so zoom keeps its value of 1.
    EXPECT_EQ(device->GetProjectionInformation().zoom, 1.0f);
    delete device;
}

TEST_F(DeviceChannel, SavesOnlyTheChannelRecordAndLoadsWithItsLinks) {
    auto* device = MakeAs<Kro_DX8_DirectGraphicsChannel>(KRO_DX8_DEVICE_GUID);
    ASSERT_NE(device, nullptr);
    // The channel writes nothing past the base channel record.
    EXPECT_EQ(Saved(device), SavedBase(device));
    Vek_Channel* linked = Make(KRO_VECTOR_CHANNEL_GUID);
    // A vector channel linked at position 0; the copy must keep it there after the round trip.
    ASSERT_GE(device->SetChild(linked, -1, 0), 0);

    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_DirectGraphicsChannel*>(loaded->GetChannel(device->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetChannelName(), "DX8 DirectGraphicsChannel");
    ASSERT_EQ(copy->GetChildLinkPositionCount(0), 1);
    Vek_Channel* child = copy->GetChildFromLinkPosition(0, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetChannelType().type, KRO_VECTOR_CHANNEL_GUID);
    EXPECT_NE(copy->GetDirect3dDevice(), nullptr);
    // A channel linked there that is no device user is never called as one.
    static_cast<Kro_VectorChannel*>(child)->SetVector(D3DXVECTOR3(1, 2, 3));
    // A vector channel in the device-user position is never called as a device user, so the reset
    // leaves its vector as set.
    EXPECT_TRUE(copy->ResetDevice());
    EXPECT_TRUE(VectorNear(static_cast<Kro_VectorChannel*>(child)->GetVector(), D3DXVECTOR3(1, 2, 3)));
}

TEST_F(DeviceChannel, PresentsAFrameDrawnWithItsStates) {
    d3d8::SetDefaultOptions({true});
    Kro_DX8_DirectGraphicsChannel* device = Device();
    IDirect3DDevice8* d = device->GetDirect3dDevice();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d3d8::HasRenderer(d)) << "no OpenGL renderer: " << d3d8::RendererError(d);
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    // A clockwise triangle 10 units ahead of the default camera, covering the middle of the view,
    // in its diffuse colour on a blue background.
    const D3DCOLOR red = D3DCOLOR_XRGB(255, 0, 0);
    const Vertex triangle[3] = {{-3, -3, 10, red}, {0, 3, 10, red}, {3, -3, 10, red}};
    // The states are set again on each call, so the same drawing can be repeated after the back
    // buffer grows.
    auto draw = [&] {
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
        d->BeginScene();
        d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        HRESULT drawn = d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex));
        d->EndScene();
        return drawn == D3D_OK && d->Present(nullptr, nullptr, device->GetPresentWindow(), nullptr) == D3D_OK;
    };
    ASSERT_TRUE(draw());

    const win32::WindowFrame* frame = win32::GetWindowFrame(device->GetPresentWindow());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->width, 64);
    // Pixel (x, y) in row-major RGBA, 4 bytes each. At width 64, (32, 32) starts at byte
    // (32·64+32)·4 = 8320. The lambda captures frame by reference, so after frame is reassigned
    // below it reads the new frame at its new width.
    auto at = [&](int x, int y) { return &frame->rgba[(static_cast<size_t>(y) * frame->width + x) * 4]; };
    EXPECT_EQ(at(32, 32)[0], 255);  // the triangle
    EXPECT_EQ(at(32, 32)[2], 0);
    // Byte 0 is red and byte 2 blue: the corner keeps the blue clear colour.
    EXPECT_EQ(at(1, 1)[0], 0);      // the clear colour
    EXPECT_EQ(at(1, 1)[2], 255);
    d3d8::WriteFramePng(*frame, (folder + "/device_frame.png").c_str());

    // A larger back buffer resets the same device, which keeps its renderer and draws at the new size.
    device->SetBackBufferSize(96, 80);
    // 96×80 grows both sides over 64, so the same device is reset rather than made again, and its
    // renderer is built only once.
    ASSERT_EQ(device->GetDirect3dDevice(), d);
    EXPECT_EQ(d3d8::RendererBuilds(d), 1);
    ASSERT_TRUE(draw());
    frame = win32::GetWindowFrame(device->GetPresentWindow());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->width, 96);
    ASSERT_EQ(frame->height, 80);
    // (48, 40) is the middle of the 96×80 frame, where the triangle now falls.
    EXPECT_EQ(at(48, 40)[0], 255);
    EXPECT_EQ(at(1, 1)[2], 255);
}

// The device channel: construction and destruction, device creation and reset, restoring a lost
// device, and the device users it has give up their objects.
#include "scene/device_channel.h"

#include <algorithm>
#include <cstring>

#include "device_users.h"
#include "directx_probe.h"
#include "morvane/engine_interface.h"
#include "outside/device_use.h"
#include "win32/clock.h"
#include "win32/window.h"

namespace {

// What CreateD3D reports for each DirectX version the probe can give, and whether it goes on.
struct VersionAnswer {
    // The version code the probe returns, matched exactly against the table.
    uint32_t code;
    const char* text;
    // Shown as an error message when true and as an info message when false.
    bool error;
    // Whether CreateD3D goes on to create the device. DirectX 8 warns but goes on; anything older
    // stops.
    bool proceed;
};

constexpr VersionAnswer kVersionAnswers[] = {
    {0x000, "No DirectX installed or error getting direct x version", true, false},
    {0x100, "DirectX 1 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x200, "DirectX 2 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x300, "DirectX 3 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x500, "DirectX 5 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x600, "DirectX 6 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x601, "DirectX 6.1 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x700, "DirectX 7 installed\n please install DirectX 8.1 for this application to work correctly", true, false},
    {0x800, "DirectX 8 installed\n please install DirectX 8.1 for this application to work correctly", true, true},
    {0x801, "DirectX 8.1 or better installed", false, true},
};

}  // namespace

Kro_DX8_DirectGraphicsChannel::Kro_DX8_DirectGraphicsChannel() {
    SetChannelName("DX8 DirectGraphicsChannel");
    SetChildCreationCount(1);
    ChildCreation textures;  // any channel type, a list link, not made automatically
    std::strncpy(textures.label, "Textures", sizeof textures.label - 1);
    SetChildCreateType(textures, 0);
    // Users register themselves here, and this list, not the child links, is what invalidation
    // walks.
    users = std::make_unique<device::DeviceUsers>(this, 0);
    deviceWindow = EngineWindow();
    CreateD3D();  // a failure leaves the device null for CheckDeviceRestore
    // The window to present to starts as the engine window and is separate from deviceWindow,
    // which the device is created on.
    presentWindow = engine ? engine->GetWindowHandle() : nullptr;
}

Kro_DX8_DirectGraphicsChannel::~Kro_DX8_DirectGraphicsChannel() {
    // Users are asked through the registration list, never through the child entries: a channel
    // linked here by other means may already be gone.
    std::vector<Kro_DX8_D3DDeviceUse*> going = users->InOrder();
    // The list is copied and cleared before any user is called, so the loop walks the copy
    // whatever the users do to the registration list meanwhile. Each user gives up its device
    // objects and then its hold on the channel.
    users->Clear();
    for (Kro_DX8_D3DDeviceUse* user : going) {
        user->InvalidateDeviceObjects();
        user->InvalidateDirectGraphics();
    }
    // Unbinds streams, indices and textures before the release, so the device's own references do
    // not keep it alive.
    UnbindDeviceObjects();
    if (device) {
        // The count left after Release is reported, because a device still referenced elsewhere is
        // not freed here.
        ULONG left = device->Release();
        device = nullptr;
        if (left > 0 && engine) engine->showErrorMessage("Error d3ddevice still has references!!! : ", static_cast<int>(left));
    }
    if (direct3D) {
        ULONG left = direct3D->Release();
        direct3D = nullptr;
        if (left > 0 && engine) engine->showErrorMessage("Error D3D_ still has references!!! : ", static_cast<int>(left));
    }
}

HWND Kro_DX8_DirectGraphicsChannel::EngineWindow() { return engine ? engine->GetWindowHandle() : nullptr; }

void Kro_DX8_DirectGraphicsChannel::Error(const char* text) {
    if (engine) engine->showErrorMessage(text);
}

void Kro_DX8_DirectGraphicsChannel::ReleaseDevice() {
    if (device) device->Release();
    device = nullptr;
}

void Kro_DX8_DirectGraphicsChannel::ReleaseDirect3D() {
    if (direct3D) direct3D->Release();
    direct3D = nullptr;
}

// Returns false, with device null, when the DirectX version stops it, Direct3DCreate8 fails or
// CreateDevice fails. An unknown version code is reported as info and creation goes on.
bool Kro_DX8_DirectGraphicsChannel::CreateD3D() {
    // The device goes on the window it was given (SetWindowHandle) while that window exists.
    if (!deviceWindow || !IsWindow(deviceWindow)) deviceWindow = EngineWindow();

    DirectXVersionProbe probe;
    uint32_t version = probe.ProbeDirectXVersion();
    const VersionAnswer* answer = nullptr;
    // Codes in kVersionAnswers are distinct, so at most one entry matches.
    for (const VersionAnswer& a : kVersionAnswers)
        if (a.code == version) answer = &a;
    if (!answer) {
        if (engine) engine->showInfoMessage("Unknown version of DirectX installed.");
    } else {
        if (engine && answer->error) engine->showErrorMessage(answer->text);
        if (engine && !answer->error) engine->showInfoMessage(answer->text);
        if (!answer->proceed) return false;
    }

    // What an earlier attempt left behind goes first; users give up objects made on that device.
    if (device) {
        InvalidateDeviceObjects();
        ReleaseDevice();
    }
    ReleaseDirect3D();

    // Any earlier Direct3D object was released just above, so this always starts from a fresh one.
    direct3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3D) {
        Error("VEK_INIT_ERROR_DDRAWINITERROR!");
        return false;
    }
    presentParameters = PresentParametersFor(0, deviceWindow);

    // Caps are queried for adapter 0 into a local. Hardware transform and lighting selects mixed
    // vertex processing, otherwise software.
    D3DCAPS8 caps{};
    direct3D->GetDeviceCaps(0, deviceType, &caps);
    DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_MIXED_VERTEXPROCESSING
                                                                       : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    HRESULT result = direct3D->CreateDevice(0, deviceType, EngineWindow(), behaviour, &presentParameters, &device);
    // Success here still depends on SetDeviceStates.
    if (SUCCEEDED(result) && device) return SetDeviceStates();
    ReportCreateFailure(result);
    device = nullptr;
    return false;
}

D3DPRESENT_PARAMETERS Kro_DX8_DirectGraphicsChannel::PresentParametersFor(UINT adapter, HWND window) {
    D3DDISPLAYMODE desktop{};
    if (direct3D) direct3D->GetAdapterDisplayMode(0, &desktop);
    D3DPRESENT_PARAMETERS p{};
    // A negative size is clamped to 0, and 0 makes Direct3D take the window's client size.
    p.BackBufferWidth = static_cast<UINT>(std::max(backBufferWidth, 0));
    p.BackBufferHeight = static_cast<UINT>(std::max(backBufferHeight, 0));
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = windowed;
    p.EnableAutoDepthStencil = TRUE;
    // Windowed mode uses adapter 0's desktop format, whatever `adapter` is. Full screen uses the
    // stored mode's format and refresh rate.
    if (windowed) {
        p.BackBufferFormat = desktop.Format;
        p.AutoDepthStencilFormat = ChooseDepthFormat(0, desktop.Format);
    } else {
        p.BackBufferFormat = fullScreenMode.Format;
        p.FullScreen_RefreshRateInHz = fullScreenMode.RefreshRate;
        p.AutoDepthStencilFormat = ChooseDepthFormat(adapter, fullScreenMode.Format);
    }
    return p;
}

// Also sets useStencil as a side effect. D24S8 is chosen only when the format supports it as a
// depth-stencil surface and it matches the display format; otherwise D16 is used without stencil.
// With no Direct3D object, the result is D16 without stencil.
D3DFORMAT Kro_DX8_DirectGraphicsChannel::ChooseDepthFormat(UINT adapter, D3DFORMAT displayFormat) {
    useStencil = false;
    if (!direct3D) return D3DFMT_D16;
    if (direct3D->CheckDeviceFormat(adapter, deviceType, displayFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                    D3DFMT_D24S8) == D3D_OK &&
        SUCCEEDED(direct3D->CheckDepthStencilMatch(adapter, deviceType, displayFormat, displayFormat, D3DFMT_D24S8))) {
        useStencil = true;
        return D3DFMT_D24S8;
    }
    return D3DFMT_D16;
}

void Kro_DX8_DirectGraphicsChannel::ReportCreateFailure(HRESULT result) {
    if (!engine) return;
    if (result == D3DERR_INVALIDCALL) engine->showErrorMessage("D3DERR_INVALIDCALL ");
    if (result == D3DERR_NOTAVAILABLE) engine->showErrorMessage("D3DERR_NOTAVAILABLE");
    if (result == D3DERR_OUTOFVIDEOMEMORY) engine->showErrorMessage("No video memory");
    engine->showErrorMessage("VEK_INIT_ERROR_DDRAWINITERROR");
    engine->showErrorMessage("hr : ", static_cast<int>(result));
    engine->showErrorMessage("Tried to create a 3d device and failed");
    // The back buffer asked for: a size of 0 takes the window's, which the failed call filled in.
    engine->showErrorMessage("Resolution width that was tried : ", static_cast<int>(presentParameters.BackBufferWidth));
    engine->showErrorMessage("Resolution height that was tried : ", static_cast<int>(presentParameters.BackBufferHeight));
}

// Creates from scratch when either object is missing. It then resets the live device with
// parameters rebuilt for its own adapter, falling back to the adapter from creation parameters, or
// adapter 0 when they can't be read.
bool Kro_DX8_DirectGraphicsChannel::ResetDevice() {
    if (!device || !direct3D) {
        CreateD3D();
        if (!device || !direct3D) return false;
    }
    D3DDEVICE_CREATION_PARAMETERS creation{};
    UINT adapter = SUCCEEDED(device->GetCreationParameters(&creation)) ? creation.AdapterOrdinal : 0;
    presentParameters = PresentParametersFor(adapter, deviceWindow);

    // Direct3D 8 will not reset a device while default-pool resources are alive, so every user
    // gives them up first.
    InvalidateDeviceObjects();
    if (SUCCEEDED(device->Reset(&presentParameters))) return SetDeviceStates();

    // One full recreation, and the reset once more with the parameters it built.
    ReleaseDevice();
    ReleaseDirect3D();
    CreateD3D();
    if (!device) return false;
    if (SUCCEEDED(device->Reset(&presentParameters))) return SetDeviceStates();
    Error("Failed to reset device");
    ReleaseDevice();
    ReleaseDirect3D();
    return false;
}

// Attempts are made only while the device is null, the engine window exists and is the active
// window, and more than kRestoreInterval ticks have passed. The time is stamped after the attempt,
// so a slow reset does not shorten the wait.
void Kro_DX8_DirectGraphicsChannel::CheckDeviceRestore() {
    if (device) return;
    HWND window = EngineWindow();
    if (!window || GetActiveWindow() != window) return;
    if (GetTickCount() - lastRestoreAttempt > kRestoreInterval) {
        ResetDevice();
        lastRestoreAttempt = GetTickCount();
    }
}

IDirect3D8* Kro_DX8_DirectGraphicsChannel::GetDirect3d() { return direct3D; }

// May try a restore, so this returns null while the device is lost and no retry is due.
IDirect3DDevice8* Kro_DX8_DirectGraphicsChannel::GetDirect3dDevice() {
    if (!device) CheckDeviceRestore();
    return device;
}

// The size only grows. Example: at 800×600, a request for 640×480 does nothing, and a request for
// 1024×480 becomes 1024×600 and resets the device.
void Kro_DX8_DirectGraphicsChannel::SetBackBufferSize(int width, int height) {
    if (backBufferWidth >= width && backBufferHeight >= height) return;
    backBufferWidth = std::max(backBufferWidth, width);
    backBufferHeight = std::max(backBufferHeight, height);
    ResetDevice();
}

int Kro_DX8_DirectGraphicsChannel::GetBackBufferWidth() { return backBufferWidth; }
int Kro_DX8_DirectGraphicsChannel::GetBackBufferHeight() { return backBufferHeight; }

void Kro_DX8_DirectGraphicsChannel::SetWindowMode(bool windowedMode) {
    windowed = windowedMode ? 1 : 0;
    ResetDevice();
}

bool Kro_DX8_DirectGraphicsChannel::GetWindowMode() { return windowed == 1; }
bool Kro_DX8_DirectGraphicsChannel::GetUseStencilBuffer() { return useStencil; }

void Kro_DX8_DirectGraphicsChannel::SetWindowHandle(HWND window) {
    deviceWindow = window;
    ResetDevice();
}

// There is no reset here. The type takes effect at the next CreateD3D, and the depth-format check
// at the next reset uses it too.
void Kro_DX8_DirectGraphicsChannel::SetDeviceType(D3DDEVTYPE type) { deviceType = type; }
D3DDEVTYPE Kro_DX8_DirectGraphicsChannel::GetDeviceType() { return deviceType; }
D3DCAPS8 Kro_DX8_DirectGraphicsChannel::GetDeviceCaps() { return deviceCaps; }
HWND Kro_DX8_DirectGraphicsChannel::GetPresentWindow() { return presentWindow; }
void Kro_DX8_DirectGraphicsChannel::SetPresentWindow(HWND window) { presentWindow = window; }

// Device users.

void Kro_DX8_DirectGraphicsChannel::RegisterDeviceUser(Kro_DX8_D3DDeviceUse* user) { users->Add(user); }

void Kro_DX8_DirectGraphicsChannel::UnregisterDeviceUser(Kro_DX8_D3DDeviceUse* user) { users->Remove(user); }

// Users give up their objects in registration order, then the device's bindings are cleared so
// that released buffers are not kept alive by the device.
void Kro_DX8_DirectGraphicsChannel::InvalidateDeviceObjects() {
    for (Kro_DX8_D3DDeviceUse* user : users->InOrder()) user->InvalidateDeviceObjects();
    UnbindDeviceObjects();
}

void Kro_DX8_DirectGraphicsChannel::UnbindDeviceObjects() {
    // The device keeps its own reference on what is bound to it: buffers a user has just released
    // would live on, and a device with default-pool buffers left cannot be reset.
    if (!device) return;
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    for (DWORD stage = 0; stage < kStages; ++stage) device->SetTexture(stage, nullptr);
}

// The device channel's switch between windowed and full-screen display.
#include "morvane/engine_interface.h"
#include "scene/device_channel.h"
#include "win32/window.h"

namespace {
// The window style of full-screen display: WS_POPUP | WS_VISIBLE | WS_SYSMENU.
constexpr LONG kFullScreenStyle = static_cast<LONG>(0x90080000u);
}  // namespace

// Does nothing when no Direct3D object can be made, so the window and the old device stay as they
// were.
void Kro_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode(D3DDISPLAYMODE mode, int adapter,
                                                            bool hardwareVertexProcessing, bool fullScreen) {
    if (!direct3D) {
        CreateD3D();
        if (!direct3D) return;
    }
    HWND window = EngineWindow();
    // The placement and style are saved only while still windowed. A full-screen to full-screen
    // switch therefore keeps the last windowed placement for the way back.
    if (windowed) {
        GetWindowRect(window, &savedWindowRect);
        savedWindowStyle = GetWindowLongA(window, GWL_STYLE);
    }
    // Users give up what they made on the device before it goes.
    InvalidateDeviceObjects();
    ReleaseDevice();

    // Users have already given up their objects and the old device is gone, so the new settings
    // apply only to the device created below.
    windowed = fullScreen ? 0 : 1;
    SetWindowLongA(window, GWL_STYLE, windowed ? savedWindowStyle : kFullScreenStyle);
    fullScreenMode = mode;
    backBufferWidth = static_cast<int32_t>(mode.Width);
    backBufferHeight = static_cast<int32_t>(mode.Height);

    UINT onAdapter = static_cast<UINT>(adapter);
    D3DCAPS8 caps{};
    // Mixed vertex processing needs both the caller's request and a caps query that succeeds and
    // reports hardware transform and lighting. A failed query falls back to software processing.
    bool hardware = hardwareVertexProcessing && SUCCEEDED(direct3D->GetDeviceCaps(0, deviceType, &caps)) &&
                    (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    DWORD behaviour = hardware ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    // A zero back-buffer size makes the present parameters take the window's client size.
    if (windowed) backBufferWidth = backBufferHeight = 0;  // the window's client size
    presentParameters = PresentParametersFor(onAdapter, window);

    // On failure the switch retries once at 640×400. Both messages are shown on this path, and the
    // device stays null if the retry fails too.
    if (FAILED(direct3D->CreateDevice(onAdapter, deviceType, window, behaviour, &presentParameters, &device))) {
        device = nullptr;
        if (engine)
            engine->showMessageBox("Kro_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Failed to create new device");
        backBufferWidth = kFallbackWidth;
        backBufferHeight = kFallbackHeight;
        presentParameters.BackBufferWidth = kFallbackWidth;
        presentParameters.BackBufferHeight = kFallbackHeight;
        if (FAILED(direct3D->CreateDevice(onAdapter, deviceType, window, behaviour, &presentParameters, &device)))
            device = nullptr;
        if (engine)
            engine->showMessageBox("Kro_DX8_DirectGraphicsChannel::SetFullScreenDeviceMode: Out of video memory");
    }

    if (windowed) {
        // A zero right and bottom means no placement was ever saved. The window then gets half the
        // desktop at its corner: a 1920×1080 desktop gives 960×540 at (0, 0).
        if (savedWindowRect.right != 0 && savedWindowRect.bottom != 0) {
            SetWindowPos(window, HWND_NOTOPMOST, savedWindowRect.left, savedWindowRect.top,
                         savedWindowRect.right - savedWindowRect.left, savedWindowRect.bottom - savedWindowRect.top,
                         SWP_SHOWWINDOW);
        } else {
            RECT desk{0, 0, 0, 0};
            GetClientRect(GetDesktopWindow(), &desk);
            SetWindowPos(window, HWND_NOTOPMOST, desk.left, desk.top, (desk.right - desk.left) / 2,
                         (desk.bottom - desk.top) / 2, SWP_SHOWWINDOW);
        }
    }
    // Returns false and sets nothing when both creations failed.
    SetDeviceStates();
}

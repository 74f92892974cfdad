#pragma once
// Kro_DX8_DirectGraphicsChannel: the device channel "DX8 DirectGraphicsChannel", type
// 90A9C501-57AD-6D96-A15B-46BC788F5597, a singleton. It owns the one Direct3D object and the one
// Direct3D 8 device of the running system, created on the engine's window; gives the device a
// fixed set of default states; keeps caches of render and texture-stage states so that redundant
// changes never reach the device; rebuilds the device after loss; switches between windowed and
// full-screen display; and answers the view-geometry questions of the channels that draw
// (projection, frustum planes, screen and 3D coordinates).
//
// Other channels fetch it with EngineInterface::GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr),
// keep the pointer and call its operations by slot: the order of the virtual operations below is
// their contract (slots 12 to 53). Append, never reorder. Callers include this header (target
// scene_device_interface); nothing needs to link against the library. Every caller must accept a
// null device from GetDirect3dDevice and skip its drawing for that frame.
//
// Device users. Channels derived from Kro_DX8_D3DDeviceUse register themselves
// (RegisterDeviceUser) and are linked under the "Textures" link (list link 0, any type). Before
// every creation, reset or mode switch the device channel calls InvalidateDeviceObjects of each
// registered user (those linked there in link order, then any other), and when it is destroyed
// InvalidateDeviceObjects then InvalidateDirectGraphics of each. Channels linked there without
// registering are never called (their slots 12 and 13 may be anything); a user unregisters (and
// is unlinked) when it goes.
//
// Render-state cache: states 7 to 173; texture-stage cache: stages 0 to 7, stage-state types 0 to
// 28. SetRenderState and SetTextureStageState pass a value to the device only when it differs from
// the cached one. Every SetDeviceStates reads the caches back from the device; an entry the device
// did not report is unknown, and the next value set there always reaches the device.
//
// Projection: the four-number form builds a left-handed perspective on a near-plane rectangle of
// half-width 0.21543333 / zoom and half-height 0.1611 / zoom, scaled by `scale` / 2 against
// Direct3D's own, sets it and recomputes the frustum planes. A zoom of 0 (or near equal to far)
// has no finite projection: the device's projection is then left as it was and reported as not
// set, while the numbers are still stored and the planes recomputed.
//
// Frustum planes (a, b, c, d with a·x + b·y + c·z + d, not normalised; c1 … c4 the columns of
// view × projection): right c1 − c4, left −(c1 + c4), top c2 − c4, bottom −(c2 + c4), far c3 − c4,
// near −(c3 + c4). A point is inside a plane when its expression is 0 or less; a box is visible
// unless it lies wholly outside one plane.
//
// The channel has no file record of its own (the channel base record only) and no per-frame work.
#include <cstdint>
#include <memory>

#include "d3d8/d3d8.h"
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"
#include "win32/types.h"

#ifndef KRO_DEVICE_API
#define KRO_DEVICE_API __attribute__((visibility("default")))
#endif

class Kro_DX8_D3DDeviceUse;
namespace device {
class DeviceUsers;
}

inline constexpr GUID KRO_DX8_DEVICE_GUID = {
    0x90A9C501, 0x57AD, 0x6D96, {0xA1, 0x5B, 0x46, 0xBC, 0x78, 0x8F, 0x55, 0x97}};

// The numbers the four-number projection was built from; returned by value.
struct ProjectionInfo {
    float nearPlane = 0.4f;
    float farPlane = 4000.0f;
    float scale = 2.0f;
    float zoom = 1.0f;  // as passed in (the zoom factor is its reciprocal)
};
static_assert(sizeof(ProjectionInfo) == 16);

class KRO_DEVICE_API Kro_DX8_DirectGraphicsChannel : public Vek_Channel {
public:
    // Render-state numbers the cache keeps (7 to 173) and the texture-stage layout.
    static constexpr int kRenderStateCount = 174;
    static constexpr int kFirstRenderState = 7;
    static constexpr int kStages = 8;
    static constexpr int kStageStride = 30;
    static constexpr int kMaxStageState = 28;
    // The projection's aperture at zoom 1 (half-width, half-height of the near-plane rectangle
    // per unit of near distance).
    static constexpr float kApertureHalfWidth = 0.21543333f;
    static constexpr float kApertureHalfHeight = 0.1611f;
    // A missing device is looked for again at most this often (milliseconds).
    static constexpr uint32_t kRestoreInterval = 1000;
    // The full-screen switch falls back to this size when the asked mode cannot be made.
    static constexpr int kFallbackWidth = 640;
    static constexpr int kFallbackHeight = 400;

    // Names the channel, declares the "Textures" link, creates the device on the engine's window
    // (a failure leaves it null for CheckDeviceRestore) and keeps that window as present window.
    Kro_DX8_DirectGraphicsChannel();
    // Has every registered user give up its device objects and forget the channel, then releases
    // the device and the Direct3D object (reporting references still held).
    ~Kro_DX8_DirectGraphicsChannel() override;

    // Slot 12: switches display mode (full screen with the mode's size, format and refresh rate,
    // or back to the window) and creates a new device for it.
    virtual void SetFullScreenDeviceMode(D3DDISPLAYMODE mode, int adapter, bool hardwareVertexProcessing,
                                         bool fullScreen);
    // Slot 13: creates the Direct3D object and the device on the device window (the engine's
    // window unless SetWindowHandle gave another that still exists), then sets the default states; false when DirectX is too old or either cannot be made. Objects left by
    // an earlier attempt are released first (device users give theirs up before).
    virtual bool CreateD3D();
    // Slot 14.
    virtual IDirect3D8* GetDirect3d();
    // Slot 15: the device; without one, first CheckDeviceRestore. Null while there is none.
    virtual IDirect3DDevice8* GetDirect3dDevice();
    // Slot 16: sets the projection transform as given; planes, numbers and zoom stay.
    virtual void SetProjectionMatrix(const D3DXMATRIX& matrix);
    // Slot 17: builds and sets the projection from near, far, scale and zoom, then the planes.
    // Nothing without a device.
    virtual void SetProjectionMatrix(float nearPlane, float farPlane, float scale, float zoom);
    // Slot 18: the reciprocal of the last zoom (0 for a zoom of 0).
    virtual float GetCurrentZoomFactor();
    // Slot 19: grows the back buffer to at least this size (never shrinks it) and resets the
    // device when it grew.
    virtual void SetBackBufferSize(int width, int height);
    // Slots 20, 21: the back-buffer size asked for (0 means the window's client size).
    virtual int GetBackBufferWidth();
    virtual int GetBackBufferHeight();
    // Slot 22: sets the windowed flag and resets the device (the window is not moved).
    virtual void SetWindowMode(bool windowed);
    // Slot 23: true while windowed.
    virtual bool GetWindowMode();
    // Slot 24: true when the current depth buffer has a stencil part.
    virtual bool GetUseStencilBuffer();
    // Slot 25: the window the device presents to from the next reset on; resets the device.
    virtual void SetWindowHandle(HWND window);
    // Slot 26: resets the device for the current settings (users give up their objects first); one
    // full recreation when the reset fails. True when a device stands with its states set.
    virtual bool ResetDevice();
    // Slot 27: InvalidateDeviceObjects of every registered user linked under "Textures", then
    // unbinds stream 0, the indices and every stage's texture, so that no default-pool object
    // outlives its user on the device and the reset that follows can succeed.
    virtual void InvalidateDeviceObjects();
    // Slot 28: the default projection, render and stage states, cursor, capabilities, and the
    // caches read back; false without a device.
    virtual bool SetDeviceStates();
    // Slot 29: cached; states outside 7 to 173 are ignored.
    virtual void SetRenderState(unsigned long state, unsigned long value);
    // Slot 30: world, view, projection and viewport: x, y in viewport pixels, z the depth. The
    // point unchanged without a device.
    virtual D3DXVECTOR3 GetScreenCoordsFromVector(D3DXVECTOR3 point);
    // Slot 31: the same, shifted by the destination coordinates.
    virtual D3DXVECTOR3 GetScreenPresentCoordsFromVector(D3DXVECTOR3 point);
    // Slot 32: the viewport mapping; `out` untouched without a device.
    virtual void GetViewPortScalingMatrix(D3DXMATRIX& out);
    // Slot 33: the viewport as a rectangle; zeros without a device.
    virtual RECT GetViewPortRect();
    // Slot 34: the inverse of GetScreenPresentCoordsFromVector; the point unchanged without a
    // device or when a transform cannot be inverted.
    virtual D3DXVECTOR3 TransformPositionTo3DSpace(D3DXVECTOR3 screen);
    // Slots 35, 36: the device's viewport (zeros without a device).
    virtual D3DVIEWPORT8 GetViewPort();
    virtual void SetViewPort(D3DVIEWPORT8 viewport);
    // Slots 37 to 39: the device's projection, view and world transforms (identity without one).
    virtual D3DXMATRIX GetProjectionMatrix();
    virtual D3DXMATRIX GetCameraMatrix();
    virtual D3DXMATRIX GetWorldMatrix();
    // Slots 40, 41: where the drawing area starts inside the presented window.
    virtual void SetDestinationCoords(int x, int y);
    virtual POINT GetDestinationCoords();
    // Slots 42, 43: the device type of the next creation or reset.
    virtual void SetDeviceType(D3DDEVTYPE type);
    virtual D3DDEVTYPE GetDeviceType();
    // Slot 44: the capabilities read by the last SetDeviceStates.
    virtual D3DCAPS8 GetDeviceCaps();
    // Slot 45: without a device, while the engine window is active and more than a second after
    // the previous attempt, ResetDevice.
    virtual void CheckDeviceRestore();
    // Slot 46: the six planes from the device's current view and projection.
    virtual void CalcFrustumPlanes();
    // Slot 47: false when the world-space box lies wholly outside one plane.
    virtual bool CheckAABBVisible(const D3DXVECTOR3& minimum, const D3DXVECTOR3& maximum);
    // Slot 48.
    virtual ProjectionInfo GetProjectionInformation();
    // Slots 49, 50: a window kept for whoever presents frames (the engine window at first).
    virtual HWND GetPresentWindow();
    virtual void SetPresentWindow(HWND window);
    // Slot 51: cached; stages above 7 and types outside 0 to 28 are ignored.
    virtual void SetTextureStageState(unsigned long stage, D3DTEXTURESTAGESTATETYPE type, unsigned long value);
    // Slot 52: registers a device user and links it under "Textures" (once).
    virtual void RegisterDeviceUser(Kro_DX8_D3DDeviceUse* user);
    // Slot 53: forgets a device user and unlinks it.
    virtual void UnregisterDeviceUser(Kro_DX8_D3DDeviceUse* user);

private:
    // The depth format for this adapter, display format and device type: D24S8 when the device
    // can take it (the stencil flag is set with it), else D16.
    D3DFORMAT ChooseDepthFormat(UINT adapter, D3DFORMAT displayFormat);
    // The present parameters of every creation, reset and mode switch, for the current size,
    // windowed flag and full-screen mode (the depth format chosen on `adapter` when full screen).
    D3DPRESENT_PARAMETERS PresentParametersFor(UINT adapter, HWND window);
    // Unbinds stream 0, the indices and every stage's texture.
    void UnbindDeviceObjects();
    // Reports a failed device creation by result code.
    void ReportCreateFailure(HRESULT result);
    void ReleaseDevice();
    void ReleaseDirect3D();
    HWND EngineWindow();
    void Error(const char* text);
    void RefillCaches();
    // Sets the cursor for the display state.
    void ApplyCursor();

    IDirect3D8* direct3D = nullptr;
    IDirect3DDevice8* device = nullptr;
    float currentZoomFactor = 1.0f;
    int32_t windowed = 1;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    D3DPRESENT_PARAMETERS presentParameters{};
    HWND deviceWindow = nullptr;
    int32_t destinationX = 0;
    int32_t destinationY = 0;
    D3DDISPLAYMODE fullScreenMode{};
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS8 deviceCaps{};
    uint32_t lastRestoreAttempt = 0;
    RECT savedWindowRect{0, 0, 0, 0};
    LONG savedWindowStyle = 0;
    float frustumPlanes[6][4] = {};
    ProjectionInfo projection;
    HWND presentWindow = nullptr;
    bool useStencil = false;
    DWORD renderStates[kRenderStateCount] = {};
    DWORD stageStates[kStages * kStageStride] = {};
    // Whether each cache entry mirrors the device (false: unknown, the next set goes through).
    bool renderStateKnown[kRenderStateCount] = {};
    bool stageStateKnown[kStages * kStageStride] = {};
    // The registered users (linked under "Textures"); see device_users.h.
    std::unique_ptr<device::DeviceUsers> users;
};

/*
 * Implements the Direct3D object with exactly one adapter, of HAL type, whose single display mode
 * is the desktop size at 60 Hz in X8R8G8B8. Format checks use fixed format lists, and every device
 * reports one fixed caps table. The object is deleted only once both its COM reference count and
 * its count of live devices (kept through DeviceBorn and DeviceGone) reach zero. Each device
 * shares the object's Faults, and CreateDevice copies in the object's options. Direct3DCreate8
 * builds each object from the process-wide options last given to SetDefaultOptions.
 */
#include "direct3d.h"

#include <new>

#include "d3d8/result_codes.h"
#include "recording_device.h"
#include "texture.h"
#include "win32/window.h"

namespace d3d8 {

namespace {

Options& DefaultOptions() {
    // A function-local static, so it exists before first use. Each new Direct3D object takes a
    // copy, so later changes do not reach objects that already exist.
    static Options options;
    return options;
}

}  // namespace

void SetDefaultOptions(const Options& options) { DefaultOptions() = options; }
Options GetDefaultOptions() { return DefaultOptions(); }

bool IsBackBufferFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

bool IsDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D32;
}

D3DCAPS8 DeviceCaps() {
    D3DCAPS8 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = 0;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_ZFOG;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;  // all eight comparisons
    c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -8192.0f;
    c.GuardBandRight = c.GuardBandBottom = 8192.0f;
    c.FVFCaps = 8;  // texture coordinate sets
    // Every operation up to LERP but premodulation and bump mapping, which are not drawn.
    auto op = [](D3DTEXTUREOP o) { return 1u << (o - 1); };
    c.TextureOpCaps = ((1u << D3DTOP_LERP) - 1) & ~(op(D3DTOP_PREMODULATE) | op(D3DTOP_BUMPENVMAP) | op(D3DTOP_BUMPENVMAPLUMINANCE));
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    // SetStreamSource accepts only stream 0, matching this.
    c.MaxStreams = 1;
    c.MaxStreamStride = 255;
    return c;
}

HRESULT Direct3D::QueryInterface(REFIID, void** out) {
    // No interface is ever returned, not even IUnknown, and *out is nulled when given.
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Direct3D::Release() {
    // The count is read before MaybeDestroy, because the object may be deleted there.
    ULONG left = --refs_;
    MaybeDestroy();
    return left;
}

void Direct3D::DeviceGone() {
    --liveDevices_;
    MaybeDestroy();
}

void Direct3D::MaybeDestroy() {
    // An object the application has fully released stays alive while any device still exists, and
    // is deleted when the last device goes.
    if (refs_ == 0 && liveDevices_ == 0) delete this;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
    // Mode 0 is the only mode, and it is the current desktop mode.
    if (mode != 0) return D3DERR_INVALIDCALL;
    return GetAdapterDisplayMode(adapter, out);
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    int width = 0, height = 0;
    win32::GetDesktopSize(&width, &height);
    *out = {static_cast<UINT>(width), static_cast<UINT>(height), 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    // The windowed flag plays no part; both formats must be back-buffer formats.
    return IsBackBufferFormat(displayFormat) && IsBackBufferFormat(backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    // The adapter is checked before a fault is taken, so an invalid call leaves any pending fault
    // in place.
    HRESULT injected = faults_->Take(Fault::CheckDeviceFormat);
    if (injected != D3D_OK) return injected;
    if (!IsBackBufferFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // Depth-stencil usage is tested before render-target usage, so a request carrying both is
    // judged as depth. For example, D16 with both flags passes.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return IsDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET) return IsBackBufferFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    switch (resourceType) {
        case D3DRTYPE_TEXTURE:
        // Texture and surface formats pass whenever BytesPerTexel gives a nonzero size for them.
        case D3DRTYPE_SURFACE: return BytesPerTexel(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_VERTEXBUFFER: return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
        case D3DRTYPE_INDEXBUFFER:
            return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
        default: return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE multiSample) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    // Only unmultisampled surfaces are supported.
    return multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    return IsBackBufferFormat(adapterFormat) && IsBackBufferFormat(renderTargetFormat) &&
                   IsDepthFormat(depthStencilFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* out) {
    if (!ValidAdapter(adapter, type) || !out) return D3DERR_INVALIDCALL;
    *out = DeviceCaps();
    return D3D_OK;
}

bool CompleteParameters(D3DPRESENT_PARAMETERS& p, HWND focusWindow) {
    // The device window falls back to the focus window. A full-screen request gets no size or
    // format filled in, so it must give them itself.
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    if (!IsWindow(window)) return false;
    if (p.Windowed) {
        RECT client{};
        GetClientRect(window, &client);
        if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(client.right - client.left);
        if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
        // X8R8G8B8 is the format GetAdapterDisplayMode reports for the desktop. For example, zeros
        // in a window with an 800×600 client area become 800×600 X8R8G8B8 with one back buffer.
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    return p.BackBufferWidth > 0 && p.BackBufferHeight > 0 && p.BackBufferWidth <= kMaxBackBufferSide &&
           p.BackBufferHeight <= kMaxBackBufferSide && IsBackBufferFormat(p.BackBufferFormat) &&
           p.BackBufferCount <= 3 && p.MultiSampleType == D3DMULTISAMPLE_NONE && p.SwapEffect >= D3DSWAPEFFECT_DISCARD &&
           p.SwapEffect <= D3DSWAPEFFECT_COPY_VSYNC && (!p.EnableAutoDepthStencil || IsDepthFormat(p.AutoDepthStencilFormat));
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    HRESULT injected = faults_->Take(Fault::CreateDevice);
    if (injected != D3D_OK) return injected;
    constexpr DWORD processing =
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
    DWORD chosen = behaviorFlags & processing;
    // chosen & (chosen - 1) clears the lowest set bit, so it is nonzero when two or more
    // vertex-processing flags are given. For example, SOFTWARE|HARDWARE is rejected, as is giving
    // none.
    if (!ValidAdapter(adapter, type) || !parameters || (chosen & (chosen - 1)) != 0 || chosen == 0)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *parameters;
    if (!CompleteParameters(p, focusWindow)) return D3DERR_INVALIDCALL;
    *parameters = p;
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    auto* device = new (std::nothrow) RecordingDevice(this, creation, p, faults_, options_);
    if (!device) return E_OUTOFMEMORY;
    // A device that cannot draw as asked is released and reported as out of video memory.
    if (!device->DrawsAsAsked()) {
        device->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = device;
    return D3D_OK;
}

// Lookups for the control functions.
Faults* FaultsOf(IDirect3D8* d3d) {
    auto* ours = dynamic_cast<Direct3D*>(d3d);
    // Null for any IDirect3D8 not made by this library.
    return ours ? &ours->SharedFaults() : nullptr;
}

}  // namespace d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    // Either a wrong SDK version or a fault injected on the global Faults gives null. A new object
    // starts with one reference.
    if (sdkVersion != D3D_SDK_VERSION || d3d8::GlobalFaults().Take(d3d8::Fault::Create) != D3D_OK) return nullptr;
    return new (std::nothrow) d3d8::Direct3D(d3d8::GetDefaultOptions());
}

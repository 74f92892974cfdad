#pragma once
// The Direct3D object: one adapter standing for the desktop, and device creation.
#include <memory>

#include "d3d8/device_control.h"

namespace d3d8 {

class Direct3D final : public IDirect3D8 {
public:
    explicit Direct3D(const Options& options) : options_(options), faults_(std::make_shared<Faults>()) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT adapter) override { return adapter == 0 ? 1 : 0; }
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* out) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** out) override;

    Faults& SharedFaults() { return *faults_; }
    // Devices keep the object alive without showing in its reference count.
    void DeviceBorn() { ++liveDevices_; }
    void DeviceGone();

private:
    bool ValidAdapter(UINT adapter, D3DDEVTYPE type) const { return adapter == 0 && type == D3DDEVTYPE_HAL; }
    void MaybeDestroy();

    Options options_;
    std::shared_ptr<Faults> faults_;
    ULONG refs_ = 1;
    int liveDevices_ = 0;
};

// The capabilities every device reports.
D3DCAPS8 DeviceCaps();
// Whether the back buffer can have this format, and whether a depth buffer can.
bool IsBackBufferFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
// Fills in what Direct3D derives (a windowed back buffer of size 0 takes the window's client size,
// an unknown format the desktop's); false for parameters no device can take.
bool CompleteParameters(D3DPRESENT_PARAMETERS& parameters, HWND focusWindow);

}  // namespace d3d8

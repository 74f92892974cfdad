/*
 * The object a program gets from Direct3DCreate8 answers questions that need no device, such as
 * how many adapters and modes there are, whether a format or multisample type is usable, and what
 * the caps are. CreateDevice then builds an IDirect3DDevice8 from the presentation parameters.
 * Both interfaces follow COM rules, so callers end their lifetime through IUnknown's Release.
 */
#pragma once
// The Direct3D object: one adapter (the desktop), its modes and formats, and device creation.
#include "d3d8/caps.h"
#include "d3d8/device_interface.h"
#include "d3d8/device_types.h"
#include "win32/com.h"

// The one value Direct3DCreate8 accepts; a caller built against any other value gets no object at
// all.
constexpr UINT D3D_SDK_VERSION = 220;

struct IDirect3D8 : public IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
    // The desktop's size, X8R8G8B8.
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* out) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** out) = 0;

protected:
    // Protected so nothing can delete the object through this pointer; the only way to end it is
    // Release.
    ~IDirect3D8() = default;
};

using LPDIRECT3D8 = IDirect3D8*;

// Null unless sdkVersion is D3D_SDK_VERSION.
extern "C" D3D8_API IDirect3D8* Direct3DCreate8(UINT sdkVersion);

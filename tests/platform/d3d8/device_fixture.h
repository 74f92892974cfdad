/*
 * Builds a windowed Direct3D 8 device on a headless window for one test, then tears it down and
 * checks that nothing the test obtained is still referenced. The default options are set only
 * around Direct3DCreate8 and CreateDevice and then cleared, so later objects start from defaults.
 * Tests must check created before using device.
 */
#pragma once
// A device on a small headless window. Recording only unless the test asks for the renderer.
#include <gtest/gtest.h>

#include "d3d8/d3d8.h"
#include "d3d8/device_control.h"
#include "win32/window.h"

namespace d3d8test {

struct DeviceFixture {
    explicit DeviceFixture(bool withRenderer, int width = 64, int height = 48, D3DFORMAT depth = D3DFMT_D24S8,
                           D3DFORMAT backBuffer = D3DFMT_X8R8G8B8) {
        // The flag fills the first field of the options.
        d3d8::SetDefaultOptions({withRenderer});
        window = win32::CreateHeadlessWindow("TestWindow", width, height);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        parameters = {};
        parameters.Windowed = TRUE;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.BackBufferFormat = backBuffer;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = depth;
        parameters.hDeviceWindow = window;
        created = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &device);
        d3d8::SetDefaultOptions({});
    }
    // Both counts must reach zero, so a test has to release everything it took. A test that
    // releases the device itself sets device to null so this step is skipped.
    ~DeviceFixture() {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        EXPECT_EQ(d3d->Release(), 0u);
        win32::DestroyHeadlessWindow(window);
    }
    DeviceFixture(const DeviceFixture&) = delete;
    DeviceFixture& operator=(const DeviceFixture&) = delete;

    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    HRESULT created = E_FAIL;
};

}  // namespace d3d8test

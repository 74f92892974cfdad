#pragma once
// The scene engine with the device channel: record-only devices unless a test asks for the
// renderer, no injected failures left behind, and the unique device channel at hand.
#include <string>

#include "d3d8/device_control.h"
#include "directx_version.h"
#include "scene/device_channel.h"
#include "scene_engine.h"
#include "win32/environment.h"
#include "win32/window.h"

class DeviceTest : public SceneEngine {
protected:
    DeviceTest() { d3d8::SetDefaultOptions({false}); }
    ~DeviceTest() override {
        d3d8::GlobalFaults().Clear();
        d3d8::SetDefaultOptions({});
        SetEnvironmentVariableA(kDirectXVersionVariable, nullptr);
        SetFocus(t.window);
    }

    // The unique device channel (made by the first request).
    Kro_DX8_DirectGraphicsChannel* Device() {
        return static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    }
    // A device channel of the test's own, outside any group; the test deletes it.
    Kro_DX8_DirectGraphicsChannel* PrivateDevice() {
        return static_cast<Kro_DX8_DirectGraphicsChannel*>(t.Create(KRO_DX8_DEVICE_GUID));
    }
    bool Reported(const std::string& text) { return t.output->Contains(text); }
    int CountReports(const std::string& text) {
        int n = 0;
        for (const std::string& s : t.output->Texts()) n += s.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Device calls logged while `action` runs.
    template <class Action>
    std::vector<std::string> CallsDuring(IDirect3DDevice8* device, Action action) {
        d3d8::EnableCallLog(device, true);
        d3d8::ClearCallLog(device);
        action();
        std::vector<std::string> calls = d3d8::GetCallLog(device);
        d3d8::EnableCallLog(device, false);
        return calls;
    }
};

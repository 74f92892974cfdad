/*
 * Implements the light manager with a fixed table of kMaxLights light pointers, where a light's
 * position is its device light index. The device channel is looked up only in the constructor.
 * When that channel or its Direct3D device is missing, the table and the light IDs still change,
 * but nothing is sent to the device.
 */
#include "light_manager.h"

#include "morvane/engine_interface.h"
#include "scene/device_channel.h"
#include "scene/light_channel.h"

LightManager::LightManager() {
    SetChannelName("DX8 Light Manager");
    SetChildCreationCount(0);
    if (engine)
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
}

int LightManager::IndexOf(Kro_DX8_LightInstanceChannel* light) const {
    for (int i = 0; i < kMaxLights; ++i)
        if (lights[i] == light) return i;
    return -1;
}

void LightManager::EnableLight(Kro_DX8_LightInstanceChannel* light) {
    if (!light) return;
    int index = IndexOf(light);
    // A light that is already on keeps its index. Otherwise the lowest empty slot is taken: with
    // slots 0 and 2 used, a new light gets 1.
    if (index < 0) index = IndexOf(nullptr);
    if (index < 0) {
        if (engine) engine->showErrorMessage("Too many lights enabled, light not switched on :", kMaxLights);
        return;
    }
    lights[index] = light;
    light->SetLightID(index);
    D3DLIGHT8 record = light->GetLightInfo();
    IDirect3DDevice8* d = device ? device->GetDirect3dDevice() : nullptr;
    // The table entry and the light ID are already set at this point, so without a device the
    // light still counts as enabled.
    if (!d) return;
    d->SetLight(static_cast<DWORD>(index), &record);
    d->LightEnable(static_cast<DWORD>(index), TRUE);
}

void LightManager::DisableLight(Kro_DX8_LightInstanceChannel* light) {
    int index = light ? IndexOf(light) : -1;
    if (index < 0) return;
    lights[index] = nullptr;
    IDirect3DDevice8* d = device ? device->GetDirect3dDevice() : nullptr;
    if (d) d->LightEnable(static_cast<DWORD>(index), FALSE);
}

int LightManager::GetEnabledLightCount() {
    int count = 0;
    for (Kro_DX8_LightInstanceChannel* light : lights) count += light ? 1 : 0;
    return count;
}

Kro_DX8_LightInstanceChannel* LightManager::GetEnabledLight(int index) {
    return index >= 0 && index < kMaxLights ? lights[index] : nullptr;
}

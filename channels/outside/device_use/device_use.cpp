/*
 * Gets the device channel in the constructor and registers with it, recording success in
 * registeredWithDevice so that the destructor unregisters only a channel that really registered.
 */
#include "outside/device_use.h"

#include "morvane/engine_interface.h"
#include "scene/device_channel.h"

Kro_DX8_D3DDeviceUse::Kro_DX8_D3DDeviceUse() {
    SetChannelName("DX8 D3DDeviceUse");
    if (!engine) return;
    deviceChannel = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    if (!deviceChannel) return;
    deviceChannel->RegisterDeviceUser(this);
    registeredWithDevice = 1;
}

Kro_DX8_D3DDeviceUse::~Kro_DX8_D3DDeviceUse() {
    if (deviceChannel && registeredWithDevice) deviceChannel->UnregisterDeviceUser(this);
}

void Kro_DX8_D3DDeviceUse::InvalidateDeviceObjects() {}

void Kro_DX8_D3DDeviceUse::InvalidateDirectGraphics() {
    // Clearing both fields also keeps the destructor from unregistering from a device channel that
    // has gone.
    deviceChannel = nullptr;
    registeredWithDevice = 0;
}

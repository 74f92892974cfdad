#pragma once
// Kro_DX8_D3DDeviceUse: the base class of channels that own Direct3D objects, type
// 07AA859C-7706-9CFF-68B8-E78DB0D34851. Derived libraries link against this library (target
// outside_device_use), include this header and read `deviceChannel` directly.
//
// Virtual operations: the twelve of Vek_Channel, then InvalidateDeviceObjects (slot 12) and
// InvalidateDirectGraphics (slot 13). Derived classes append theirs after these two.
//
// From construction on, `deviceChannel` is the system's one device channel (the unique
// Kro_DX8_DirectGraphicsChannel, made by the first channel that asks), or null when it could not
// be had. The constructor registers the channel with it (RegisterDeviceUser, which also links the
// channel under the device channel's "Textures" link), so that the device channel calls
// InvalidateDeviceObjects before every device reset, and InvalidateDeviceObjects then
// InvalidateDirectGraphics when it goes. The destructor unregisters the channel.
//
// InvalidateDeviceObjects: every derived class overrides it to release the Direct3D objects it
// made and mark them for re-creation on next use; the base has none and does nothing.
// InvalidateDirectGraphics: the device channel is going away: the base forgets it (deviceChannel
// becomes null), so derived channels see no device channel from then on. Derived classes neither
// override nor call it.
//
// The channel of this library itself is a plain device user with nothing to release; its file
// record is the channel base record.
#include <cstdint>

#include "morvane/vek_channel.h"

#ifndef KRO_DEVICE_USE_API
#define KRO_DEVICE_USE_API __attribute__((visibility("default")))
#endif

class Kro_DX8_DirectGraphicsChannel;

inline constexpr GUID KRO_DEVICE_USE_GUID = {
    0x07AA859C, 0x7706, 0x9CFF, {0x68, 0xB8, 0xE7, 0x8D, 0xB0, 0xD3, 0x48, 0x51}};

class KRO_DEVICE_USE_API Kro_DX8_D3DDeviceUse : public Vek_Channel {
public:
    Kro_DX8_D3DDeviceUse();
    ~Kro_DX8_D3DDeviceUse() override;

    // Slot 12: releases the Direct3D objects the channel made (none in the base).
    virtual void InvalidateDeviceObjects();
    // Slot 13: the device channel is going: forget it.
    virtual void InvalidateDirectGraphics();

protected:
    // The system's device channel; null when there is none (or it has gone).
    Kro_DX8_DirectGraphicsChannel* deviceChannel = nullptr;
    // 1 while the channel is registered with deviceChannel, else 0.
    int32_t registeredWithDevice = 0;
};

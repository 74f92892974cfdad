#pragma once
// LightManagerChannel: the interface of the light manager, type F3884997-F0E2-EBCC-1EE1-3F7231DC7846,
// a unique channel. Light channels fetch it with EngineInterface::GetUniqueChannel(
// KRO_LIGHT_MANAGER_GUID, nullptr), include this header (target outside_light_manager_interface)
// and call it by slot.
//
// Virtual operations: the twelve of Vek_Channel, then EnableLight (slot 12), DisableLight
// (slot 13), GetEnabledLightCount (slot 14) and GetEnabledLight (slot 15).
//
// The manager of this library hands each enabled light one of the device's kMaxLights light
// indices (the lowest free one; a light enabled again keeps its index), gives it that index as
// its light ID (SetLightID), and sets its record (GetLightInfo) on the device channel's device at
// that index and enables it there. Disabling switches the index off on the device and frees it.
// With all indices taken a further light is reported and not enabled. Without a device the
// indices are still handed out and freed, and nothing reaches the device. Lights are only
// compared by address once enabled; a light must be disabled before it goes.
#include "morvane/vek_channel.h"

class Kro_DX8_LightInstanceChannel;

inline constexpr GUID KRO_LIGHT_MANAGER_GUID = {
    0xF3884997, 0xF0E2, 0xEBCC, {0x1E, 0xE1, 0x3F, 0x72, 0x31, 0xDC, 0x78, 0x46}};

class LightManagerChannel : public Vek_Channel {
public:
    // Light indices of the device the manager hands out.
    static constexpr int kMaxLights = 8;

    // Slot 12: switches the light on at a free index.
    virtual void EnableLight(Kro_DX8_LightInstanceChannel* light) = 0;
    // Slot 13: switches the light off and frees its index (nothing for a light that is not on).
    virtual void DisableLight(Kro_DX8_LightInstanceChannel* light) = 0;
    // Slot 14: the number of lights on.
    virtual int GetEnabledLightCount() = 0;
    // Slot 15: the light at a device index, or null.
    virtual Kro_DX8_LightInstanceChannel* GetEnabledLight(int index) = 0;
};

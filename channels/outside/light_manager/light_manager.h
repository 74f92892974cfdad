/*
 * Declares the library's light manager. It holds the device channel pointer and a table indexed by
 * device light index.
 */
#pragma once
// The light manager of this library (see outside/light_manager.h).
#include "outside/light_manager.h"

class Kro_DX8_DirectGraphicsChannel;

class LightManager final : public LightManagerChannel {
public:
    LightManager();

    void EnableLight(Kro_DX8_LightInstanceChannel* light) override;
    void DisableLight(Kro_DX8_LightInstanceChannel* light) override;
    int GetEnabledLightCount() override;
    Kro_DX8_LightInstanceChannel* GetEnabledLight(int index) override;

private:
    int IndexOf(Kro_DX8_LightInstanceChannel* light) const;

    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    // A null entry marks a free index; IndexOf(nullptr) finds the lowest one.
    Kro_DX8_LightInstanceChannel* lights[kMaxLights] = {};
};

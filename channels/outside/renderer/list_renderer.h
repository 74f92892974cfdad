#pragma once
// The renderer of this library: draws the frame around its linked children (see
// outside/renderer_channel.h).
#include "outside/renderer_channel.h"

class Kro_DX8_DirectGraphicsChannel;

class ListRenderer final : public RendererChannel {
public:
    ListRenderer();

    void CallChannel() override;
    int GetObjectCount() override { return GetChildLinkPositionCount(kObjectsLink); }
    void SetEnabled(bool on) override { enabled = on; }
    bool GetEnabled() override { return enabled; }

private:
    void CallChildren();

    Kro_DX8_DirectGraphicsChannel* graphics = nullptr;
    bool enabled = true;
};

#pragma once
// The renderer of this library: calls its linked children in order (see outside/renderer_channel.h).
#include "outside/renderer_channel.h"

class ListRenderer final : public RendererChannel {
public:
    ListRenderer();

    void CallChannel() override;
    int GetObjectCount() override { return GetChildLinkPositionCount(kObjectsLink); }
    void SetEnabled(bool on) override { enabled = on; }
    bool GetEnabled() override { return enabled; }

private:
    bool enabled = true;
};

#include "list_renderer.h"

#include "scene/channel_records.h"

ListRenderer::ListRenderer() {
    SetChannelName("DX8 3D Render");
    SetChildCreationCount(1);
    // A list of any channels: the expected type is the wildcard.
    SetChildCreateType(scene::MakeSingleLink(-1, "Objects", "Any", KRO_WILDCARD_GUID, false), kObjectsLink);
}

void ListRenderer::CallChannel() {
    if (!CheckRenderCount() || !enabled) return;
    const int count = GetChildLinkPositionCount(kObjectsLink);
    for (int i = 0; i < count; ++i)
        if (Vek_Channel* child = GetChildFromLinkPosition(kObjectsLink, i)) child->CallChannel();
}

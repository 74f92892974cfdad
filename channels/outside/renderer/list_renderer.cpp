#include "list_renderer.h"

#include "morvane/engine_interface.h"
#include "scene/channel_records.h"
#include "scene/device_channel.h"

ListRenderer::ListRenderer() {
    SetChannelName("DX8 3D Render");
    SetChildCreationCount(1);
    // A list of any channels: the expected type is the wildcard.
    SetChildCreateType(scene::MakeSingleLink(-1, "Objects", "Any", KRO_WILDCARD_GUID, false), kObjectsLink);
}

void ListRenderer::CallChildren() {
    const int count = GetChildLinkPositionCount(kObjectsLink);
    for (int i = 0; i < count; ++i)
        if (Vek_Channel* child = GetChildFromLinkPosition(kObjectsLink, i)) child->CallChannel();
}

void ListRenderer::CallChannel() {
    if (!CheckRenderCount() || !enabled) return;
    if (!graphics && engine)
        graphics = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    IDirect3DDevice8* device = graphics ? graphics->GetDirect3dDevice() : nullptr;
    // Called inside a frame another renderer began (or without a device): the children only.
    if (!device || FAILED(device->BeginScene())) {
        CallChildren();
        return;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    CallChildren();
    device->EndScene();
    device->Present(nullptr, nullptr, graphics->GetPresentWindow(), nullptr);
}

// The entry points of the lightmap library.
#include <new>

#include "scene/channel_records.h"
#include "scene/lightmap_channel.h"

// Built once on the first call and returned by the same pointer after; its base type is the
// texture channel.
extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type =
        scene::MakeChannelType("DX8 TextureLighting", KRO_DX8_TEXTURE_LIGHTING_GUID, KRO_DX8_TEXTURE_GUID, 0);
    return &type;
}

// Null instead of an exception when allocation fails.
extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_TextureShadow; }

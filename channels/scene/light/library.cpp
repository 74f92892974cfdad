// The entry points of the light channel library.
#include <new>

#include "scene/channel_records.h"
#include "scene/light_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = scene::MakeChannelType("DX8 Light", KRO_DX8_LIGHT_GUID, KRO_DX8_LIGHT_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_LightInstanceChannel; }

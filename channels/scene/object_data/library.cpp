// The entry points of the object data library.
#include <new>

#include "scene/channel_records.h"
#include "scene/object_data_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type =
        scene::MakeChannelType("DX8 3D ObjectData", KRO_OBJECT_DATA_CHANNEL_GUID, KRO_OBJECT_DATA_CHANNEL_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_ObjectDataChannel; }

// The entry points of the device channel library.
#include <cstring>
#include <new>

#include "scene/device_channel.h"

namespace {
ChannelType MakeType() {
    ChannelType type;  // versions 1, 32, 1
    std::strncpy(type.name, "DX8 DirectGraphicsChannel", sizeof type.name - 1);
    type.type = KRO_DX8_DEVICE_GUID;
    type.baseType = KRO_DX8_DEVICE_GUID;
    type.flag = 1;  // one of the singleton types
    return type;
}
}  // namespace

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = MakeType();
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_DirectGraphicsChannel; }

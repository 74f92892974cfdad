// The entry points of the motion channel library.
#include <new>

#include "scene/channel_records.h"
#include "scene/motion_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = scene::MakeChannelType("DX8 Motion", KRO_DX8_MOTION_GUID, KRO_MATRIX_CHANNEL_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_MotionChannel; }

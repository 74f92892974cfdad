// The entry points of the camera channel library.
#include <new>

#include "scene/camera_channel.h"
#include "scene/channel_records.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = scene::MakeChannelType("DX8 Camera", KRO_DX8_CAMERA_GUID, KRO_DX8_CAMERA_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_CameraChannel; }

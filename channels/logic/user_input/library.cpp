// The entry points of the user input library.
#include <new>

#include "scene/channel_records.h"
#include "logic/user_input.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = scene::MakeChannelType("DX8 UserInput", KRO_USER_INPUT_GUID, KRO_FLOAT_CHANNEL_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_UserInput; }

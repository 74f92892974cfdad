// The entry points of the text output library.
#include <new>

#include "scene/channel_records.h"
#include "scene/text_output_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = scene::MakeChannelType("DX8 Textout", KRO_DX8_TEXTOUT_GUID, KRO_DX8_TEXTOUT_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_TextOutChannel; }

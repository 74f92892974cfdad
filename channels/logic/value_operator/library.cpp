// The entry points of the value operator library.
#include <new>

#include "scene/channel_records.h"
#include "logic/value_operator.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type =
        scene::MakeChannelType("ValueOperator", KRO_VALUE_OPERATOR_GUID, KRO_FLOAT_CHANNEL_GUID);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_ValueOperator; }

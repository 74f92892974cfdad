// The entry points of the float value library.
#include <new>

#include "library_type.h"
#include "outside/float_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Value", KRO_FLOAT_CHANNEL_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_FloatChannel; }

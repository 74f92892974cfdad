// The entry points of the frame time base library.
#include <new>

#include "clock_time_source.h"
#include "library_type.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Frame Time", KRO_FRAME_TIME_SOURCE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) ClockTimeSource; }

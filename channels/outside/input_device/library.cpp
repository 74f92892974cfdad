// The entry points of the input device library.
#include <new>

#include "headless_input_device.h"
#include "library_type.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Input Device", KRO_INPUT_DEVICE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) HeadlessInputDevice; }

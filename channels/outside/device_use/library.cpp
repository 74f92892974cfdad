// The entry points of the device-use base library.
#include <new>

#include "library_type.h"
#include "outside/device_use.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("DX8 D3DDeviceUse", KRO_DEVICE_USE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_D3DDeviceUse; }

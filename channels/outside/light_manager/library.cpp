// The entry points of the light manager library.
#include <new>

#include "library_type.h"
#include "light_manager.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("DX8 Light Manager", KRO_LIGHT_MANAGER_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) LightManager; }

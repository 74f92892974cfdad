// The entry points of the surface library.
#include <new>

#include "library_type.h"
#include "surface.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("DX8 Surface", KRO_DX8_SURFACE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Surface; }

// The entry points of the texture library.
#include <new>

#include "library_type.h"
#include "outside/texture_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("DX8 Texture", KRO_DX8_TEXTURE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_DX8_Texture; }

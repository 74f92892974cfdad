// The entry points of the renderer library.
#include <new>

#include "library_type.h"
#include "list_renderer.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("DX8 3D Render", KRO_RENDERER_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) ListRenderer; }

// The entry points of the projection source library.
#include <new>

#include "library_type.h"
#include "projection_source.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = [] {
        ChannelType t = outside::MakeLibraryType("Projection Info", KRO_PROJECTION_INFO_GUID, 1);
        t.baseType = KRO_MATRIX_CHANNEL_GUID;  // links wherever a matrix is expected
        return t;
    }();
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) ProjectionSource; }

// The entry points of the vector value library.
#include <new>

#include "library_type.h"
#include "vector_value.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Value Vector", KRO_VECTOR_CHANNEL_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) VectorValue; }

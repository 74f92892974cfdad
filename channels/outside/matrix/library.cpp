// The entry points of the matrix value library.
#include <new>

#include "library_type.h"
#include "outside/matrix_channel.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Matrix", KRO_MATRIX_CHANNEL_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Kro_MatrixChannel; }

// The entry points of the indexed matrix source library.
#include <new>

#include "library_type.h"
#include "matrix_table.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Matrix Source", KRO_INDEXED_MATRIX_SOURCE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) MatrixTable; }

// The entry points of the directory-reader library.
#include <new>

#include "directory_reader.h"
#include "library_type.h"
#include "win32/guid.h"

extern "C" MORVANE_API ChannelType* GetType() {
    // The record is built once, on the first call, from the GUID parsed out of
    // kDirectoryReaderTypeText; later calls return the same address.
    static ChannelType type = outside::MakeLibraryType("Directory", win32::MakeGuid(kDirectoryReaderTypeText), 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) DirectoryReader; }

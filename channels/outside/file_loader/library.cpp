// The entry points of the file-loader library.
#include <new>

#include "file_loader.h"
#include "library_type.h"
#include "morvane/outside/types.h"

extern "C" MORVANE_API ChannelType* GetType() {
    // The record is built on the first call and kept in a static, so each call returns the same
    // address.
    static ChannelType type = outside::MakeLibraryType("File Loader", KRO_FILELOADER_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) FileLoader; }

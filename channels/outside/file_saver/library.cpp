// The entry points of the file-saver library.
#include <new>

#include "file_saver.h"
#include "library_type.h"
#include "morvane/outside/types.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("File Saver", KRO_FILESAVER_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) FileSaver; }

// The entry points of the file-dialog library.
#include <new>

#include "file_dialog.h"
#include "library_type.h"
#include "morvane/outside/types.h"

extern "C" MORVANE_API ChannelType* GetType() {
    // The record is built on the first call and kept in a static, so every call returns the same
    // address.
    static ChannelType type = outside::MakeLibraryType("File Dialog", KRO_FILEDIALOG_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) TerminalFileDialog; }

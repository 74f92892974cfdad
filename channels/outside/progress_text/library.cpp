// The entry points of the progress-display library.
#include <new>

#include "debug_progress_text.h"
#include "library_type.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Progress Text", KRO_PROGRESS_TEXT_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) DebugProgressText; }

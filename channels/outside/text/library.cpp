// The entry points of the text value library.
#include <new>

#include "library_type.h"
#include "text_value.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Text", KRO_TEXT_CHANNEL_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) TextValue; }

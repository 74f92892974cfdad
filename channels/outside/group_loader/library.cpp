// The entry points of the group-loader library.
#include <new>

#include "group_loader.h"
#include "library_type.h"
#include "morvane/outside/types.h"

// The record is built on the first call, and every later call returns that same record.
extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("Group Loader", KRO_GROUPLOADER_GUID, 1);
    return &type;
}

// Returns null instead of throwing when allocation fails.
extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) SynchronousGroupLoader; }

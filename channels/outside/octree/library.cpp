// The entry points of the shadow-scene library.
#include <new>

#include "brute_force_octree.h"
#include "library_type.h"

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = outside::MakeLibraryType("DX8 OctTree", KRO_OCTREE_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) BruteForceOctree; }

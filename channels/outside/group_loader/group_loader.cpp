/*
 * Implements the synchronous group loader. A load is remembered by file and pool name only when
 * the engine returns a group. The count, release and pool lookup work on that list alone.
 */
#include "group_loader.h"

#include <algorithm>

#include "morvane/engine_interface.h"

SynchronousGroupLoader::SynchronousGroupLoader() {
    SetChannelName("Group Loader");
    SetChildCreationCount(0);
}

void SynchronousGroupLoader::LoadGroup(const char* file, const char* poolName) {
    if (engine == nullptr || file == nullptr || *file == '\0') return;
    if (engine->LoadChannelGroup(file, poolName) != nullptr) {
        // A null pool name is kept as empty, so it matches FindPoolGroup("").
        loads.push_back({file, poolName != nullptr ? poolName : ""});
    }
}

int SynchronousGroupLoader::GetPendingCount() { return static_cast<int>(loads.size()); }

void SynchronousGroupLoader::ReleaseGroups() { loads.clear(); }

void SynchronousGroupLoader::FindPoolGroup(const char* poolName) {
    if (engine == nullptr || poolName == nullptr) return;
    if (engine->GetPoolGroup(poolName, 0) != nullptr) return;
    std::string pool = poolName;
    std::erase_if(loads, [&](const Load& load) { return load.poolName == pool; });
}

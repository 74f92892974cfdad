#pragma once
// SynchronousGroupLoader: the unique group-loader channel. LoadGroup loads the group at once
// through the engine (EngineInterface::LoadChannelGroup), so the engine announces it like any
// loaded group and waiting requests are served before LoadGroup returns.
//
// The loader remembers each group it loaded by file and pool name (never by pointer, since the
// engine may delete groups at any time):
// - GetPendingCount: how many of its loads it remembers. Loading is synchronous, so none waits.
// - ReleaseGroups (all groups are gone): forgets every load.
// - FindPoolGroup(pool): looks the pool's group up in the engine (pool number 0) and forgets the
//   loads of that pool whose group is no longer there.
// Without an engine, or with no file name, it does nothing.
#include <string>
#include <vector>

#include "morvane/outside/group_loader_channel.h"

class SynchronousGroupLoader : public GroupLoaderChannel {
public:
    SynchronousGroupLoader();

    void LoadGroup(const char* file, const char* poolName) override;
    int GetPendingCount() override;
    void ReleaseGroups() override;
    void FindPoolGroup(const char* poolName) override;

private:
    struct Load {
        std::string file;
        std::string poolName;
    };

    std::vector<Load> loads;
};

#pragma once
// The unique group loader: loads groups for dynamic auto-load and is told when all groups go.
#include "morvane/vek_channel.h"

class GroupLoaderChannel : public Vek_Channel {
public:
    virtual void LoadGroup(const char* file, const char* poolName) = 0;
    virtual int GetPendingCount() = 0;
    virtual void ReleaseGroups() = 0;
    virtual void FindPoolGroup(const char* poolName) = 0;
};

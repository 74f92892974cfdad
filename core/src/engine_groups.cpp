// The engine's group table, pools and public-call requests.
#include <cstring>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/outside/group_loader_channel.h"
#include "morvane/outside/types.h"
#include "morvane/vek_channel.h"
#include "win32/compare_no_case.h"

int Engine::AddGroupToTable(Vek_ChannelGroup* group) {
    int index = groups.AddItemOrNULL(group);
    group->SetGroupIndex(index);
    return index;
}

Vek_ChannelGroup* Engine::GetChannelGroup(int groupIndex) {
    return static_cast<Vek_ChannelGroup*>(groups.GetItem(groupIndex));
}

Vek_ChannelGroup* Engine::GetChannelGroup(const char* fileName, int poolNr) {
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Vek_ChannelGroup* group = GetChannelGroup(i);
        if (group && group->GetPoolNr() == poolNr && win32::EqualNoCase(group->GetChannelGroupFileName(), fileName))
            return group;
    }
    return nullptr;
}

Vek_ChannelGroup* Engine::GetPoolGroup(const char* poolName, int poolNr) {
    if (!poolName) return nullptr;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Vek_ChannelGroup* group = GetChannelGroup(i);
        if (group && group->GetPoolNr() == poolNr && win32::EqualNoCase(group->GetPoolName(), poolName)) return group;
    }
    return nullptr;
}

int Engine::GetHighInstance(const char* poolName) {
    if (!poolName) return 0;
    int high = -1;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Vek_ChannelGroup* group = GetChannelGroup(i);
        if (group && win32::EqualNoCaseAfterFirst(group->GetPoolName(), poolName) && group->GetPoolNr() > high)
            high = group->GetPoolNr();
    }
    return high;
}

void Engine::DeleteChannelGroup(int groupIndex) {
    Vek_ChannelGroup* group = GetChannelGroup(groupIndex);
    if (!group) return;
    // The slot empties before the group is deleted or retired, so any later table scan skips it,
    // including scans run while the group is being torn down.
    groups.SetItem(nullptr, groupIndex);
    // With no pull running, nothing can still hold the group's channels, so it is destroyed at
    // once; otherwise it waits in retiredGroups for DestroyRetired.
    if (pullDepth == 0) {
        delete group;
        return;
    }
    // A channel of the group may be the one deleting it, and a pull under way holds its
    // channels and reads its tree count: it goes empty now (its channels retired with their
    // links emptied) and is destroyed after the pull.
    group->Release();
    retiredGroups.push_back(group);
}

// Mirrors DeleteChannelGroup: it deletes at once when no pull runs, and otherwise withdraws the
// channel from events, requests and parameter lists and queues it for DestroyRetired.
void Engine::DeleteChannel(Vek_Channel* channel) {
    if (!channel) return;
    if (pullDepth == 0) {
        delete channel;
        return;
    }
    // What its destructor would withdraw from the engine goes now: it is never called again.
    RemoveChannelFromAllEvents(channel);
    CheckPublicCallChannelRemoval(channel);
    // Only public-call channels are registered as parameter channels, so only they are forgotten
    // here.
    if (channel->GetChannelInterfaceType() == KRO_PUBLICCALL) ForgetParameterChannel(channel);
    retiredChannels.push_back(channel);
}

// Each round swaps the queues into locals, so a destructor that queues more never appends to a
// vector being iterated. The outer loop keeps going until both queues stay empty, and each round
// deletes channels before groups.
void Engine::DestroyRetired() {
    // Destructors may delete more (nothing is retired now that no pull runs).
    while (!retiredChannels.empty() || !retiredGroups.empty()) {
        std::vector<Vek_Channel*> channels;
        std::vector<Vek_ChannelGroup*> going;
        channels.swap(retiredChannels);
        going.swap(retiredGroups);
        for (Vek_Channel* channel : channels) delete channel;
        for (Vek_ChannelGroup* group : going) delete group;
    }
}

int Engine::GetChannelGroupCount() { return groups.GetItemCount(); }

// The pool number is chosen three ways. With -1 it is one past the highest number among matching
// pools: pools numbered 0 and 2 give 3, and no match gives -1 + 1 = 0. With -2 it is the first
// empty table slot, or the table count if there is none. Any other value is used as given, and it
// replaces an existing group with that name and number.
Vek_ChannelGroup* Engine::CreateNewGroup(const char* poolName, bool array, int poolNr) {
    if (!poolName || !*poolName) return nullptr;
    int n;
    Vek_ChannelGroup* replaced = nullptr;
    if (poolNr == -1 || poolNr == -2) {
        n = -1;
        bool stopAtEmpty = poolNr == -2;
        int emptySlot = -1;
        for (int i = 0; i < groups.GetItemCount(); ++i) {
            Vek_ChannelGroup* group = GetChannelGroup(i);
            if (!group) {
                if (stopAtEmpty) {
                    emptySlot = i;
                    break;
                }
                continue;
            }
            if (win32::EqualNoCaseAfterFirst(group->GetPoolName(), poolName) && group->GetPoolNr() > n)
                n = group->GetPoolNr();
        }
        if (stopAtEmpty)
            n = emptySlot >= 0 ? emptySlot : groups.GetItemCount();
        else
            n = n + 1;
    } else {
        n = poolNr;
        replaced = GetPoolGroup(poolName, n);
    }
    // Refuse before anything is deleted.
    if (!array && n > 0) {
        if (owner) owner->showErrorMessage("Engine::CreateNewGroup non array group created with same name");
        return nullptr;
    }
    // Array instances above 0 are refused only when an instance 0 exists and is not an array
    // group. A missing instance 0 does not block them.
    if (array && n > 0) {
        Vek_ChannelGroup* first = GetPoolGroup(poolName, 0);
        if (first && !first->GetIfArrayGroup()) {
            if (owner) owner->showErrorMessage("Engine::CreateNewGroup wanted to create an array of a non array group!");
            return nullptr;
        }
    }
    // The new group is appended through AddGroupToTable, so it does not necessarily take the
    // replaced group's slot.
    if (replaced) DeleteChannelGroup(replaced->GetGroupIndex());
    auto* group = new Vek_ChannelGroup(owner);
    group->SetPoolNr(n);
    group->SetPoolName(poolName);
    group->SetIfArrayGroup(array);
    if (AddGroupToTable(group) < 0) {
        delete group;
        return nullptr;
    }
    return group;
}

// With a pool name, the load only proceeds when no group of that pool exists yet. A matching group
// numbered -1 refuses silently, a non-array one refuses with its own message, and array instances
// refuse with the array message. Instances after the first must come from CreateNewGroup.
Vek_ChannelGroup* Engine::LoadChannelGroup(const char* file, const char* poolName) {
    if (!initialized) return nullptr;
    auto refuseArrays = [this] {
        if (!owner) return;
        owner->showErrorMessage("Engine::LoadChannelGroup Pool name already exists");
        owner->showErrorMessage("Arrays can only be made trough CreateGroup (Array_LoadGroup)");
    };
    if (poolName) {
        bool arraysExist = false;
        for (int i = 0; i < groups.GetItemCount(); ++i) {
            Vek_ChannelGroup* group = GetChannelGroup(i);
            if (!group || !win32::EqualNoCaseAfterFirst(group->GetPoolName(), poolName)) continue;
            if (group->GetPoolNr() == -1) return nullptr;
            if (!group->GetIfArrayGroup()) {
                if (owner) owner->showErrorMessage("Engine::LoadChannelGroup wanted to load a channel group in a non array pool");
                return nullptr;
            }
            arraysExist = true;
        }
        if (arraysExist) {
            refuseArrays();
            return nullptr;
        }
    }
    auto* group = new Vek_ChannelGroup(owner);
    // The group enters the table before loading, so it has an index during the load and can be
    // removed through DeleteChannelGroup if the load fails.
    int index = AddGroupToTable(group);
    if (index < 0) {
        delete group;
        return nullptr;
    }
    if (poolName) group->SetPoolName(poolName);
    // The counter brackets the load and is restored on both outcomes, because the result is only
    // checked after the decrement.
    ++loadingGroups;
    bool loaded = group->LoadChannelGroupFromFile(file, poolName == nullptr);
    --loadingGroups;
    if (!loaded) {
        // The failed group goes through DeleteChannelGroup, not delete, so it is deferred if a
        // pull is under way.
        DeleteChannelGroup(index);
        if (owner) owner->showErrorMessage("Engine::LoadChannelGroup: Error loading channel group");
        return nullptr;
    }
    if (poolName) {
        // The name is set again after loading, and the number is forced to 0 whatever the load
        // left.
        group->SetPoolName(poolName);
        group->SetPoolNr(0);
    } else {
        // A file without a pool name leaves the number unset: it is the pool's first instance.
        if (group->GetPoolNr() == -1) group->SetPoolNr(0);
        if (group->GetPoolNr() != 0) {
            DeleteChannelGroup(index);
            refuseArrays();
            return nullptr;
        }
    }
    // Public channels are checked only once the group has loaded and kept its pool number.
    group->CheckPublicChannels();
    return group;
}

void Engine::ReleaseGroups() {
    // Channels outside the table (the unique group's, the host's) outlive this: their marks must
    // not wait for requests that no longer exist.
    for (int i = 0; i < requests.GetItemCount(); ++i)
        if (auto* request = static_cast<ChannelRequest*>(requests.GetItem(i)))
            channelInternal.ClearPublicCallRequestMark(request->channel, request->poolNr);
    // Requests go before the groups, so no request outlives the groups it was waiting on.
    DeleteChannelRequests();
    // Each slot is deleted through DeleteChannelGroup, so groups are still deferred when a pull
    // runs; empty slots are skipped there.
    for (int i = 0; i < groups.GetItemCount(); ++i) DeleteChannelGroup(i);
    groups.ReleaseItems();
    if (auto* loader = static_cast<GroupLoaderChannel*>(GetUniqueChannel(KRO_GROUPLOADER_GUID, nullptr)))
        loader->ReleaseGroups();
}

// ---- public-call requests ----

void Engine::DeleteChannelRequests() {
    for (int i = 0; i < requests.GetItemCount(); ++i) delete static_cast<ChannelRequest*>(requests.GetItem(i));
    requests.ReleaseItems();
}

// Removed requests leave null slots, so the item count overstates the live requests and only
// non-empty slots are counted.
int Engine::GetChannelRequestCount() {
    int n = 0;
    for (int i = 0; i < requests.GetItemCount(); ++i)
        if (requests.GetItem(i)) ++n;
    return n;
}

// There is no check for an earlier request from the same channel: each call adds one more slot.
bool Engine::AddChannelRequest(int poolNr, Vek_Channel* channel) {
    auto* request = new ChannelRequest{channel, poolNr};
    if (requests.AddItemOrNULL(request) < 0) {
        delete request;
        return false;
    }
    return true;
}

void Engine::CheckPublicCallChannelRemoval(Vek_Channel* channel) {
    // Every request of the channel goes: one left behind would name a deleted channel.
    for (int i = 0; i < requests.GetItemCount(); ++i) {
        auto* request = static_cast<ChannelRequest*>(requests.GetItem(i));
        if (request && request->channel == channel) {
            delete request;
            // The slot is nulled rather than removed, so the indices of the remaining requests
            // stay valid while the loop runs.
            requests.SetItem(nullptr, i);
        }
    }
}

void Engine::CheckPublicChannelRemoval(Vek_Channel* channel, int poolNr) {
    for (int i = 0; i < groups.GetItemCount(); ++i)
        if (Vek_ChannelGroup* group = GetChannelGroup(i)) group->CheckPublicChannelRemoval(channel, poolNr);
    // Callers outside the table (ungrouped, unique, or in a group of the host's): no group tells
    // them. Telling empties at most one cache slot and never changes the set.
    for (Vek_Channel* caller : targetCaches) {
        Vek_ChannelGroup* group = caller->GetChannelGroup();
        // A caller whose group is still in the table was already told by that group in the loop
        // above, so it is skipped here to avoid a second notice.
        if (group && GetChannelGroup(group->GetGroupIndex()) == group) continue;
        channelInternal.CheckPublicChannelInstanceRemoval(caller, channel, poolNr);
    }
}

void Engine::CheckInterfaceChange(const char* poolName) {
    for (int i = 0; i < groups.GetItemCount(); ++i)
        if (Vek_ChannelGroup* group = GetChannelGroup(i)) group->CheckInterfaceChange(poolName);
}

void Engine::ForgetParameterChannel(Vek_Channel* channel) {
    for (int i = 0; i < groups.GetItemCount(); ++i)
        if (Vek_ChannelGroup* group = GetChannelGroup(i)) group->ForgetParameterChannel(channel);
}

// Only groups whose pool number equals the requested one are asked, and the first channel found
// wins, in table order.
Vek_Channel* Engine::GetPublicChannel(PublicCallInfo* info) {
    if (!info) return nullptr;
    for (int i = 0; i < groups.GetItemCount(); ++i) {
        Vek_ChannelGroup* group = GetChannelGroup(i);
        if (!group || group->GetPoolNr() != info->requestedPoolNr) continue;
        if (Vek_Channel* channel = group->GetPublicChannel(info)) return channel;
    }
    return nullptr;
}

void Engine::CheckChannelRequest(Vek_ChannelGroup* group, int poolNr, Vek_Channel* publicChannel) {
    if (!group) return;
    for (int i = 0; i < requests.GetItemCount(); ++i) {
        auto* request = static_cast<ChannelRequest*>(requests.GetItem(i));
        // Only requests for this pool number: another number's request stays waiting.
        if (!request || request->poolNr != poolNr) continue;
        // A request is deleted only when its channel accepts the public channel. The nulled slot
        // keeps the other indices stable.
        if (channelInternal.CheckPublicChannelRequest(request->channel, publicChannel, poolNr, group->GetPoolName())) {
            delete request;
            requests.SetItem(nullptr, i);
        }
    }
}

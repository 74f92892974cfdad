#include "device_users.h"

#include "morvane/channel_internal.h"
#include "morvane/vek_channel.h"
#include "outside/device_use.h"

namespace device {

void DeviceUsers::Add(Kro_DX8_D3DDeviceUse* user) {
    Vek_Channel* channel = user;
    if (!user || users.count(channel)) return;
    Place place{user, registered.size(), nullptr, -1};
    registered.push_back(channel);
    place.entryIndex = owner->SetChild(channel, -1, link);
    place.entry = channelInternal.GetChildInfo(owner, place.entryIndex);
    users.emplace(channel, place);
}

ChildInfo* DeviceUsers::EntryOf(Vek_Channel* channel, const Place& place) {
    // Where it was put, unless the owner's entries were changed from outside since.
    if (place.entry && channelInternal.GetChildInfo(owner, place.entryIndex) == place.entry &&
        place.entry->child == channel)
        return place.entry;
    for (int i = owner->GetChildCount() - 1; i >= 0; --i) {
        ChildInfo* entry = channelInternal.GetChildInfo(owner, i);
        if (entry && entry->child == channel) return entry;
    }
    return nullptr;
}

void DeviceUsers::Remove(Kro_DX8_D3DDeviceUse* user) {
    Vek_Channel* channel = user;
    auto found = users.find(channel);
    if (!user || found == users.end()) return;
    Place place = found->second;
    users.erase(found);
    registered[place.order] = nullptr;
    if (++goneFromRegistered * 2 > registered.size()) CompactRegistered();
    // Every entry holding this very channel is emptied; the others are not looked into.
    for (ChildInfo* entry = EntryOf(channel, place); entry; entry = EntryOf(channel, place)) {
        channelInternal.EmptyChildPosition(owner, entry->entryIndex);
        ++emptiedEntries;
    }
    if (emptiedEntries > 0 && emptiedEntries >= users.size()) CompactEntries();
}

void DeviceUsers::CompactRegistered() {
    size_t kept = 0;
    for (Vek_Channel* channel : registered) {
        if (!channel) continue;
        users[channel].order = kept;
        registered[kept++] = channel;
    }
    registered.resize(kept);
    goneFromRegistered = 0;
}

void DeviceUsers::CompactEntries() {
    channelInternal.SortChilderen(owner);
    emptiedEntries = 0;
    // The entries moved: find each user's again.
    for (int i = 0; i < owner->GetChildCount(); ++i) {
        ChildInfo* entry = channelInternal.GetChildInfo(owner, i);
        auto found = entry ? users.find(entry->child) : users.end();
        if (found == users.end()) continue;
        found->second.entry = entry;
        found->second.entryIndex = i;
    }
}

std::vector<Kro_DX8_D3DDeviceUse*> DeviceUsers::InOrder() {
    std::vector<Kro_DX8_D3DDeviceUse*> ordered;
    ordered.reserve(users.size());
    const unsigned pass = ++passes;
    auto take = [&](Vek_Channel* channel) {
        auto found = channel ? users.find(channel) : users.end();
        if (found == users.end() || found->second.pass == pass) return;
        found->second.pass = pass;
        ordered.push_back(found->second.user);
    };
    for (int i = 0; i < owner->GetChildCount(); ++i) {
        ChildInfo* entry = channelInternal.GetChildInfo(owner, i);
        if (entry) take(entry->child);
    }
    for (Vek_Channel* channel : registered) take(channel);
    return ordered;
}

void DeviceUsers::Clear() {
    users.clear();
    registered.clear();
    goneFromRegistered = 0;
}

}  // namespace device

/*
 * Keeps registered device users in a map keyed by the user as a channel, plus a registration-order
 * vector, and records where each is linked among the owner's entries. Add and Remove first resync:
 * the owner's entries are rescanned when its link-change count differs from the one noted after
 * this list's own last change. Each own change is noted straight after, so it never triggers a
 * rescan. Removal nulls the vector slot and empties the user's entries; both are compacted in bulk
 * later. InOrder walks the owner's entries, then the vector, taking each user once per pass.
 */
#include "device_users.h"

#include "morvane/channel_internal.h"
#include "morvane/vek_channel.h"
#include "outside/device_use.h"

namespace device {

void DeviceUsers::Add(Kro_DX8_D3DDeviceUse* user) {
    // The upcast of a null pointer is null, so the check below covers both.
    Vek_Channel* channel = user;
    // A second registration of the same user is ignored.
    if (!user || users.count(channel)) return;
    Resync();
    Place place{user, registered.size(), nullptr, -1};
    registered.push_back(channel);
    // Entries that held it before it registered now hold a user beside its own entry.
    if (auto linked = others.find(channel); linked != others.end()) {
        place.moreEntries = linked->second;
        others.erase(linked);
    }
    place.entryIndex = owner->SetChild(channel, -1, link);
    place.entry = channelInternal.GetChildInfo(owner, place.entryIndex);
    users.emplace(channel, place);
    // Records this list's own link so the next Resync does not rescan for it.
    NoteOwnChange();
}

void DeviceUsers::Remove(Kro_DX8_D3DDeviceUse* user) {
    Vek_Channel* channel = user;
    auto found = users.find(channel);
    if (!user || found == users.end()) return;
    Resync();
    Place place = found->second;
    users.erase(found);
    registered[place.order] = nullptr;
    // The vector is compacted once more than half its slots are null: with 10 slots, the 6th
    // removal gives 12 > 10.
    if (++goneFromRegistered * 2 > registered.size()) CompactRegistered();
    // Every entry holding this very channel is emptied; the others are not looked into. Unless
    // the user is linked more than once, its recorded entry is the only one.
    if (place.moreEntries == 0 && place.entry && channelInternal.GetChildInfo(owner, place.entryIndex) == place.entry &&
        place.entry->child == channel) {
        channelInternal.EmptyChildPosition(owner, place.entryIndex);
        ++emptiedEntries;
    } else if (place.moreEntries > 0 || place.entry) {
        EmptyEveryEntryOf(channel);
    }
    NoteOwnChange();
    // Needs at least one emptied entry, so no users and no empties never sorts. With 3 users left
    // and 3 empties, the entries are compacted.
    if (emptiedEntries > 0 && emptiedEntries >= users.size()) CompactEntries();
}

void DeviceUsers::EmptyEveryEntryOf(Vek_Channel* channel) {
    for (int i = 0; i < owner->GetChildCount(); ++i) {
        ChildInfo* entry = channelInternal.GetChildInfo(owner, i);
        if (!entry || entry->child != channel) continue;
        channelInternal.EmptyChildPosition(owner, i);
        ++emptiedEntries;
    }
}

void DeviceUsers::Resync() {
    // `recorded` is false before the first use and after Clear, which forces a full rescan.
    if (!recorded || channelInternal.GetLinkChanges(owner) != seenChanges) Rescan();
}

void DeviceUsers::Rescan() {
    for (auto& [channel, place] : users) {
        place.entry = nullptr;
        place.entryIndex = -1;
        place.moreEntries = 0;
    }
    others.clear();
    emptiedEntries = 0;
    for (int i = 0; i < owner->GetChildCount(); ++i) {
        ChildInfo* entry = channelInternal.GetChildInfo(owner, i);
        if (!entry) continue;
        if (!entry->child) {
            // Empty entries with `ownEntry` set are not counted as emptied.
            if (!entry->ownEntry) ++emptiedEntries;
            continue;
        }
        auto found = users.find(entry->child);
        // Unregistered channels are counted so a later Add can adopt their entries. A user's first
        // entry is recorded and each later one is counted as extra.
        if (found == users.end()) {
            ++others[entry->child];
        } else if (found->second.entry) {
            ++found->second.moreEntries;
        } else {
            found->second.entry = entry;
            found->second.entryIndex = i;
        }
    }
    NoteOwnChange();
}

void DeviceUsers::NoteOwnChange() {
    seenChanges = channelInternal.GetLinkChanges(owner);
    recorded = true;
}

void DeviceUsers::CompactRegistered() {
    size_t kept = 0;
    for (Vek_Channel* channel : registered) {
        if (!channel) continue;
        // The user's slot index is updated so Remove nulls the right slot. Every non-null slot
        // belongs to a registered user.
        users[channel].order = kept;
        registered[kept++] = channel;
    }
    registered.resize(kept);
    goneFromRegistered = 0;
}

void DeviceUsers::CompactEntries() {
    // The entries move: every user's entry is found again in the same pass.
    channelInternal.SortChilderen(owner);
    Rescan();
}

std::vector<Kro_DX8_D3DDeviceUse*> DeviceUsers::InOrder() {
    std::vector<Kro_DX8_D3DDeviceUse*> ordered;
    ordered.reserve(users.size());
    // A fresh pass number per call. A user whose pass already equals it was taken, so one linked
    // twice or also met in `registered` appears once.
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

// Entries under the owner are left as they are. The cleared `recorded` flag makes the next Add or
// Remove rescan them.
void DeviceUsers::Clear() {
    users.clear();
    registered.clear();
    goneFromRegistered = 0;
    recorded = false;
}

}  // namespace device

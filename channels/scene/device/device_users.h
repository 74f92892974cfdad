#pragma once
// The device channel's registered device users: registration, removal and the order of the
// invalidation pass, in constant (amortised) or linear time however many users there are. Every
// user is also linked under one list link of the owner; a user that goes leaves its entry empty,
// and the empty entries are compacted away in one pass once there are as many as users left.
// The owner's entries can also be changed by others (a user linked there a second time, say): the
// record of where each user's entry is, and of which entries hold a user besides that one, is
// taken again in one pass whenever the owner's entries changed other than through this list.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Kro_DX8_D3DDeviceUse;
class Vek_Channel;
struct ChildInfo;

namespace device {

class DeviceUsers {
public:
    DeviceUsers(Vek_Channel* owner, int link) : owner(owner), link(link) {}

    // Registers the user once and links it under the owner's link.
    void Add(Kro_DX8_D3DDeviceUse* user);
    // Forgets the user and empties its entries under the owner.
    void Remove(Kro_DX8_D3DDeviceUse* user);
    // The registered users: those linked under the owner in entry order, then the others in the
    // order they registered. A channel linked there without registering is not among them.
    std::vector<Kro_DX8_D3DDeviceUse*> InOrder();
    // Forgets every user (their entries stay).
    void Clear();

private:
    struct Place {
        Kro_DX8_D3DDeviceUse* user;
        size_t order;         // index in `registered`
        ChildInfo* entry;     // its entry under the owner, null when it has none
        int entryIndex;       // where that entry was
        unsigned pass = 0;    // the last InOrder that took it
        size_t moreEntries = 0;  // entries holding it besides `entry` (linked there by other means)
    };
    // Takes the record again when the owner's entries changed since this list last touched them.
    void Resync();
    // Records each user's first entry and how many more hold it, and the other channels linked
    // under the owner.
    void Rescan();
    // This list's own change of the owner's entries, kept in the record.
    void NoteOwnChange();
    // Empties every entry under the owner holding the channel, one pass.
    void EmptyEveryEntryOf(Vek_Channel* channel);
    void CompactRegistered();
    void CompactEntries();

    Vek_Channel* owner;
    int link;
    std::unordered_map<Vek_Channel*, Place> users;  // by the user as a channel
    std::vector<Vek_Channel*> registered;           // in registration order; null where one went
    size_t goneFromRegistered = 0;
    size_t emptiedEntries = 0;  // empty entries under the owner, not yet compacted
    unsigned passes = 0;
    bool recorded = false;      // the record below matches the owner's entries
    uint32_t seenChanges = 0;   // the owner's change count the record was taken at
    std::unordered_map<Vek_Channel*, size_t> others;  // other channels linked under the owner: their entries
};

}  // namespace device

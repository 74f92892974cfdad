#pragma once
// A table of entries by key for one round of work (a collide, a step), emptied at once by the
// next round: open addressing by the key's hash (the next slot on a collision, at most half of the
// slots used), each slot stamped with the round that filled it. The world keeps its tables from
// one step to the next, so that once they are large enough a round neither allocates nor clears.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <ode/ode.h>

namespace world_tables {

// Two bodies in their order (either may be null: the static world).
struct BodyPair {
    dBodyID first = nullptr;
    dBodyID second = nullptr;
    bool operator==(const BodyPair& other) const { return first == other.first && second == other.second; }
};

inline uint64_t Hash(dBodyID body) { return uint64_t(reinterpret_cast<uintptr_t>(body)) * 0x9E3779B97F4A7C15ull; }
inline uint64_t Hash(const BodyPair& pair) {
    return Hash(pair.first) ^ (uint64_t(reinterpret_cast<uintptr_t>(pair.second)) * 0xC2B2AE3D27D4EB4Full);
}

// `Key` has a Hash above and ==; `Value` starts as Value{} in every round it is added in.
template <typename Key, typename Value>
class StampedTable {
public:
    // A new round: no entry.
    void Begin() {
        count = 0;
        if (++stamp == 0) {  // after four billion rounds: every slot freed for good
            for (Slot& slot : slots) slot.stamp = 0;
            stamp = 1;
        }
    }

    // The value of `key`, added when the key is new in this round (`added` says so). It stays
    // where it is until the next key is added.
    Value& Find(const Key& key, bool& added) {
        if (2 * (count + 1) > slots.size()) Grow();
        Slot& slot = SlotOf(key);
        added = slot.stamp != stamp;
        if (added) {
            slot = {key, Value{}, stamp};
            ++count;
        }
        return slot.value;
    }

    // The keys of this round.
    size_t Count() const { return count; }

    // Calls visit(key, value) for each key of this round, in no particular order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const Slot& slot : slots)
            if (slot.stamp == stamp) visit(slot.key, slot.value);
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        uint32_t stamp = 0;  // free unless it is the round's
    };

    Slot& SlotOf(const Key& key) {
        const size_t mask = slots.size() - 1;
        size_t i = size_t(Hash(key) >> 32) & mask;
        while (slots[i].stamp == stamp && !(slots[i].key == key)) i = (i + 1) & mask;
        return slots[i];
    }

    // Twice the slots (1,024 at first), this round's entries moved over.
    void Grow() {
        std::vector<Slot> old(slots.empty() ? 1024 : 2 * slots.size());
        old.swap(slots);
        for (const Slot& kept : old)
            if (kept.stamp == stamp) SlotOf(kept.key) = kept;
    }

    std::vector<Slot> slots;
    size_t count = 0;
    uint32_t stamp = 1;  // new slots (stamp 0) are free before the first round too
};

}  // namespace world_tables

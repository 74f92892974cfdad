#pragma once
// ChannelSlots: the small pointer arrays a channel keeps its link descriptions, child entries and
// pulled children in. The same operations as Vek_List, but it starts empty and grows by doubling,
// so a channel with one link holds one slot rather than 32 (its footprint decides how many
// channels stay in the cache during a pull). It never owns what its items point to.
#include <cstdint>

#include "morvane/api.h"

class MORVANE_API ChannelSlots {
public:
    ChannelSlots() = default;
    ~ChannelSlots();
    ChannelSlots(const ChannelSlots&) = delete;
    ChannelSlots& operator=(const ChannelSlots&) = delete;

    // Null for an index out of range.
    void* GetItem(int index) const {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(count) ? items[index] : nullptr;
    }
    int GetItemCount() const { return count; }
    // The array itself (null while empty), for prefetching.
    const void* Items() const { return items; }
    // Replaces the item; an index at or beyond count first extends with nulls; a negative index,
    // or one beyond Vek_List::kMaxCapacity, does nothing.
    void SetItem(void* item, int index);
    // Inserts before index (an index beyond count appends); false for a negative index or no room.
    bool InsertItem(void* item, int index);
    // Removes the item, moving later ones down; an index out of range does nothing.
    void RemoveItem(int index);
    // Sets the count to n (new slots null); false for n < 0 or when it cannot grow.
    bool Allocate(int n);
    // Frees the array (not the items).
    void ReleaseItems();
    // Sets the count to 0, keeping the array for the next fill.
    void Empty() { count = 0; }

private:
    // Room for n items; false (with the list's report) when that cannot be had.
    bool Reserve(int n);

    void** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

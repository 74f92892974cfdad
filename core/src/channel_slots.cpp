// The growth of the small pointer arrays of a channel.
#include "morvane/channel_slots.h"

#include <cstdlib>
#include <cstring>

#include "morvane/dll_interface.h"
#include "morvane/engine_interface.h"
#include "morvane/vek_list.h"

// Keeps a growable array of untyped pointers, with count slots in use out of capacity allocated.
// Reserve grows the block with realloc, and every method that grows the array goes through it. The
// destructor or ReleaseItems frees the block, and ReleaseItems also zeroes the sizes so the object
// can be filled again.
ChannelSlots::~ChannelSlots() { std::free(items); }

bool ChannelSlots::Reserve(int n) {
    if (n <= capacity) return true;
    // Capacity doubles from 1: capacity 4 asked for 5 becomes 8, and capacity 0 asked for 3
    // becomes 1, raised to 3 on the next line.
    int64_t wanted = capacity > 0 ? int64_t{capacity} * 2 : 1;
    if (wanted < n) wanted = n;
    // Past the limit only n is requested, and an n above the limit gets no block at all, so the
    // call fails with items left as it was.
    if (wanted > Vek_List::kMaxCapacity) wanted = n;
    void** grown = nullptr;
    if (n <= Vek_List::kMaxCapacity)
        grown = static_cast<void**>(std::realloc(items, static_cast<size_t>(wanted) * sizeof(void*)));
    if (!grown) {
        if (globalEngine) globalEngine->showMessageBox("Error couldn't extend list");
        return false;
    }
    items = grown;
    capacity = static_cast<int32_t>(wanted);
    return true;
}

void ChannelSlots::SetItem(void* item, int index) {
    if (index < 0) return;
    if (index >= count && !Allocate(index + 1)) return;
    items[index] = item;
}

bool ChannelSlots::InsertItem(void* item, int index) {
    if (index < 0 || !Reserve(count + 1)) return false;
    if (index > count) index = count;
    std::memmove(items + index + 1, items + index, static_cast<size_t>(count - index) * sizeof(void*));
    items[index] = item;
    ++count;
    return true;
}

void ChannelSlots::RemoveItem(int index) {
    if (index < 0 || index >= count) return;
    std::memmove(items + index, items + index + 1, static_cast<size_t>(count - index - 1) * sizeof(void*));
    --count;
}

bool ChannelSlots::Allocate(int n) {
    if (n < 0 || !Reserve(n)) return false;
    // Slots between the old count and n start out null, while a smaller n cuts count without
    // shrinking the block.
    for (int i = count; i < n; ++i) items[i] = nullptr;
    count = n;
    return true;
}

void ChannelSlots::ReleaseItems() {
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

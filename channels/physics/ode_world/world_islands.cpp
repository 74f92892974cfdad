// The islands of a step and their constraint rows: a union of bodies found by a table of body
// slots kept from one step to the next (stamped, no allocation once it is large enough).
#include "world_islands.h"

#include <algorithm>

namespace world_islands {

void Islands::Begin() {
    parent.clear();
    rows.clear();
    if (++stamp == 0) {  // after four billion steps: every slot freed for good
        for (Slot& slot : slots) slot.stamp = 0;
        stamp = 1;
    }
}

int32_t Islands::Index(dBodyID body) {
    if (2 * (parent.size() + 1) > slots.size()) {
        std::vector<Slot> old(slots.empty() ? 1024 : 2 * slots.size());
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (const Slot& kept : old) {
            if (kept.stamp != stamp) continue;
            size_t i = size_t((uint64_t(reinterpret_cast<uintptr_t>(kept.body)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
            while (slots[i].stamp == stamp) i = (i + 1) & mask;
            slots[i] = kept;
        }
    }
    const size_t mask = slots.size() - 1;
    size_t i = size_t((uint64_t(reinterpret_cast<uintptr_t>(body)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (slots[i].stamp == stamp) {
        if (slots[i].body == body) return slots[i].index;
        i = (i + 1) & mask;
    }
    const int32_t index = int32_t(parent.size());
    slots[i] = {body, index, stamp};
    parent.push_back(index);
    rows.push_back(0);
    return index;
}

int32_t Islands::Root(int32_t index) {
    while (parent[size_t(index)] != index) {
        parent[size_t(index)] = parent[size_t(parent[size_t(index)])];  // halves the path
        index = parent[size_t(index)];
    }
    return index;
}

void Islands::Join(dBodyID a, dBodyID b, int64_t count) {
    if (!a && !b) return;
    if (!a || !b) {
        rows[size_t(Root(Index(a ? a : b)))] += count;
        return;
    }
    const int32_t first = Root(Index(a));
    const int32_t second = Root(Index(b));
    if (first != second) {
        parent[size_t(second)] = first;
        rows[size_t(first)] += rows[size_t(second)];
    }
    rows[size_t(first)] += count;
}

int64_t Islands::Largest() const {
    int64_t most = 0;
    for (size_t i = 0; i < parent.size(); ++i)
        if (parent[i] == int32_t(i)) most = std::max(most, rows[i]);
    return most;
}

}  // namespace world_islands

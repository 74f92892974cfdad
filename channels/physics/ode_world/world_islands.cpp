// The islands of a step and their constraint rows: a union of bodies found by a table of body
// indices kept from one step to the next (no allocation once it is large enough).
#include "world_islands.h"

#include <algorithm>

namespace world_islands {

void Islands::Begin() {
    parent.clear();
    rows.clear();
    bodies.Begin();
}

int32_t Islands::Index(dBodyID body) {
    bool added = false;
    int32_t& index = bodies.Find(body, added);
    if (added) {
        index = int32_t(parent.size());
        parent.push_back(index);
        rows.push_back(0);
    }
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

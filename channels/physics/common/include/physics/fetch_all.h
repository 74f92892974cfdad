#pragma once
// Filling a list kept from call to call from a query that writes as many entries as fit and
// answers how many there are.
#include <algorithm>
#include <vector>

namespace physics {

// Fills `buffer` with what `fetch(out, capacity)` hands out, growing it once where they do not
// fit (to 32 entries at least); how many it holds.
template <class T, class Fetch>
int FetchAll(std::vector<T>& buffer, Fetch fetch) {
    if (buffer.size() < 32) buffer.resize(32);
    int count = fetch(buffer.data(), int(buffer.size()));
    if (count > int(buffer.size())) {
        buffer.resize(size_t(count));
        count = std::min(int(buffer.size()), fetch(buffer.data(), int(buffer.size())));
    }
    return count;
}

}  // namespace physics

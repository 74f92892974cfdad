/*
 * Keeps a growable array of untyped pointers with a count and a capacity. The list never owns the
 * items: destruction and removal free only the array. All growth goes through
 * IncreaseRealListLength, which copies into a new block about 1.25 times larger plus 32. A failure
 * is reported through globalEngine and leaves the list unchanged.
 */
#include "morvane/vek_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "morvane/dll_interface.h"
#include "morvane/engine_interface.h"

namespace {
// Reports through the engine that globalEngine names; silent while there is none.
void ReportListError(const char* text) {
    if (globalEngine) globalEngine->showMessageBox(text);
}
}  // namespace

Vek_List::Vek_List() : items(nullptr), count(0), capacity(0) {}

Vek_List::~Vek_List() { std::free(items); }

void Vek_List::ReleaseItems() {
    std::free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// An n of -1 grows from the current capacity: 0 becomes 32, and 32 becomes 72. The result is never
// below count. Sizes beyond kMaxCapacity fail like a failed allocation.
bool Vek_List::IncreaseRealListLength(int n) {
    if (n < -1) n = -1;
    if (capacity < 0) capacity = 0;
    int64_t base = n == -1 ? capacity : n;
    int64_t wanted = base + base / 4 + 32;  // base * 1.25 + 32, truncated
    if (wanted < count) wanted = count;
    void** grown = nullptr;
    if (wanted <= kMaxCapacity)
        grown = static_cast<void**>(std::malloc(static_cast<size_t>(wanted) * sizeof(void*)));
    if (!grown) {
        ReportListError("Error couldn't extend list");
        return false;
    }
    if (count > 0) std::memcpy(grown, items, static_cast<size_t>(count) * sizeof(void*));
    std::free(items);
    items = grown;
    capacity = static_cast<int>(wanted);
    return true;
}

// Returns the new item's index, or -1 when the list could not grow.
int Vek_List::AddItem(void* item) {
    if (count >= capacity) IncreaseRealListLength(-1);
    if (count >= capacity) {
        ReportListError("Vek_List::AddItem Error reallist is to small!!!");
        return -1;
    }
    items[count] = item;
    return count++;
}

// Fills the first null slot before appending, so indexes of freed slots are reused.
int Vek_List::AddItemOrNULL(void* item) {
    for (int i = 0; i < count; ++i) {
        if (!items[i]) {
            items[i] = item;
            return i;
        }
    }
    return AddItem(item);
}

bool Vek_List::InsertItem(void* item, int index) {
    if (index < 0) return false;
    // Keeps a spare slot beyond the inserted item. An index past the end appends instead of
    // leaving a gap.
    if (count + 1 >= capacity) IncreaseRealListLength(count + 1);
    if (count + 1 >= capacity) {
        ReportListError("Vek_List::InsertItem Error reallist is to small!!!");
        return false;
    }
    if (index > count) {
        items[count++] = item;
        return true;
    }
    std::memmove(items + index + 1, items + index, static_cast<size_t>(count - index) * sizeof(void*));
    items[index] = item;
    ++count;
    return true;
}

void Vek_List::RemoveItem(int index) {
    if (index < 0 || index >= count) return;
    // Later items shift down one index. The removed pointer is only dropped, not freed.
    std::memmove(items + index, items + index + 1, static_cast<size_t>(count - index - 1) * sizeof(void*));
    --count;
}

void Vek_List::SetItem(void* item, int index) {
    if (index < 0) return;
    // An index past the end first extends the list with null items up to it.
    if (index >= count && !Allocate(index + 1)) return;
    items[index] = item;
}

bool Vek_List::Allocate(int n) {
    if (n < 0) return false;
    // An n below count shortens the list. New slots between the old count and n are set to null.
    if (n >= capacity - 1) IncreaseRealListLength(n);
    if (n >= capacity) return false;
    for (int i = count; i < n; ++i) items[i] = nullptr;
    count = n;
    return true;
}

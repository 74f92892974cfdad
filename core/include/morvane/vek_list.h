#pragma once
// Vek_List: a growable array of untyped pointers. The list never owns what its items point to;
// a null item is a free slot that AddItemOrNULL reuses.
#include "morvane/api.h"

class MORVANE_API Vek_List {
public:
    // The largest number of slots a list will grow to; larger requests fail like an allocation failure.
    static constexpr int kMaxCapacity = 1 << 26;

    Vek_List();
    virtual ~Vek_List();
    Vek_List(const Vek_List&) = delete;
    Vek_List& operator=(const Vek_List&) = delete;

    // Frees the array (not the items); count and capacity become 0.
    void ReleaseItems();
    // Appends; the new item's index, or -1 when the list cannot grow.
    int AddItem(void* item);
    // Stores in the lowest null slot, or appends; the index used, or -1.
    int AddItemOrNULL(void* item);
    // Inserts before index (an index beyond count appends); false for a negative index or no room.
    bool InsertItem(void* item, int index);
    // Removes the item, moving later ones down; an index out of range does nothing.
    void RemoveItem(int index);
    // Null for an index out of range.
    void* GetItem(int index) const { return index >= 0 && index < count ? items[index] : nullptr; }
    // Replaces the item; an index at or beyond count first extends the list with nulls; a negative
    // index, or one the list cannot grow to, does nothing.
    void SetItem(void* item, int index);
    int GetItemCount() const { return count; }
    // Slots of the array (for tests and diagnostics).
    int GetCapacity() const { return capacity; }
    // Sets the count to n: new slots are null, a smaller n shortens the list; false for n < 0 or
    // when the list cannot grow.
    bool Allocate(int n);

protected:
    // Grows the array to (n, or the capacity when n is -1) * 1.25 + 32 slots, never below the count;
    // false with the report "Error couldn't extend list" when that cannot be had.
    bool IncreaseRealListLength(int n);

private:
    void** items;
    int count;
    int capacity;
};

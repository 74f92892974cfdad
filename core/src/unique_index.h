#pragma once
// UniqueIndex: the engine's index of unique channels by key (a type's 16 bytes, then a name in
// lower case). An open-addressing table of a power-of-two size: a look-up hashes the key a word
// at a time and compares the stored hash before the key, so finding a name costs about as much
// as comparing it once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Vek_Channel;

class UniqueIndex {
public:
    void Clear();
    // The channel entered for the key, after entering `channel` (not null) when the key was not there; the
    // caller may replace the channel through the reference (valid until the next Enter).
    Vek_Channel*& Enter(std::string_view key, Vek_Channel* channel);
    // Null when the key was not entered.
    Vek_Channel* Find(std::string_view key) const;

private:
    struct Slot {
        uint64_t hash = 0;
        Vek_Channel* channel = nullptr;  // null: the slot is free
        std::string key;
    };
    // The slot holding the key, or the free slot where it would go (the table is never full).
    size_t Probe(std::string_view key, uint64_t hash) const;
    void Grow();

    std::vector<Slot> slots;  // empty, or a power of two of them, at most half used
    size_t mask = 0;          // slots.size() - 1
    size_t used = 0;
};

#pragma once
// UniqueIndex: the engine's index of unique channels by key (a type's 16 bytes, then a name in
// lower case). An open-addressing table of a power-of-two size. Keys are held and compared as
// whole 64-bit words, the last one padded with zero bytes: a look-up hashes and compares the
// words its caller has just written without reading them back byte by byte, so finding a name
// costs about as much as comparing it once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class Vek_Channel;

class UniqueIndex {
public:
    // The words a key of `size` bytes takes.
    static constexpr size_t WordsFor(size_t size) { return (size + 7) / 8; }

    void Clear();
    // The channel entered for the key, after entering `channel` (not null) when the key was not there; the
    // caller may replace the channel through the reference (valid until the next Enter).
    Vek_Channel*& Enter(std::string_view key, Vek_Channel* channel);
    // Null when the key was not entered. `words` holds the key's `size` bytes, then zero bytes
    // up to the end of its last word.
    Vek_Channel* Find(const uint64_t* words, size_t size) const;

private:
    struct Slot {
        uint64_t hash = 0;
        Vek_Channel* channel = nullptr;  // null: the slot is free
        size_t size = 0;
        std::unique_ptr<uint64_t[]> words;  // WordsFor(size), padded with zero bytes
    };
    // The slot holding the key, or the free slot where it would go (the table is never full).
    size_t Probe(const uint64_t* words, size_t size, uint64_t hash) const;
    void Grow();

    std::vector<Slot> slots;  // empty, or a power of two of them, at most half used
    size_t mask = 0;          // slots.size() - 1
    size_t used = 0;
};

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
    // up to the end of its last word. Inline: a look-up is a few dozen instructions, and the call
    // with its saved registers was a fair part of them.
    Vek_Channel* Find(const uint64_t* words, size_t size) const {
        if (slots.empty()) return nullptr;
        return slots[Probe(words, size, Hash(words, size))].channel;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        Vek_Channel* channel = nullptr;  // null: the slot is free
        size_t size = 0;
        std::unique_ptr<uint64_t[]> words;  // WordsFor(size), padded with zero bytes
    };
    static constexpr uint64_t kMultipliers[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                                                 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull};
    static constexpr uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }
    // Up to four words, each multiplied by its own constant and turned by its own amount, so that
    // the products do not wait for each other.
    static uint64_t Group(const uint64_t* words, size_t n) {
        uint64_t g = 0;
        for (size_t i = 0; i < n; ++i) g += Rotate(words[i] * kMultipliers[i], 1 + 16 * static_cast<int>(i));
        return g;
    }
    // The key's words four at a time, each group folded into the running value by one
    // multiplication; then every bit of the result spread over the low bits that pick the slot.
    static uint64_t Hash(const uint64_t* words, size_t size) {
        const size_t n = WordsFor(size);
        uint64_t h = size * kMultipliers[3];
        size_t i = 0;
        for (; i + 4 <= n; i += 4) h = (h ^ Group(words + i, 4)) * kMultipliers[0];
        if (i < n) h ^= Group(words + i, n - i);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 32);
    }
    static bool SameWords(const uint64_t* a, const uint64_t* b, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    // The slot holding the key, or the free slot where it would go (the table is never full).
    size_t Probe(const uint64_t* words, size_t size, uint64_t hash) const {
        const size_t n = WordsFor(size);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (!slot.channel || (slot.hash == hash && slot.size == size && SameWords(slot.words.get(), words, n)))
                return i;
        }
    }
    void Grow();

    std::vector<Slot> slots;  // empty, or a power of two of them, at most half used
    size_t mask = 0;          // slots.size() - 1
    size_t used = 0;
};

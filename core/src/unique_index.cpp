// The unique channels' index: open addressing with linear probing, doubled when half full.
#include "unique_index.h"

#include <algorithm>
#include <utility>

namespace {
constexpr uint64_t kMultipliers[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                      0xD6E8FEB86659FD93ull};

constexpr uint64_t Rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Up to four words, each multiplied by its own constant and turned by its own amount, so that
// the products do not wait for each other.
inline uint64_t Group(const uint64_t* words, size_t n) {
    uint64_t g = 0;
    for (size_t i = 0; i < n; ++i) g += Rotate(words[i] * kMultipliers[i], 1 + 16 * static_cast<int>(i));
    return g;
}

// The key's words four at a time, each group folded into the running value by one
// multiplication; then every bit of the result spread over the low bits that pick the slot.
inline __attribute__((always_inline)) uint64_t Hash(const uint64_t* words, size_t size) {
    const size_t n = UniqueIndex::WordsFor(size);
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

inline bool SameWords(const uint64_t* a, const uint64_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

void UniqueIndex::Clear() {
    slots.clear();
    mask = 0;
    used = 0;
}

inline size_t UniqueIndex::Probe(const uint64_t* words, size_t size, uint64_t hash) const {
    const size_t n = WordsFor(size);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (!slot.channel || (slot.hash == hash && slot.size == size && SameWords(slot.words.get(), words, n))) return i;
    }
}

void UniqueIndex::Grow() {
    std::vector<Slot> old = std::move(slots);
    slots = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
    mask = slots.size() - 1;
    for (Slot& slot : old) {
        if (!slot.channel) continue;
        slots[Probe(slot.words.get(), slot.size, slot.hash)] = std::move(slot);
    }
}

Vek_Channel*& UniqueIndex::Enter(std::string_view key, Vek_Channel* channel) {
    if ((used + 1) * 2 > slots.size()) Grow();
    const size_t n = WordsFor(key.size());
    std::unique_ptr<uint64_t[]> words(new uint64_t[n]());
    for (size_t i = 0; i < n; ++i) std::memcpy(&words[i], key.data() + 8 * i, std::min<size_t>(8, key.size() - 8 * i));
    const uint64_t hash = Hash(words.get(), key.size());
    Slot& slot = slots[Probe(words.get(), key.size(), hash)];
    if (!slot.channel) {
        slot.hash = hash;
        slot.size = key.size();
        slot.words = std::move(words);
        slot.channel = channel;
        ++used;
    }
    return slot.channel;
}

Vek_Channel* UniqueIndex::Find(const uint64_t* words, size_t size) const {
    if (slots.empty()) return nullptr;
    return slots[Probe(words, size, Hash(words, size))].channel;
}

// The unique channels' index: open addressing with linear probing, doubled when half full.
#include "unique_index.h"

#include <cstring>
#include <utility>

void UniqueIndex::Clear() {
    slots.clear();
    mask = 0;
    used = 0;
}

namespace {
uint64_t Word(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The key a word at a time, each word multiplied in and folded down, then every bit of the
// result spread over the low bits that pick the slot.
inline __attribute__((always_inline)) uint64_t Hash(std::string_view key) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t h = key.size() * kMultiplier;
    auto mix = [&h](uint64_t word) {
        h = (h ^ word) * kMultiplier;
        h ^= h >> 32;
    };
    const char* data = key.data();
    const size_t n = key.size();
    if (n >= 8) {
        for (size_t at = 0; at + 8 < n; at += 8) mix(Word(data + at));
        mix(Word(data + n - 8));  // the last eight bytes, overlapping the word before them
    } else {
        uint64_t word = 0;
        for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
        mix(word);
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}
}  // namespace

inline size_t UniqueIndex::Probe(std::string_view key, uint64_t hash) const {
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (!slot.channel || (slot.hash == hash && slot.key == key)) return i;
    }
}

void UniqueIndex::Grow() {
    std::vector<Slot> old = std::move(slots);
    slots = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
    mask = slots.size() - 1;
    for (Slot& slot : old) {
        if (!slot.channel) continue;
        slots[Probe(slot.key, slot.hash)] = std::move(slot);
    }
}

Vek_Channel*& UniqueIndex::Enter(std::string_view key, Vek_Channel* channel) {
    if ((used + 1) * 2 > slots.size()) Grow();
    const uint64_t hash = Hash(key);
    Slot& slot = slots[Probe(key, hash)];
    if (!slot.channel) {
        slot.hash = hash;
        slot.key.assign(key);
        slot.channel = channel;
        ++used;
    }
    return slot.channel;
}

Vek_Channel* UniqueIndex::Find(std::string_view key) const {
    if (slots.empty()) return nullptr;
    return slots[Probe(key, Hash(key))].channel;
}

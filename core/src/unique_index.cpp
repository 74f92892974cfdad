// The unique channels' index: open addressing with linear probing, doubled when half full.
#include "unique_index.h"

#include <algorithm>
#include <utility>

// Empties the table and frees every key's words; the next Enter starts again at 16 slots.
void UniqueIndex::Clear() {
    slots.clear();
    mask = 0;
    used = 0;
}

void UniqueIndex::Grow() {
    std::vector<Slot> old = std::move(slots);
    // The table starts at 16 slots and then doubles, so its size stays a power of two and `mask`
    // can stand for a modulo.
    slots = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
    mask = slots.size() - 1;
    for (Slot& slot : old) {
        if (!slot.channel) continue;
        // Each slot keeps its hash, so rehashing needs no Hash call. The moved keys are distinct,
        // so Probe lands on a free slot.
        slots[Probe(slot.words.get(), slot.size, slot.hash)] = std::move(slot);
    }
}

Vek_Channel*& UniqueIndex::Enter(std::string_view key, Vek_Channel* channel) {
    // Grows before the table can pass half full; for example, 8 used of 16 gives 18 > 16. This
    // keeps a free slot for Probe to stop on, and it happens even when the key is already present.
    if ((used + 1) * 2 > slots.size()) Grow();
    const size_t n = WordsFor(key.size());
    // The `()` zero-fills the words, so the last word's bytes past the key stay zero, as Find
    // expects; a 19-byte key copies 8, 8, then 3 bytes.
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
    // The reference points into `slots`, so the next Enter's Grow can move it.
    return slot.channel;
}

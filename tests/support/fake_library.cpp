/*
 * Backs every fake library with one slot in a fixed table of kSlots entries; each slot index gets
 * its own GetType and InitDLL function, stamped out from templates, so a module registered from
 * slot i reads slot i's type record and factory. Registering a file name reuses the slot already
 * holding that name, otherwise the first free one, and clearing unregisters each used module and
 * empties its slot.
 */
#include "fake_library.h"

#include <array>
#include <cstdio>
#include <utility>

#include "win32/module.h"

namespace fakes {
namespace {

struct Slot {
    bool used = false;
    std::string fileName;
    ChannelType type;
    Factory make;
};

// A function-local static, so the table exists on first use, before any registration reads it.
std::array<Slot, kSlots>& slots() {
    static std::array<Slot, kSlots> all;
    return all;
}

template <int N>
ChannelType* GetTypeOf() {
    return &slots()[N].type;
}

template <int N>
Vek_Channel* InitDllOf() {
    // A slot without a factory, such as one emptied by ClearLibraries, makes InitDLL give nullptr.
    return slots()[N].make ? slots()[N].make() : nullptr;
}

template <int... N>
std::array<std::pair<void*, void*>, kSlots> MakeEntryPoints(std::integer_sequence<int, N...>) {
    // Expands to one pair per index 0 to kSlots-1, each cast to void* as the module table takes
    // them.
    return {std::pair<void*, void*>{reinterpret_cast<void*>(&GetTypeOf<N>), reinterpret_cast<void*>(&InitDllOf<N>)}...};
}

const std::array<std::pair<void*, void*>, kSlots>& entryPoints() {
    static const auto points = MakeEntryPoints(std::make_integer_sequence<int, kSlots>{});
    return points;
}

}  // namespace

bool RegisterLibrary(const std::string& fileName, const ChannelType& type, Factory make) {
    int free = -1, same = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots()[i].used && slots()[i].fileName == fileName) same = i;
        if (!slots()[i].used && free < 0) free = i;
    }
    // The matching slot is tried before the free one, so registering the same name twice replaces
    // it in place; when neither exists, every slot is taken and false is returned.
    for (int i : {same, free}) {
        if (i < 0) continue;
        Slot& slot = slots()[i];
        slot = Slot{true, fileName, type, std::move(make)};
        win32::RegisterModule(fileName, {{"GetType", entryPoints()[i].first}, {"InitDLL", entryPoints()[i].second}});
        return true;
    }
    return false;
}

std::string LibraryFileName(const GUID& type) { return win32::GuidToText(type) + win32::kLibrarySuffix; }

void ClearLibraries() {
    for (Slot& slot : slots()) {
        if (slot.used) win32::UnregisterModule(slot.fileName);
        slot = Slot{};
    }
}

ChannelType MakeType(const char* name, const GUID& type, const GUID& base) {
    ChannelType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.type = type;
    t.baseType = base == GUID_NULL ? type : base;
    return t;
}

}  // namespace fakes

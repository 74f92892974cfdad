// Channel libraries and channel creation: the search path, loading a library and calling its
// InitDLL under the creation lock, creation by type with automatic children, unique channels,
// and reading a library's type record.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/channel_list.h"
#include "morvane/engine_interface.h"
#include "morvane/vek_channel.h"
#include "search_path.h"
#include "win32/module.h"
#include "win32/paths.h"

using GetTypeFunction = ChannelType* (*)();
using InitDllFunction = Vek_Channel* (*)();

namespace {

// The one lock of the system: setting the two globals and calling InitDLL happen under it.
// The first engine initialises it, the last one deletes it.
int engineObjects = 0;
CRITICAL_SECTION creationLock;

// A library path as given when that file exists (so libraries in sub-folders load), otherwise
// its file name, which the search path resolves.
HMODULE LoadChannelLibrary(const char* path) {
    if (win32::FileExists(path)) return LoadLibraryA(path);
    return LoadLibraryA(win32::FileNameOf(path).c_str());
}

}  // namespace

void Engine::RetainCreationLock() {
    if (engineObjects++ == 0) InitializeCriticalSection(&creationLock);
}

void Engine::DropCreationLock() {
    if (--engineObjects == 0) DeleteCriticalSection(&creationLock);
}

void Engine::SetupSearchPath() {
    std::vector<std::string> held = search_path::Acquire(installDir);
    searchEntries.insert(searchEntries.end(), held.begin(), held.end());
}

DllInterface* Engine::GetDLLInstance(const char* path) {
    if (!path || std::strlen(path) < 2) return nullptr;
    HMODULE library = LoadChannelLibrary(path);
    if (!library) {
        if (owner) {
            owner->showErrorMessage("GetLastError:", static_cast<int>(GetLastError()));
            owner->showErrorMessage("Engine::GetDLLInstance: Error loading DLL file:", ReportPath(path));
        }
        return nullptr;
    }
    libraries.AddItem(library);
    if (!keptLibraries.count(library))
        keptLibraries[library] = {reinterpret_cast<void*>(GetProcAddress(library, "InitDLL")),
                                  reinterpret_cast<void*>(GetProcAddress(library, "GetType"))};
    return CreateFromModule(library);
}

const Engine::EntryPoints* Engine::KeptEntryPoints(HINSTANCE module) {
    auto it = keptLibraries.find(module);
    return it == keptLibraries.end() ? nullptr : &it->second;
}

Vek_Channel* Engine::CreateFromModule(HINSTANCE library) {
    const EntryPoints* kept = KeptEntryPoints(library);
    auto initDll = reinterpret_cast<InitDllFunction>(kept ? kept->initDll : GetProcAddress(library, "InitDLL"));
    if (!initDll) {
        if (owner) owner->showErrorMessage("Engine::GetDLLInstance: Couldn't find external function InitDLL() in dll:");
        return nullptr;
    }
    if (engineObjects == 0) return nullptr;
    EnterCriticalSection(&creationLock);
    globalDllInstance = library;
    globalEngine = owner;
    Vek_Channel* channel = initDll();
    LeaveCriticalSection(&creationLock);
    if (!channel) return nullptr;
    channel->dllInstance = library;
    channel->engine = owner;
    return channel;
}

Vek_Channel* Engine::CreateChannelFromDLL(const char* path, Vek_ChannelGroup* group, bool makeChildren) {
    auto* channel = static_cast<Vek_Channel*>(GetDLLInstance(path));
    if (channel && channelList) channelList->CheckChannelUpdate(channel);
    return FinishCreation(channel, group, makeChildren);
}

Vek_Channel* Engine::FinishCreation(Vek_Channel* channel, Vek_ChannelGroup* group, bool makeChildren) {
    if (!channel) return nullptr;
    if (group) group->AddChannel(channel);
    if (makeChildren) MakeAutomaticChildren(channel, group);
    channel->OneTimeInitialize();
    return channel;
}

void Engine::MakeAutomaticChildren(Vek_Channel* channel, Vek_ChannelGroup* group) {
    int count = channelInternal.GetChildCreationCount(channel);
    for (int k = 0; k < count; ++k) {
        ChildCreation* description = channelInternal.GetChildCreateType(channel, k);
        if (!description || !description->autoCreate) continue;
        GUID type = description->defaultChildType != GUID_NULL ? description->defaultChildType : description->expected.type;
        std::string label = description->label;
        int linkNumber = description->linkNumber;
        Vek_Channel* child = InitChannelFromType(type, group, true);
        if (!child) {
            if (owner) owner->showErrorMessage("Couldn't initialize child");
            continue;
        }
        if (!label.empty()) child->SetChannelName(label.c_str());
        if (channel->SetChild(child, -1, linkNumber) < 0) {
            // Made only for this link: it must not stay behind unowned or unlinked.
            if (owner) owner->showErrorMessage("Couldn't link child", label.c_str());
            if (group && group->GetIfChannelInGroup(child))
                group->RemoveChannel(child);
            else
                delete child;
        }
    }
}

Vek_Channel* Engine::InitChannelFromType(GUID type, Vek_ChannelGroup* group, bool makeChildren) {
    if (!channelList) return nullptr;
    ChannelListItem* item = channelList->GetItem(type);
    if (!item || !item->onDisk) return nullptr;
    const char* path = item->path.GetString();
    if (!item->typeLoaded) {
        ChannelType fresh = GetDLLType(path);
        if (fresh.type == GUID_NULL) {
            item->onDisk = false;
            return nullptr;
        }
        item->type = fresh;
        item->typeLoaded = true;
    }
    if (creationDepth >= kMaxCreationDepth) {
        if (owner) owner->showErrorMessage("Engine::InitChannelFromType: channels nest too deep, creation refused");
        return nullptr;
    }
    ++creationDepth;
    Vek_Channel* channel;
    if (!item->module) {
        channel = CreateChannelFromDLL(path, group, makeChildren);
        if (channel) item->module = channel->dllInstance;
    } else {
        channel = FinishCreation(CreateFromModule(item->module), group, makeChildren);
    }
    --creationDepth;
    return channel;
}

namespace {
// The longest name a unique channel is asked for by: longer names keep their last characters.
constexpr size_t kMaxUniqueName = 59;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The index key: the type's 16 bytes, then the name in lower case.
void AppendLower(std::string* key, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) key->push_back(AsciiLower(text[i]));
}
}  // namespace

void Engine::EnterUniqueChannel(Vek_Channel* channel, bool late) {
    // An entry answers for the first channel in table order; one entered late replaces an entry
    // only when it stands earlier in the table.
    auto enter = [&](const std::string& key) {
        Vek_Channel*& entered = uniqueIndex.Enter(key, channel);
        if (late && entered->GetChannelIDIndexNr() > channel->GetChannelIDIndexNr()) entered = channel;
    };
    GUID type = channel->GetChannelType().type;
    std::string key(reinterpret_cast<const char*>(&type), sizeof type);
    enter(key);
    const char* name = channel->GetChannelName();
    if (!name || !*name) return;
    AppendLower(&key, name, std::strlen(name));
    enter(key);
}

void Engine::RebuildUniqueIndex() {
    uniqueIndex.Clear();
    for (int i = 0; i < uniqueGroup->GetChannelCount(); ++i)
        if (Vek_Channel* channel = uniqueGroup->GetChannel(i)) EnterUniqueChannel(channel, false);
    uniqueIndexStamp = uniqueGroupChanges;
    uniqueIndexValid = true;
}

namespace {
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// Eight bytes in lower case at once: only the bytes 'A' to 'Z' change.
uint64_t LowerWord(uint64_t word) {
    const uint64_t low = word & ~(0x80 * kEveryByte);
    const uint64_t fromA = low + (0x80 - 'A') * kEveryByte;     // top bit set from 'A' on
    const uint64_t beyondZ = low + (0x80 - 'Z' - 1) * kEveryByte;  // top bit set beyond 'Z'
    const uint64_t upper = fromA & ~beyondZ & ~word & (0x80 * kEveryByte);
    return word | (upper >> 2);
}

template <size_t N>
uint64_t Load(const char* at) {
    uint64_t value = 0;
    std::memcpy(&value, at, N);
    return value;
}

// The last `length % 8` bytes of the text (1 to 7 of them) in the low bytes of a word, read
// without going past the text's end.
uint64_t TailWord(const char* text, size_t length) {
    const size_t rest = length % 8;
    if (length >= 8) return Load<8>(text + length - 8) >> (8 * (8 - rest));
    if (rest >= 4) return Load<4>(text) | Load<4>(text + rest - 4) << (8 * (rest - 4));
    return Load<1>(text) | Load<1>(text + rest / 2) << (8 * (rest / 2)) | Load<1>(text + rest - 1) << (8 * (rest - 1));
}
}  // namespace

Vek_Channel* Engine::GetUniqueChannel(GUID type, const char* name) {
    const char* text = name ? name : "";
    size_t length = std::strlen(text);
    if (length > kMaxUniqueName) {
        text += length - kMaxUniqueName;
        length = kMaxUniqueName;
    }
    if (type == GUID_NULL) {
        if (owner) owner->showErrorMessage("GUID of channel not found!\nCould not add unique channel!");
        return nullptr;
    }
    if (!uniqueGroup) return nullptr;
    // The index key in whole words (see UniqueIndex), each written once.
    static_assert(std::endian::native == std::endian::little, "the key's last word is taken apart by shifts");
    static_assert(sizeof(GUID) == 16);
    uint64_t indexKey[UniqueIndex::WordsFor(sizeof(GUID) + kMaxUniqueName)];
    // The type's two words pass through registers: copied as one 16-byte block, they were read
    // back in one piece from the two halves the call had just stored, which the processor cannot
    // forward from its store buffer (it waits until both are written).
    uint64_t typeLow, typeHigh;
    std::memcpy(&typeLow, &type, 8);
    std::memcpy(&typeHigh, reinterpret_cast<const char*>(&type) + 8, 8);
    asm("" : "+r"(typeLow), "+r"(typeHigh));
    indexKey[0] = typeLow;
    indexKey[1] = typeHigh;
    const size_t whole = length / 8;
    for (size_t i = 0; i < whole; ++i) indexKey[2 + i] = LowerWord(Load<8>(text + 8 * i));
    if (length % 8) indexKey[2 + whole] = LowerWord(TailWord(text, length));
    // The index is rebuilt when the unique group changed.
    if (!uniqueIndexValid || uniqueIndexStamp != uniqueGroupChanges) RebuildUniqueIndex();
    if (Vek_Channel* found = uniqueIndex.Find(indexKey, sizeof type + length)) return found;
    const char* lowerName = reinterpret_cast<const char*>(indexKey) + sizeof type;
    std::string wanted(text, length), lowerWanted(lowerName, length);
    // A unique channel whose construction asks for itself would be made again and again.
    std::string key = win32::GuidToText(type) + "/" + lowerWanted;
    if (!uniqueTypesInCreation.insert(key).second) {
        if (owner) owner->showErrorMessage("Engine::GetUniqueChannel: unique channel asked for while it is made");
        return nullptr;
    }
    Vek_Channel* channel = InitChannelFromType(type, nullptr, false);
    uniqueTypesInCreation.erase(key);
    if (!channel) return nullptr;
    if (!wanted.empty()) channel->SetChannelName(wanted.c_str());
    const uint32_t before = uniqueGroupChanges;
    uniqueGroup->AddChannel(channel);
    if (uniqueIndexValid && uniqueIndexStamp == before && uniqueGroupChanges == before + 1) {
        // Only this channel came in: enter it rather than rebuild.
        EnterUniqueChannel(channel, true);
        uniqueIndexStamp = uniqueGroupChanges;
    }
    return channel;
}

int Engine::GetUniqueChannelCount() { return uniqueGroup ? uniqueGroup->GetChannelCount() : 0; }

ChannelType Engine::GetDLLType(const char* path) {
    ChannelType type;
    HMODULE library = path ? LoadChannelLibrary(path) : nullptr;
    if (!library) {
        if (owner) {
            owner->showErrorMessage("Couldn't find DLL");
            owner->showErrorMessage(ReportPath(path));
            owner->showErrorMessage(win32::LastModuleError().c_str());
        }
        return type;
    }
    type = GetDLLType(library);
    FreeLibrary(library);
    if (type.interfaceVersion != KRO_INTERFACE_VERSION) {
        type.type = GUID_NULL;
        if (owner) owner->showErrorMessage("Channel not compatible with current version: ", type.name);
    }
    return type;
}

ChannelType Engine::GetDLLType(HINSTANCE library) {
    if (!library) return ChannelType();
    // Libraries the engine keeps answer from their looked-up entry point; others are asked afresh
    // (a freed module's handle may come back for another library).
    const EntryPoints* kept = KeptEntryPoints(library);
    return ReadType(kept ? kept->getType : GetProcAddress(library, "GetType"));
}

ChannelType Engine::ReadType(void* entry) {
    ChannelType type;
    auto getType = reinterpret_cast<GetTypeFunction>(entry);
    const ChannelType* record = getType ? getType() : nullptr;
    if (record) {
        std::memcpy(&type, record, sizeof type);
        type.name[sizeof type.name - 1] = '\0';
    }
    return type;
}

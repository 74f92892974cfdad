// The channel-type registry and its cache file "channel.lst".
#include "morvane/channel_list.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "morvane/engine_interface.h"
#include "morvane/outside/directory_channel.h"
#include "morvane/outside/file_saver_channel.h"
#include "morvane/outside/intakor_channel.h"
#include "morvane/outside/types.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "win32/compare_no_case.h"
#include "win32/module.h"
#include "win32/paths.h"

namespace {

// "CHDI" holds the install folder in a block of this size, with its NUL. A longer folder leaves
// the block empty and follows whole in "CHDL" (its text and NUL), which files of folders that fit
// do not have: those read as they always did.
constexpr size_t kInstallDirBlock = 260;
// Sub-folders of the channels folder are scanned this deep at most.
constexpr int kMaxScanDepth = 16;

// Joins the install folder, "\channels\", the helper's name and the platform's library suffix, so
// every helper library is looked for in the channels folder of the install folder.
std::string HelperLibrary(EngineInterface* engine, const char* name) {
    return std::string(engine->GetInstallDir()) + "\\channels\\" + name + win32::kLibrarySuffix;
}

// A cached path is taken as it stands when absolute, else relative to the install folder.
bool PathOnDisk(const std::string& installDir, const char* path) {
    // The path is turned into native form first, so an absolute path is one whose native form
    // starts with '/'; an empty native path counts as not on disk, and any other path is taken
    // relative to the install folder.
    std::string native = win32::NativePath(path);
    if (native.empty()) return false;
    if (native[0] != '/') native = win32::NativePath(installDir) + "/" + native;
    return win32::FileExists(native.c_str());
}

// The text of the block ahead, whole; false (the block stepped over) when it holds more than a
// path can have.
bool ReadWholePath(VekIntakor& loader, std::string* text) {
    constexpr size_t kMost = Vek_String::kMaxLength;
    // The limit counts the NUL, so a block of exactly kMost + 1 bytes is still read; a larger one
    // is stepped over whole so the reader stays at the next tag.
    if (loader.GetSizeDataBlock(false) > kMost + 1) {
        loader.SkipBlock();
        return false;
    }
    *text = loader.ReadString(kMost + 1);
    return true;
}

}  // namespace

ChannelList::ChannelList(EngineInterface* engineInterface) : engine(engineInterface) {}

// The registry writes itself back to "channel.lst" before its items are freed, so libraries found
// or moved during this run are in the cache for the next start-up.
ChannelList::~ChannelList() {
    SortChannelList();
    SaveChannelList();
    Release();
}

void ChannelList::Release() {
    // Items sit at their cached index, so the list can have empty slots; deleting those null items
    // does nothing.
    for (int i = 0; i < items.GetItemCount(); ++i) delete static_cast<ChannelListItem*>(items.GetItem(i));
    items.ReleaseItems();
}

void ChannelList::SortChannelList() {}

void ChannelList::SetChannelDir(char* folder) { channelDir.SetString(folder); }

// Order matters: the cache is read first so the scan can skip libraries whose registrations are
// still on disk, and the scan then adds new libraries and moves registrations of vanished ones. A
// failed cache load leaves the list empty, and then every library is asked for its type.
bool ChannelList::CreateChannelList() {
    Release();
    LoadChannelList();
    SortChannelList();
    std::string folder = std::string(engine ? engine->GetInstallDir() : "") + "\\channels";
    channelDir.SetString(folder.c_str());
    AddDirectory(folder.data(), -1);
    SortChannelList();
    return true;
}

bool ChannelList::LoadChannelList() {
    if (!engine || !engine->ext) return false;
    std::string installDir = engine->GetInstallDir();
    auto* channel = static_cast<Kro_IntakorChannel*>(
        static_cast<Vek_Channel*>(engine->ext->GetDLLInstance(HelperLibrary(engine, KRO_FILELOADER_LIBRARY).c_str())));
    if (!channel) return false;
    VekIntakor loader(engine, channel);
    // A missing or unreadable cache returns false with the list left empty, as CreateChannelList
    // released it before.
    if (!loader.LoadFile((installDir + "\\channel.lst").c_str())) return false;

    int32_t n = 0;
    loader.ReadTagInt("CLCC", &n);
    // A count of zero or less is an empty cache and still a successful load.
    if (n <= 0) return true;
    for (int32_t i = 0; i < n; ++i) {
        bool hasIndex = false, hasType = false, hasPath = false;
        auto* item = new ChannelListItem;
        // The type is cleared so an entry whose "CHTY" block is missing or short carries no
        // leftover bytes.
        std::memset(static_cast<void*>(&item->type), 0, sizeof item->type);
        int32_t index = 0;
        hasIndex = loader.ReadTagInt("CHIX", &index);
        item->index = index;
        if (loader.NextTag("CHTY")) {
            hasType = true;
            uint8_t packed[records::kChannelTypeSize];
            if (loader.ReadExact(packed, sizeof packed)) item->type = records::UnpackChannelType(packed);
        }
        if (loader.NextTag("CHFN")) {
            hasPath = true;
            std::string path;
            // One path too long for a library discards the whole cache, not only this entry.
            if (!ReadWholePath(loader, &path)) {  // no library's path: the cache is not this system's
                delete item;
                Release();
                return false;
            }
            if (!path.empty()) {
                item->path.SetString(path.c_str());
                // onDisk tells whether the library exists now; entries whose file is gone are kept
                // so AddDirectory can move them to where the library was found.
                item->onDisk = PathOnDisk(installDir, path.c_str());
            }
        }
        // An entry with none of its three tags ends the loop, even when "CLCC" asked for more
        // entries.
        if (!hasIndex && !hasType && !hasPath) {  // nothing left that belongs to an entry
            delete item;
            break;
        }
        // An index outside 0..kMaxCacheIndex, or one already taken, drops the entry: the first
        // entry read for an index wins.
        if (item->index < 0 || item->index > kMaxCacheIndex || items.GetItem(item->index)) {
            delete item;
            continue;
        }
        items.SetItem(item, item->index);
        // When the list cannot grow, SetItem does not store the item, so it is freed here.
        if (items.GetItem(item->index) != item) delete item;
    }
    // A cache written for another install folder is rejected whole; the folders are compared
    // without regard to case.
    if (loader.NextTag("CHDI")) {
        char block[kInstallDirBlock] = {};
        loader.ReadBlock(block, sizeof block);
        // A block without its NUL names no folder that can be known.
        std::string folder(block, strnlen(block, sizeof block));
        // Example: a 260-byte block with no NUL gives a folder of 260 characters, so known is
        // false unless a "CHDL" tag follows and is read whole.
        bool known = folder.size() < sizeof block;
        if (loader.NextTag("CHDL")) known = ReadWholePath(loader, &folder);
        if (!known || !win32::EqualNoCase(folder.c_str(), installDir.c_str())) {
            Release();
            return false;
        }
    }
    // A cache cut short is no cache: what it lists may be half a path or half a type.
    if (loader.GetIfReadError()) {
        Release();
        return false;
    }
    return true;
}

bool ChannelList::SaveChannelList() {
    // Nothing is written without an engine or with an empty install folder.
    if (!engine || !*engine->GetInstallDir()) return false;
    auto* channel = static_cast<FileSaverChannel*>(engine->InitChannelFromType(KRO_FILESAVER_GUID, nullptr, false));
    if (!channel) return false;
    VekFileSaver saver(engine, channel);
    const std::string path = std::string(engine->GetInstallDir()) + "\\channel.lst";
    // The next start-up scans every library again; the report says why it has to.
    auto failed = [&] {
        engine->showErrorMessage("Couldn't write the channel-type cache:", ReportPath(path.c_str(), saver.GetWriteFailure()));
        return false;
    };
    if (!saver.OpenSaveFile(path.c_str(), false)) return failed();
    int count = 0;
    // Only filled slots are counted and written, and each keeps its slot number in "CHIX" so a
    // load puts it back at the same index.
    for (int i = 0; i < items.GetItemCount(); ++i)
        if (items.GetItem(i)) ++count;
    saver.SaveTagInt("CLCC", count);
    for (int i = 0; i < items.GetItemCount(); ++i) {
        auto* item = static_cast<ChannelListItem*>(items.GetItem(i));
        if (!item) continue;
        saver.SaveTagInt("CHIX", item->index);
        uint8_t packed[records::kChannelTypeSize];
        records::PackChannelType(item->type, packed);
        saver.SaveTagBlock("CHTY", packed, sizeof packed);
        // An item without a path gets a 20-byte "CHFN" block holding "Save Error" padded with
        // NULs; a later load takes that text as the item's path.
        if (item->path.GetString()) {
            saver.SaveTagString("CHFN", item->path.GetString());
        } else {
            char saveError[20] = "Save Error";
            saver.SaveTagBlock("CHFN", saveError, sizeof saveError);
        }
    }
    const char* installDir = engine->GetInstallDir();
    char folder[kInstallDirBlock] = {};
    // Example: a folder of 259 characters fits in the block with its NUL; one of 300 characters
    // does not, so "CHDI" is written as 260 zero bytes and "CHDL" carries the whole folder.
    const bool fits = std::strlen(installDir) < sizeof folder;
    if (fits) std::memcpy(folder, installDir, std::strlen(installDir));
    saver.SaveTagBlock("CHDI", folder, sizeof folder);
    if (!fits) saver.SaveTagString("CHDL", installDir);
    saver.CloseSaveFile();
    return saver.GetIfWriteFailed() ? failed() : true;
}

void ChannelList::AddDirectory(char* folder, int depth) {
    // scanDepth counts the nested calls on this thread; once 16 folder levels have been entered,
    // deeper folders are not scanned.
    static thread_local int scanDepth = 0;
    if (!folder || !engine || !engine->ext || scanDepth >= kMaxScanDepth) return;
    auto* reader = static_cast<DirectoryChannel*>(
        static_cast<Vek_Channel*>(engine->ext->GetDLLInstance(HelperLibrary(engine, KRO_DIRECTORY_LIBRARY).c_str())));
    if (!reader) return;
    std::string base = folder;
    reader->SetFileFilter("DLL");
    reader->SetSearchPath((base + "\\*.*").c_str());
    // The paths of the registrations on disk, in lower case: a file found there is known.
    std::unordered_set<std::string> known;
    for (int k = 0; k < items.GetItemCount(); ++k) {
        auto* item = static_cast<ChannelListItem*>(items.GetItem(k));
        if (item && item->onDisk && item->path.GetString()) known.insert(win32::Lower(item->path.GetString()));
    }
    for (int i = 0; i < reader->GetFileCount(); ++i) {
        const char* name = reader->GetFileName(i);
        if (!name) continue;
        std::string path = base + "\\" + name;
        if (known.count(win32::Lower(path))) continue;
        ChannelType type = engine->ext->GetDLLType(path.c_str());
        // Files whose type cannot be read are skipped.
        if (type.type == GUID_NULL) continue;
        auto* item = new ChannelListItem;
        item->type = type;
        item->path.SetString(path.c_str());
        item->onDisk = true;
        item->typeLoaded = true;
        // AddItem refuses a type that is registered already; the item stays ours and is handled
        // below.
        if (AddItem(item)) {
            known.insert(win32::Lower(path));
            continue;
        }
        // The type is registered already. When the registered file has vanished, the library
        // was moved: the registration follows it.
        ChannelListItem* registered = GetItem(type.type);
        // When the registered file still exists, the newly found file of the same type is dropped
        // and the registration keeps its path.
        if (registered && !registered->onDisk) {
            registered->type = type;
            registered->path.SetString(path.c_str());
            registered->onDisk = true;
            registered->typeLoaded = true;
            known.insert(win32::Lower(path));
        }
        delete item;
    }
    for (int i = 0; i < reader->GetFolderCount(); ++i) {
        const char* name = reader->GetFolderName(i);
        if (!name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        std::string sub = base + "\\" + name;
        ++scanDepth;
        // Each sub-folder is scanned by the same rules, with scanDepth one higher for the length
        // of the call.
        AddDirectory(sub.data(), depth);
        --scanDepth;
    }
    delete reader;
}

bool ChannelList::AddItem(ChannelListItem* item) {
    // Types are unique in the registry: an item of a type already present is refused and stays the
    // caller's. On success the item learns the slot it was stored at.
    if (!item || GetItem(item->type.type)) return false;
    int index = items.AddItemOrNULL(item);
    if (index < 0) return false;
    item->index = index;
    return true;
}

// Registers the file's type, or when the type is known already, updates that item in place with
// the new path and type; returns null when the type cannot be read or the item cannot be stored.
ChannelListItem* ChannelList::AddItemFromFile(char* path) {
    if (!engine || !engine->ext) return nullptr;
    ChannelType type = engine->ext->GetDLLType(path);
    if (type.type == GUID_NULL) {
        engine->showErrorMessage("ChannelList::AddItemFromFile: Could not get the channeltype from the downloaded channel");
        return nullptr;
    }
    ChannelListItem* item = GetItem(type.type);
    bool fresh = !item;
    if (fresh) item = new ChannelListItem;
    item->path.SetString(path);
    item->type = type;
    item->onDisk = true;
    item->typeLoaded = true;
    // Only a newly made item is freed on failure; an item that was already registered stays in the
    // list.
    if (fresh && !AddItem(item)) {
        delete item;
        return nullptr;
    }
    return item;
}

// Linear search over all slots; the first item of the type is returned.
ChannelListItem* ChannelList::GetItem(GUID type) {
    for (int i = 0; i < items.GetItemCount(); ++i) {
        auto* item = static_cast<ChannelListItem*>(items.GetItem(i));
        if (item && item->type.type == type) return item;
    }
    return nullptr;
}

ChannelListItem* ChannelList::GetItem(int index) { return static_cast<ChannelListItem*>(items.GetItem(index)); }

int ChannelList::GetItemCount() { return items.GetItemCount(); }

bool ChannelList::GetOnDisk(GUID type) {
    ChannelListItem* item = GetItem(type);
    return item && item->onDisk;
}

ChannelType ChannelList::GetChannelType(GUID type) {
    if (ChannelListItem* item = GetItem(type)) return item->type;
    // An unknown type gives a default-constructed ChannelType.
    return ChannelType();
}

// Returns the digit times 16 to the power given, with the power capped at 15. Example: 'B' with
// power 2 gives 11 * 256 = 2816. Only '1' to '9' and 'A' to 'F' give a digit; any other character
// gives 0.
unsigned long ChannelList::Char2Hex(char c, int power) {
    unsigned long digit = 0;
    if (c >= '1' && c <= '9') digit = static_cast<unsigned long>(c - '0');
    if (c >= 'A' && c <= 'F') digit = static_cast<unsigned long>(c - 'A' + 10);
    for (int i = 0; i < power && i < 15; ++i) digit *= 16;
    return digit;
}

// Only entries matching both the channel's type and base type are checked, and only those whose
// version, interface version or channel version differ from the live channel's are refreshed from
// its module.
void ChannelList::CheckChannelUpdate(Vek_Channel* channel) {
    if (!channel || !engine || !engine->ext) return;
    ChannelType own = channel->GetChannelType();
    if (own.type == GUID_NULL) return;
    for (int i = 0; i < items.GetItemCount(); ++i) {
        auto* item = static_cast<ChannelListItem*>(items.GetItem(i));
        if (!item || item->type.type != own.type || item->type.baseType != own.baseType) continue;
        if (item->type.version == own.version && item->type.interfaceVersion == own.interfaceVersion &&
            item->type.channelVersion == own.channelVersion)
            continue;
        // A module that cannot tell its type leaves the entry as it is: a blank type could never
        // be found again.
        ChannelType fresh = engine->ext->GetDLLType(channel->dllInstance);
        if (fresh.type != GUID_NULL) item->type = fresh;
    }
}

// versions must hold at least three values, in the order version, interface version, channel
// version; an unknown type or null array changes nothing.
void ChannelList::SetVersionInfo(GUID type, int* const versions) {
    ChannelListItem* item = GetItem(type);
    if (!item || !versions) return;
    item->type.version = versions[0];
    item->type.interfaceVersion = versions[1];
    item->type.channelVersion = versions[2];
}

/*
 * Builds the engine a writer runs on and writes the project file's tagged records.
 * WriteProjectFile opens a saver on the engine and writes the header, start file, interface ID and
 * entry count. It then writes one entry per type through WriteLibraryEntry, which looks the type
 * up in the engine's channel list and checksums that library's file. AddType and AddGroupTypes
 * gather the type list beforehand, keeping each GUID once.
 */
#include "writer/project_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "morvane/channel_list.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "win32/paths.h"
#include "win32/registry.h"

namespace writer {

namespace {

// Reads the file's bytes whole; a file that cannot be opened gives an empty vector, which
// WriteLibraryEntry takes as failure.
std::vector<char> ReadWhole(const std::string& path) {
    std::ifstream in(win32::NativePath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One "ONDB" entry: the library's type, its versions and the checksum of its file.
bool WriteLibraryEntry(VekFileSaver& project, ChannelList* list, const GUID& type) {
    ChannelListItem* item = list->GetItem(type);
    // A type with no list item, not on disk or without a path writes no entry, and
    // WriteProjectFile then returns false.
    if (!item || !item->onDisk || !item->path.GetString()) return false;
    std::vector<char> bytes = ReadWhole(item->path.GetString());
    if (bytes.empty()) return false;
    int32_t versions[3] = {item->type.version, item->type.interfaceVersion, item->type.channelVersion};
    int32_t crc = static_cast<int32_t>(tagged::Crc32(bytes.data(), bytes.size()));
    project.SaveTag("ONDB");
    project.SaveBlockSize(sizeof type);
    project.SaveDataToFile(&type, sizeof type);
    project.SaveBlockSize(sizeof versions);
    project.SaveDataToFile(versions, sizeof versions);
    project.SaveBlockSize(sizeof crc);
    project.SaveDataToFile(&crc, sizeof crc);
    return true;
}

}  // namespace

WriterEngine::WriterEngine(const std::string& installDir, const char* registryKey, const char* className) {
    // Switched on before the engine is created, so the registry the engine uses under its key
    // stays in memory.
    win32::UseInMemoryRegistry(true);
    control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetOstrelRegKey(registryKey);
    std::string name = className;
    // engine stays null when InitEngine fails, which Interface reports and WriteProjectFile
    // rejects.
    if (control->InitEngine(nullptr, name.data(), nullptr)) engine = control->GetEngineInterface();
}

WriterEngine::~WriterEngine() { delete control; }

void AddType(const GUID& type, std::vector<GUID>& types) {
    // A linear search that keeps the order of first addition: adding A, B, A gives {A, B}.
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
}

void AddGroupTypes(Vek_ChannelGroup* group, std::vector<GUID>& types) {
    if (!group) return;
    for (int i = 0; i < group->GetChannelCount(); ++i)
        if (Vek_Channel* channel = group->GetChannel(i)) AddType(channel->GetChannelType().type, types);
}

bool WriteProjectFile(EngineInterface* engine, const std::string& path, const char* startFile,
                      const std::vector<GUID>& types) {
    if (!engine || !engine->ext || !startFile) return false;
    // The saver's channel must go before the engine frees its library.
    VekFileSaver project(engine);
    if (!project.OpenSaveFile(path.c_str(), false)) return false;
    bool written = true;
    int32_t one = 1, interfaceId = engine->ext->GetInterfaceID();
    project.SaveTagInt("OSPT", one);
    project.SaveTagString("OSGR", startFile);
    project.SaveTagInt("OMVV", interfaceId);
    project.SaveTagInt("ODDC", static_cast<int32_t>(types.size()));
    // The call sits before && so every entry is still tried after one fails; written keeps any
    // failure.
    for (const GUID& type : types) written = WriteLibraryEntry(project, engine->ext->GetChannelList(), type) && written;
    project.SaveTagInt("ODGC", 0);
    project.CloseSaveFile();
    // False when any type lacked a library on disk or the saver reported a failed write.
    return written && !project.GetIfWriteFailed();
}

}  // namespace writer

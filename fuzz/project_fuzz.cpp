// The project file: the bytes are written as a project file beside a start group and read with
// InitializeOSRFile; a project that loads then has its start group loaded. Library copies a
// project carries may be written into the install folder: after each input the install folder
// is put back as it was, so that every input meets the same installation.
#include "fuzz_support.h"

#include <map>

namespace {
host::Engine* engine = nullptr;
std::string folder, install, backup;
std::map<std::string, std::uintmax_t> original;  // install files and their sizes

std::map<std::string, std::uintmax_t> InstallFiles() {
    std::map<std::string, std::uintmax_t> files;
    for (const char* sub : {"/channels", "/3rd"})
        for (const auto& entry : std::filesystem::directory_iterator(install + sub))
            if (entry.is_regular_file()) files[entry.path().string()] = entry.file_size();
    return files;
}

// The backup folder holds a second name of every original file; a replaced file gets its
// original back by a rename of a fresh link, so the library loaded from it stays the same file.
std::string BackupName(const std::string& path) {
    return backup + "/" + std::filesystem::path(path).parent_path().filename().string() + "_" +
           std::filesystem::path(path).filename().string();
}

// Gives the file `from` the second name `to` through a rename, which replaces a file at `to` in
// one step (another process of this target may be reading it).
void PlaceLink(const std::string& from, const std::string& to) {
    std::error_code error;
    if (std::filesystem::equivalent(from, to, error)) return;
    std::string link = to + ".link-" + std::to_string(getpid());
    std::filesystem::remove(link, error);
    std::filesystem::create_hard_link(from, link);
    std::filesystem::rename(link, to);
}

void RestoreInstall() {
    auto now = InstallFiles();
    if (now == original) return;
    for (const auto& [path, bytes] : now)
        if (!original.count(path)) std::filesystem::remove(path);
    for (const auto& [path, bytes] : original) PlaceLink(BackupName(path), path);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz::WorkFolder("project");
    install = fuzz::MakeInstall(folder);
    engine = new host::Engine(install);
    original = InstallFiles();
    backup = folder + "/backup";
    std::filesystem::create_directories(backup);
    for (const auto& [path, bytes] : original) PlaceLink(path, BackupName(path));
    // The start group the seed projects name.
    if (engine->Ready())
        if (Vek_ChannelGroup* g = engine->engine->CreateNewGroup("Start", false, 0)) {
            g->SaveChannelGroup((folder + "/start.grp").c_str());
            engine->ext->ReleaseGroups();
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!engine->Ready() || size > (1u << 20)) return 0;
    const std::string path = folder + "/project.osr";
    if (!fuzz::WriteFile(path, data, size)) return 0;
    if (engine->ext->InitializeOSRFile(path.c_str()) == KRO_PROJECT_LOADED) {
        if (Vek_ChannelGroup* start = engine->ext->GetOSRStartGroup()) {
            engine->ext->SetStartGroup(start->GetGroupIndex());
            engine->control->EngineLoop();
        }
    }
    engine->ext->ReleaseGroups();
    engine->ext->SetIfKeepRunningApplication(false);
    RestoreInstall();
    return 0;
}

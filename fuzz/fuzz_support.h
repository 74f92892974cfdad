#pragma once
// What the fuzz targets share: a fixed working folder per target (so that seed files naming paths
// stay valid), an install folder there with copies of the build's channel libraries that two
// processes of one target can share, and the engine host. Every report and message box is dropped.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_host.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "win32/guid.h"

namespace fuzz {

// The folder a target works in: $MORVANE_FUZZ_HOME/<target> (default /tmp/morvane-fuzz/<target>).
// It is not emptied: several processes of one target (libFuzzer's -fork or -jobs) share it, and
// one that starts must not take files from under another.
inline std::string WorkFolder(const char* target) {
    const char* home = std::getenv("MORVANE_FUZZ_HOME");
    std::filesystem::path folder = std::filesystem::path(home && *home ? home : "/tmp/morvane-fuzz") / target;
    std::filesystem::create_directories(folder);
    return folder.string();
}

inline bool SameFileContents(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::file_size(a, error) != std::filesystem::file_size(b, error) || error) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> x(1 << 16), y(1 << 16);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() || std::memcmp(x.data(), y.data(), static_cast<size_t>(first.gcount())))
            return false;
    }
    return !first.bad() && !second.bad() && first.eof() && second.eof();
}

// Puts a copy of `from` at `to` without ever writing into a file at `to`: another process may have
// the library there loaded. A file that is already the same is left; any other is replaced by a
// rename of a complete copy made under a name of this process's own.
inline void PlaceCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (SameFileContents(from, to)) return;
    std::filesystem::path temporary = to;
    temporary += ".copy-" + std::to_string(getpid());
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(temporary, to);
}

// <folder>/install with channels/ holding copies of the build's channel libraries (and no other),
// and the build's engine and platform libraries linked in beside it.
inline std::string MakeInstall(const std::string& folder) {
    namespace fs = std::filesystem;
    std::string install = folder + "/install";
    fs::create_directories(install + "/channels");
    fs::create_directories(install + "/3rd");
    const fs::path built = fs::path(MORVANE_FUZZ_INSTALL_DIR) / "channels";
    for (const auto& entry : fs::directory_iterator(built))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            PlaceCopy(entry.path(), install + "/channels/" + entry.path().filename().string());
    // Libraries an earlier run left (a project may carry its own) go; a process that has one
    // loaded keeps it until it ends.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(install + "/channels"))
        if (entry.path().extension() == ".so" && !fs::exists(built / entry.path().filename(), error))
            fs::remove(entry.path(), error);
    // The engine and platform libraries beside channels/, where the channel libraries look for them.
    for (const auto& entry : fs::directory_iterator(MORVANE_FUZZ_INSTALL_DIR))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), install + "/" + entry.path().filename().string(), error);
    return install;
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// The type GUIDs the engine's registry holds, ordered by their text (the order the seed files'
// type-selecting first byte refers to).
inline std::vector<GUID> InstalledTypes(EngineInterfaceExt* ext) {
    std::vector<std::string> texts;
    ChannelList* list = ext->GetChannelList();
    for (int i = 0; list && i < list->GetItemCount(); ++i)
        if (ChannelListItem* item = list->GetItem(i)) texts.push_back(win32::GuidToText(item->type.type));
    std::sort(texts.begin(), texts.end());
    std::vector<GUID> types;
    for (const std::string& text : texts) types.push_back(win32::MakeGuid(text.c_str()));
    return types;
}

}  // namespace fuzz

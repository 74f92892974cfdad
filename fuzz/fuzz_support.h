#pragma once
// What the fuzz targets share: a fixed working folder per target (so that seed files naming paths
// stay valid), an install folder there with copies of the build's channel libraries, and the
// engine host. Every report and message box is dropped.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_host.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "win32/guid.h"

namespace fuzz {

// The folder a target works in: $MORVANE_FUZZ_HOME/<target> (default /tmp/morvane-fuzz/<target>),
// emptied first.
inline std::string WorkFolder(const char* target) {
    const char* home = std::getenv("MORVANE_FUZZ_HOME");
    std::filesystem::path folder = std::filesystem::path(home && *home ? home : "/tmp/morvane-fuzz") / target;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// <folder>/install with channels/ holding copies of the build's channel libraries, and the build's
// engine and platform libraries linked in beside it.
inline std::string MakeInstall(const std::string& folder) {
    std::string install = folder + "/install";
    std::filesystem::create_directories(install + "/channels");
    std::filesystem::create_directories(install + "/3rd");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MORVANE_FUZZ_INSTALL_DIR) + "/channels"))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            std::filesystem::copy_file(entry.path(), install + "/channels/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    // The engine and platform libraries beside channels/, where the channel libraries look for them.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_FUZZ_INSTALL_DIR))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            std::filesystem::create_symlink(entry.path(), install + "/" + entry.path().filename().string(), error);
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

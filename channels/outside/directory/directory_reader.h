#pragma once
// DirectoryReader: the directory-reader channel ("Directory" in the channels folder). After
// SetSearchPath("<folder>\*.*") it lists the files of that folder that carry the filtered
// extension and the folder's sub-folders, each sorted by name (byte order), names without folder.
//
// Contract beyond the interface:
// - SetFileFilter("DLL") (any case) selects the platform's library suffix; any other extension
//   (with or without a leading "*." or ".") is compared without regard to case; an empty or null
//   filter keeps every file. The filter applies to the listing of the last search at once.
// - SetSearchPath accepts "\" and "/". The last part selects the names when it holds a wildcard
//   ("*.*" and "*" select all, others match as a shell pattern without regard to case); a pattern
//   without wildcard names the folder itself. A folder that cannot be read lists nothing.
// - Files are regular files (a link to one counts). Sub-folders are real folders only: links to
//   folders are left out, so a scan that descends into sub-folders can never loop. "." and ".."
//   are never listed.
// - GetSearchFolder: the folder part of the last pattern, as given (without trailing separator).
// - GetFileName / GetFolderName: null for an index out of range.
#include <string>
#include <vector>

#include "morvane/outside/directory_channel.h"

// This library's own type GUID: the registry's scan meets it in the channels folder like any
// channel library.
inline constexpr const char* kDirectoryReaderTypeText = "480D8399-EECA-49BE-99C3-A108868E5319";

class DirectoryReader : public DirectoryChannel {
public:
    DirectoryReader();

    int GetFileCount() override;
    int GetFolderCount() override;
    void SetSearchPath(const char* pattern) override;
    void SetFileFilter(const char* extension) override;
    const char* GetSearchFolder() override;
    const char* GetFileName(int index) override;
    const char* GetFolderName(int index) override;

private:
    void ApplyFilter();

    std::string folder;                 // as given
    std::string suffix;                 // lower case with its dot; empty: every file
    std::vector<std::string> allFiles;  // sorted
    std::vector<std::string> files;     // allFiles with the suffix
    std::vector<std::string> folders;   // sorted
};

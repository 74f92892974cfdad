/*
 * Lists one folder for the directory channel. SetSearchPath splits the pattern into a folder and a
 * name pattern, reads the folder once into sorted file and folder lists, then has ApplyFilter
 * build the visible file list from the current suffix. SetFileFilter only rebuilds that list, so
 * the filter and the search may be set in either order. The getters index the built lists.
 */
#include "directory_reader.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "win32/compare_no_case.h"
#include "win32/module.h"
#include "win32/paths.h"

namespace fs = std::filesystem;

namespace {
bool HasWildcard(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() &&
           win32::EqualNoCase(name.c_str() + name.size() - suffix.size(), suffix.c_str());
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    // An empty pattern, which comes from a path ending in a separator or naming the folder itself,
    // selects every name.
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}
}  // namespace

DirectoryReader::DirectoryReader() {
    SetChannelName("Directory");
    SetChildCreationCount(0);
}

int DirectoryReader::GetFileCount() { return static_cast<int>(files.size()); }

int DirectoryReader::GetFolderCount() { return static_cast<int>(folders.size()); }

void DirectoryReader::SetSearchPath(const char* text) {
    std::string pattern = text != nullptr ? text : "";
    std::string names;
    size_t cut = pattern.find_last_of("\\/");
    std::string last = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    if (HasWildcard(last) || (cut != std::string::npos && last.empty())) {
        names = last;
        folder = cut == std::string::npos ? "." : pattern.substr(0, cut == 0 ? 1 : cut);
    } else {
        folder = pattern;
    }

    allFiles.clear();
    folders.clear();
    try {
        std::error_code error;
        // The error_code overloads end the loop at the first read error instead of throwing, and
        // the entries gathered before it stay listed.
        for (fs::directory_iterator it(win32::NativePath(folder), error), end; !error && it != end;
             it.increment(error)) {
            std::string name = it->path().filename().string();
            if (!MatchesPattern(names, name)) continue;
            // The entry's type as the listing gave it, where it did: no file is asked for its status
            // unless it is a link or the file system tells no type.
            std::error_code statusError;
            if (!it->is_symlink(statusError) && it->is_directory(statusError)) {
                folders.push_back(name);
            } else if (it->is_regular_file(statusError)) {
                allFiles.push_back(name);
            }
        }
    } catch (const std::exception&) {  // out of memory: list nothing
        allFiles.clear();
        folders.clear();
    }
    std::sort(allFiles.begin(), allFiles.end());
    std::sort(folders.begin(), folders.end());
    ApplyFilter();
}

void DirectoryReader::SetFileFilter(const char* extension) {
    std::string text = extension != nullptr ? extension : "";
    // Example: "*.TXT" loses "*" and then ".", leaving "TXT", which is stored as ".txt". "dll" in
    // any case maps to the platform library suffix instead.
    if (text.rfind("*", 0) == 0) text.erase(0, 1);
    if (text.rfind(".", 0) == 0) text.erase(0, 1);
    if (text.empty()) {
        suffix.clear();
    } else if (win32::EqualNoCase(text.c_str(), "dll")) {
        suffix = win32::Lower(win32::kLibrarySuffix);
    } else {
        suffix = "." + win32::Lower(text);
    }
    ApplyFilter();
}

void DirectoryReader::ApplyFilter() {
    files.clear();
    for (const std::string& name : allFiles) {
        // The stored suffix is lower case but the comparison ignores case, so "A.TXT" passes
        // ".txt".
        if (suffix.empty() || EndsWithNoCase(name, suffix)) files.push_back(name);
    }
}

const char* DirectoryReader::GetSearchFolder() { return folder.c_str(); }

const char* DirectoryReader::GetFileName(int index) {
    // Negative and too-large indexes both give null rather than reading outside the vector.
    return index >= 0 && index < GetFileCount() ? files[static_cast<size_t>(index)].c_str() : nullptr;
}

const char* DirectoryReader::GetFolderName(int index) {
    return index >= 0 && index < GetFolderCount() ? folders[static_cast<size_t>(index)].c_str() : nullptr;
}

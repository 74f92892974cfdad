/*
 * Splits paths with a drive, share, slash or URL root into a fixed root and a list of names,
 * collapses "." and "..", and joins them again to answer FilePathFind's queries. The path given to
 * SetSourcePath is made absolute against the process's current folder, and its folder is the base
 * that GetValidRelativeDir and GetCompleteFilePath convert from and to. Until a source is set, the
 * current folder is the base. Both of those methods return a pointer into the member result, which
 * the next call to either overwrites. The counting and in-place helpers take the text as given,
 * without making it absolute.
 */
#include "morvane/file_path_find.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "morvane/engine_interface.h"
#include "win32/compare_no_case.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "scheme://" at the start: letters, a colon and two slashes.
size_t SchemeLength(std::string_view path) {
    size_t i = 0;
    while (i < path.size() && std::isalpha(static_cast<unsigned char>(path[i]))) ++i;
    if (i == 0 || path.substr(i, 3) != "://") return 0;
    return i + 3;
}

enum class RootKind { None, Drive, Slash, Share, Url };

// A path taken apart: its root in fixed form, and the names after it (the last one is the file
// name, possibly empty). Empty names from doubled separators are dropped.
struct SplitPath {
    RootKind kind = RootKind::None;
    std::string root;
    std::vector<std::string> names;

    char Separator() const { return kind == RootKind::Url ? '/' : '\\'; }
    // Folder names compare without case where the file systems that use such roots do.
    bool FoldCase() const { return kind == RootKind::Drive || kind == RootKind::Share; }
    size_t FolderCount() const { return names.empty() ? 0 : names.size() - 1; }
    // The separators after the root, a trailing one (the path's last character) not counted.
    size_t CountedSeparators() const {
        size_t count = FolderCount();
        return count > 0 && names.back().empty() ? count - 1 : count;
    }
};

// The root of `path` and how many characters it takes.
size_t TakeRoot(std::string_view path, RootKind* kind, std::string* root) {
    if (size_t scheme = SchemeLength(path)) {
        size_t end = scheme;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        *kind = RootKind::Url;
        *root = std::string(path.substr(0, end)) + "/";
        return end < path.size() ? end + 1 : end;
    }
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        *kind = RootKind::Drive;
        *root = {path[0], ':', '\\'};
        // "C:x" takes only 2 characters, so its "x" becomes a name under the root "C:\".
        return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        *kind = RootKind::Share;
        *root = "\\\\";
        // Only the two separators are taken, so the server name becomes the first name.
        return 2;
    }
    if (!path.empty() && IsSeparator(path[0])) {
        *kind = RootKind::Slash;
        *root = "/";
        return 1;
    }
    *kind = RootKind::None;
    root->clear();
    return 0;
}

void AppendNames(std::string_view text, std::vector<std::string>* names) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsSeparator(text[i])) continue;
        // Separator runs give no names, but the end of the text always adds one, possibly empty.
        // So after Split, names is never empty, and "a\b\" gives "a", "b", "".
        if (i > start || i == text.size()) names->emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
}

SplitPath Split(std::string_view path) {
    SplitPath split;
    size_t rootLength = TakeRoot(path, &split.kind, &split.root);
    AppendNames(path.substr(rootLength), &split.names);
    return split;
}

// Drops "." names and resolves ".." against the folder before it; above the root there is nothing.
void Collapse(SplitPath* path) {
    std::vector<std::string> names;
    size_t last = path->names.size();
    for (size_t i = 0; i < last; ++i) {
        const std::string& name = path->names[i];
        // Empty names are dropped except the last one, which keeps a trailing separator's empty
        // file name. For example, "a\b\..\c" leaves "a", "c".
        if (name == "." || (name.empty() && i + 1 < last)) continue;
        if (name == "..") {
            // A ".." with nothing before it is dropped, so "..\x" under a root is just "x".
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    path->names = std::move(names);
}

std::string Join(const SplitPath& path) {
    std::string text = path.root;
    for (size_t i = 0; i < path.names.size(); ++i) {
        if (i) text += path.Separator();
        text += path.names[i];
    }
    return text;
}

// A folder's names are all folders: an empty one (from a trailing separator) goes.
SplitPath AsFolder(SplitPath split) {
    Collapse(&split);
    if (!split.names.empty() && split.names.back().empty()) split.names.pop_back();
    return split;
}

SplitPath CurrentFolder() {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    // If the current folder cannot be read, the root "/" stands in for it.
    return AsFolder(Split(error || folder.empty() ? std::string("/") : folder));
}

// `path` made absolute against `folder` (whose names are all folders), in fixed form.
SplitPath Absolute(std::string_view path, const SplitPath& folder) {
    SplitPath split = Split(path);
    // Only a rootless path is joined under the folder. Any rooted path keeps its own root and only
    // gets collapsed.
    if (split.kind == RootKind::None) {
        std::vector<std::string> relative = std::move(split.names);
        split = folder;
        split.names.insert(split.names.end(), relative.begin(), relative.end());
    }
    Collapse(&split);
    return split;
}

bool SameName(const std::string& a, const std::string& b, bool foldCase) {
    return foldCase ? win32::EqualNoCase(a.c_str(), b.c_str()) : a == b;
}

// Leading folders (not file names) that two split paths share.
int SharedFolders(const SplitPath& a, size_t aFolders, const SplitPath& b, size_t bFolders) {
    size_t count = 0;
    // Whether case is ignored depends on the first path's root kind alone.
    while (count < aFolders && count < bFolders && SameName(a.names[count], b.names[count], a.FoldCase()))
        ++count;
    return static_cast<int>(count);
}

// What follows the "..\" groups at the start of `path`, and how many there are.
std::string_view AfterBackGroups(std::string_view path, int* groups) {
    int count = 0;
    while (path.size() >= 3 && path[0] == '.' && path[1] == '.' && IsSeparator(path[2])) {
        path.remove_prefix(3);
        ++count;
    }
    if (groups) *groups = count;
    return path;
}

const char* CopyName(char* dst, int size, const SplitPath& path, int n) {
    // n must index a folder, so the file name, the last entry, is never copied.
    if (!dst || n < 0 || static_cast<size_t>(n) >= path.FolderCount()) return nullptr;
    const std::string& name = path.names[n];
    // size includes the terminator. A name that does not fit leaves an empty string when there is
    // room for one, and nullptr is returned.
    if (size <= 0 || name.size() >= static_cast<size_t>(size)) {
        if (size > 0) dst[0] = '\0';
        return nullptr;
    }
    std::memcpy(dst, name.c_str(), name.size() + 1);
    return dst;
}

char* LastSeparator(char* path) {
    char* last = nullptr;
    for (char* c = path; *c; ++c)
        if (IsSeparator(*c)) last = c;
    return last;
}

// The text rule of CreateValidFilePath.
std::string Normalise(std::string_view path, std::string_view folder) {
    std::string text;
    // Only a leading "." standing alone or followed by a separator is replaced by folder. "..\x"
    // and ".name" stay as they are.
    if (!path.empty() && path[0] == '.' && (path.size() == 1 || IsSeparator(path[1]))) {
        text = folder;
        std::string_view rest = path.substr(1);
        // This avoids a doubled separator. For path ".\x" and folder "C:\d\", the text becomes
        // "C:\d\x".
        if (!text.empty() && IsSeparator(text.back()) && !rest.empty()) rest.remove_prefix(1);
        text += rest;
    } else {
        text = path;
    }
    std::string out;
    size_t i = 0;
    // A leading pair of separators is kept as "\\", and a single leading one is written as "/".
    // Every later run of separators becomes one backslash, so "C:\a//b" gives "C:\a\b".
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        out = "\\\\";
        i = 2;
    } else if (!text.empty() && IsSeparator(text[0])) {
        out = "/";
        i = 1;
    }
    for (; i < text.size(); ++i) {
        if (!IsSeparator(text[i])) {
            out += text[i];
        } else if (out.empty() || !IsSeparator(out.back())) {
            out += '\\';
        }
    }
    return out;
}

}  // namespace

FilePathFind::FilePathFind() = default;
FilePathFind::~FilePathFind() = default;

void FilePathFind::SetSourcePath(const char* path) {
    if (!path) return;
    // Empty and URL paths are stored unchanged. Any other path is made absolute and collapsed.
    if (!*path || SchemeLength(path)) {
        source = path;
        return;
    }
    source = Join(Absolute(path, CurrentFolder()));
}

// The source's folder; the current folder while no source is set.
static SplitPath SourceFolder(const std::string& source) {
    if (source.empty()) return CurrentFolder();
    SplitPath split = Split(source);
    // This drops the source's file name. The rest then loses a trailing empty name, so that every
    // remaining name is a folder.
    if (!split.names.empty()) split.names.pop_back();
    return AsFolder(std::move(split));
}

const char* FilePathFind::GetValidRelativeDir(const char* target) {
    if (!target) return nullptr;
    SplitPath from = SourceFolder(source);
    SplitPath to = Absolute(target, CurrentFolder());
    // Collapse can empty the list, as for "C:\a\..". An empty file name keeps names.back() valid
    // below.
    if (to.names.empty()) to.names.emplace_back();  // a root or a folder: no file name
    // The kind and the root text must both match. Otherwise no relative path exists, and the
    // target is returned as given.
    if (to.kind != from.kind || to.root != from.root) {
        if (engine) engine->showErrorMessage("Autoload group is on different drive");
        result = target;
        return result.c_str();
    }
    size_t toFolders = to.FolderCount();
    size_t shared = static_cast<size_t>(SharedFolders(to, toFolders, from, from.names.size()));
    std::string text;
    // Example: source "C:\p\q\s.grp" gives folders p, q, and target "C:\p\r\f.x" shares 1 folder.
    // That leads to one "..\", then "r\", then "f.x", so the result is "..\r\f.x".
    if (shared < from.names.size()) {
        for (size_t up = shared; up < from.names.size(); ++up) text += "..\\";
    } else {
        text = ".\\";
    }
    for (size_t i = shared; i < toFolders; ++i) text += to.names[i] + "\\";
    result = text + to.names.back();
    return result.c_str();
}

const char* FilePathFind::GetCompleteFilePath(const char* relative) {
    if (!relative) return nullptr;
    // A relative path with a root keeps that root and ignores the source's folder.
    result = Join(Absolute(relative, SourceFolder(source)));
    return result.c_str();
}

bool FilePathFind::CreateValidFilePath(char* path, int size, const char* folder) {
    if (!path || !folder) return false;
    std::string text = Normalise(path, folder);
    // On failure the caller's buffer is left untouched.
    if (size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(path, text.c_str(), text.size() + 1);
    return true;
}

bool FilePathFind::CheckValidDrive(const char* a, const char* b) {
    // A path starting with "." never counts as having a drive, and a rootless path never matches.
    if (!a || !b || a[0] == '.') return false;
    SplitPath first = Split(a), second = Split(b);
    return first.kind != RootKind::None && first.kind == second.kind && first.root == second.root;
}

int FilePathFind::GetDirShareCount(const char* a, const char* b) {
    if (!a || !b) return 0;
    SplitPath first = Split(a), second = Split(b);
    return SharedFolders(first, first.FolderCount(), second, second.FolderCount());
}

int FilePathFind::GetRelativeDirCount(const char* a, const char* b) {
    int shared = GetDirShareCount(a, b);
    int aCount = GetDirCount(a), bCount = GetDirCount(b);
    // A positive result counts folders a has beyond b. A negative one counts the levels up from b.
    // For example, a "x\f" and b "z\w\g" share 0 of b's 2 folders, giving -2.
    return shared >= bCount ? aCount - bCount : shared - bCount;
}

const char* FilePathFind::GetDirName(char* dst, int size, const char* path, int n) {
    if (!path) return nullptr;
    return CopyName(dst, size, Split(path), n);
}

// A trailing separator is not counted, so "a\b\f" gives 2 and "a\b\" gives 1.
int FilePathFind::GetDirCount(const char* path) { return path ? static_cast<int>(Split(path).CountedSeparators()) : 0; }

const char* FilePathFind::GetFileName(char* path) {
    if (!path) return nullptr;
    // This shifts the text after the last separator to the buffer's start, terminator included.
    // Text with no separator is returned unchanged.
    if (char* cut = LastSeparator(path)) std::memmove(path, cut + 1, std::strlen(cut + 1) + 1);
    return path;
}

const char* FilePathFind::GetFilePath(char* path) {
    if (!path) return nullptr;
    if (char* cut = LastSeparator(path)) *cut = '\0';
    return path;
}

int FilePathFind::GetBackDirCount(const char* path) {
    int groups = 0;
    if (path) AfterBackGroups(path, &groups);
    // The count comes back negative, so "..\..\a" gives -2.
    return -groups;
}

int FilePathFind::GetDirCountFromBackDir(const char* path) {
    if (!path) return 0;
    SplitPath rest;
    // The names after the leading "..\" groups are counted like a rootless path, so "..\a\b\f"
    // gives 2.
    AppendNames(AfterBackGroups(path, nullptr), &rest.names);
    return static_cast<int>(rest.CountedSeparators());
}

const char* FilePathFind::GetDirNameFromBackDir(char* dst, int size, const char* path, int n) {
    if (!path) return nullptr;
    SplitPath rest;
    AppendNames(AfterBackGroups(path, nullptr), &rest.names);
    return CopyName(dst, size, rest, n);
}

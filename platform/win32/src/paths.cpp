/*
 * Path helpers that turn backslashes into slashes before each system call and report whether a
 * path is a regular file or a folder. A case-folding helper and a length message round them out.
 */
#include "win32/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace win32 {

std::string NativePath(const char* path) {
    if (!path) return {};
    std::string out(path);
    // "a\\b\\c.dll" becomes "a/b/c.dll".
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string FileNameOf(const std::string& path) {
    // Either separator ends the folder part: "dir\\sub/x.dll" gives "x.dll", and a trailing
    // separator gives an empty name.
    size_t pos = path.find_last_of("\\/");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

static bool StatPath(const char* path, struct stat* st) {
    if (!path || !*path) return false;
    return ::stat(NativePath(path).c_str(), st) == 0;
}

bool FileExists(const char* path) {
    struct stat st;
    return StatPath(path, &st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* path) {
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string PathTooLong(size_t length, size_t room) {
    // Room counts the terminator, so length 259 fits room 260 while 260 gets "at most 259"; a room
    // of 0 always gets a message.
    if (room > 0 && length < room) return {};
    return "the path is " + std::to_string(length) + " characters long; the engine takes at most " +
           std::to_string(room > 0 ? room - 1 : 0);
}

}  // namespace win32

DWORD GetFileAttributesA(const char* path) {
    struct stat st;
    if (!win32::StatPath(path, &st)) return INVALID_FILE_ATTRIBUTES;
    // Anything that is not a folder, devices and pipes included, reports as a normal file.
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

#pragma once
// The system builds and stores paths with "\" as separator; the operating system wants "/".
#include <cstring>
#include <string>

#include "win32/types.h"

namespace win32 {
// "\" becomes "/"; nothing else changes.
WIN32_API std::string NativePath(const char* path);
inline std::string NativePath(const std::string& path) { return NativePath(path.c_str()); }
// The part after the last "\" or "/", or the whole text.
WIN32_API std::string FileNameOf(const std::string& path);
WIN32_API bool FileExists(const char* path);
WIN32_API bool DirectoryExists(const char* path);
// Lower-cased copy (ASCII).
WIN32_API std::string Lower(std::string text);
// Why a path of `length` characters does not fit a fixed field of `room` bytes with its NUL ("the
// path is 312 characters long; the engine takes at most 259"); empty when it fits. Such a path is
// refused, never cut.
WIN32_API std::string PathTooLong(size_t length, size_t room);
inline std::string PathTooLong(const char* text, size_t room) {
    return PathTooLong(text ? std::strlen(text) : 0, room);
}
}  // namespace win32

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
WIN32_API DWORD GetFileAttributesA(const char* path);

#pragma once
// The registry under HKEY_CURRENT_USER: keys holding named values. The store is a small file
// under the user's configuration folder ($XDG_CONFIG_HOME or ~/.config, "morvane/registry"),
// whose location MORVANE_REGISTRY_FILE overrides; tests switch to an in-memory store.
#include <string>
#include <string_view>

#include "win32/types.h"

struct HKEY__;
using HKEY = HKEY__*;
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD KEY_READ = 0x20019;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NOT_FOUND_KEY = 2;  // ERROR_FILE_NOT_FOUND
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTWRITE = 1013;

// Key paths, value names and text (REG_SZ) data may hold no control character (below 0x20, or
// 0x7F; text may end with its NUL): a key path with one is refused with ERROR_BADKEY, a value
// name or text with ERROR_INVALID_PARAMETER, and nothing is stored. A value that cannot be
// written to the store's file (replaced as win32::FileReplacement does) gives ERROR_CANTWRITE and
// is not kept. Keys and names are compared without regard to case.
WIN32_API LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, DWORD access, HKEY* out);
WIN32_API LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                               DWORD access, void* security, HKEY* out, DWORD* disposition);
// With data null, or size too small (ERROR_MORE_DATA), *size becomes the size needed.
WIN32_API LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                                DWORD* size);
WIN32_API LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD size);
WIN32_API LONG RegCloseKey(HKEY key);

namespace win32 {
// Switches to a fresh in-memory store (tests), or back to the file.
WIN32_API void UseInMemoryRegistry(bool inMemory);
WIN32_API std::string RegistryFilePath();
// What has kept the store's file from being used so far, in words to follow its path ("it is a
// folder", "Permission denied", "there is no folder /x", "not a regular file"); empty while
// nothing has. A file that is there and cannot be read is never written over: every value set
// gives ERROR_CANTWRITE. A file that is not there yet is no problem: the first value set makes it,
// and its folder too, unless MORVANE_REGISTRY_FILE named it (a folder that is not there is then
// the problem).
WIN32_API std::string RegistryProblem();
// The lines of the store's file that are not registry lines (a key, a value name, a type and the
// text's bytes in hexadecimal, separated by tabs), in words to follow its path ("line 3 is not a
// registry line (...); it is kept in the file as it stands and not read"); empty when every line
// was read. Such a line stays in the file byte for byte and in its place whenever the store
// writes it; a value set replaces the line that held it, a new value is added at the end.
WIN32_API std::string RegistryLinesNotRead();
// True when the text holds no control character, as key paths and value names must.
WIN32_API bool HasNoControlCharacter(std::string_view text);
}  // namespace win32

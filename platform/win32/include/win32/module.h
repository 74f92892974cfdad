#pragma once
// Library loading. A library is found by its full path, or by its file name in the directories
// of the emulated PATH variable (environment.h), and opened with dlopen(RTLD_NOW | RTLD_LOCAL).
// Tests can register libraries that exist only in this process (the module table): loading a
// path whose file name matches a registered name yields that module, wherever the path points.
#include <string>
#include <utility>
#include <vector>

#include "win32/types.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

WIN32_API HMODULE LoadLibraryA(const char* fileName);
WIN32_API FARPROC GetProcAddress(HMODULE module, const char* name);
WIN32_API BOOL FreeLibrary(HMODULE module);
// The library's path as it was opened; the running program's for a null module.
WIN32_API DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
WIN32_API DWORD GetLastError();
WIN32_API void SetLastError(DWORD code);

namespace win32 {

// The platform's library suffix, used wherever the system's texts say ".dll" or "DLL".
inline constexpr const char* kLibrarySuffix = ".so";

using ModuleSymbols = std::vector<std::pair<std::string, void*>>;

// Registers an in-process library under a file name (compared without regard to case).
WIN32_API void RegisterModule(const std::string& fileName, ModuleSymbols symbols);
WIN32_API void UnregisterModule(const std::string& fileName);
WIN32_API void ClearModuleTable();
// How many times LoadLibraryA has opened a library of this file name (registered or real),
// and how many module handles are open now.
WIN32_API int ModuleLoadCount(const std::string& fileName);
WIN32_API void ResetModuleLoadCounts();
WIN32_API int OpenModuleCount();
// Why the last LoadLibraryA failed: "not found" or "found but failed to open", with details.
WIN32_API std::string LastModuleError();

}  // namespace win32

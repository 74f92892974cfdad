#pragma once
// Files opened by handle, as the system's code opens them to read: CreateFileA, GetFileSize and
// CloseHandle. Only reading an existing regular file is offered: any other access or creation mode
// fails. As on the platform the system was made for, a folder cannot be opened without
// FILE_FLAG_BACKUP_SEMANTICS (which is not offered), so opening one fails; nor can a named pipe or a
// device, which could keep the caller waiting. Paths may use "\" or "/".
#include "win32/types.h"

struct HANDLE__;
using HANDLE = HANDLE__*;
struct SECURITY_ATTRIBUTES;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~static_cast<uintptr_t>(0));
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// A handle for reading an existing file; INVALID_HANDLE_VALUE when it cannot be opened.
WIN32_API HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                             DWORD creation, DWORD flags, HANDLE templateFile);
// The low 32 bits of the file's size; the high 32 bits go to `high` when it is not null.
// INVALID_FILE_SIZE for a handle that is not open.
WIN32_API DWORD GetFileSize(HANDLE file, DWORD* high);
// Closes a handle from CreateFileA; FALSE for one that is not open.
WIN32_API BOOL CloseHandle(HANDLE handle);

namespace win32 {
// Opens a regular file without ever waiting: a named pipe, a device or a folder is refused before
// anything is read from or written to it. `flags` are open(2) flags (O_RDONLY, or O_WRONLY with
// O_APPEND and O_CREAT, ...). The descriptor, in blocking mode, or -1.
WIN32_API int OpenRegularFile(const char* path, int flags);
}  // namespace win32

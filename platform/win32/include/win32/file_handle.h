#pragma once
// Files opened by handle, as the system's code opens them to read: CreateFileA, GetFileSize and
// CloseHandle. Only reading an existing regular file is offered: any other access or creation mode
// fails. As on the platform the system was made for, a folder cannot be opened without
// FILE_FLAG_BACKUP_SEMANTICS (which is not offered), so opening one fails; nor can a named pipe or a
// device, which could keep the caller waiting. Paths may use "\" or "/".
#include <string>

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
// The most bytes a file read whole into memory may hold: its size is an int where it is handed on.
constexpr unsigned long long kMaxWholeFileBytes = 0x7FFFFFFF;

// Opens a regular file without ever waiting: a named pipe, a device or a folder is refused before
// anything is read from or written to it. `flags` are open(2) flags (O_RDONLY, or O_WRONLY with
// O_APPEND and O_CREAT, ...). The descriptor, in blocking mode, or -1.
WIN32_API int OpenRegularFile(const char* path, int flags);
// Why `path` cannot be read whole as a regular file of at most `maxBytes` bytes, in the words a
// report puts after the file's name: the system's text where the path cannot be reached or opened
// ("No such file or directory", "Permission denied"), "it is a folder", "it is not a regular
// file", "it is too large (N bytes, at most M)", or the system's text for the error a read of it
// gives. Empty when it can be read. It never waits on a pipe or a device. For telling the cause
// after a read failed: the file is read through to find a read error.
WIN32_API std::string ReadProblem(const char* path, unsigned long long maxBytes = kMaxWholeFileBytes);
}  // namespace win32

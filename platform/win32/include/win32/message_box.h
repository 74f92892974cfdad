#pragma once
// Message boxes never block: by default the text goes to stderr and the box answers IDOK. The host
// and tests install a hook to see them or to answer otherwise.
#include <functional>

#include "win32/types.h"

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

WIN32_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Debugger output: dropped unless a hook is installed or MORVANE_DEBUGGER_OUTPUT is set (stderr).
WIN32_API void OutputDebugStringA(const char* text);

namespace win32 {
using MessageBoxHook = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
using DebugOutputHook = std::function<void(const char* text)>;
// Installs a hook (an empty function restores the default) and returns the previous one.
WIN32_API MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
WIN32_API DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);
}  // namespace win32

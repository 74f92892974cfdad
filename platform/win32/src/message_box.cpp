/*
 * Routes message boxes and debug output through replaceable hooks held under one mutex, with
 * stderr as the fallback. Each call copies the hook under the lock and runs the copy outside it. A
 * hook may therefore install another hook without deadlock, and a replacement never changes a call
 * already running.
 */
#include "win32/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex hookLock;
win32::MessageBoxHook& messageBoxHook() {
    static auto* hook = new win32::MessageBoxHook;
    return *hook;
}
win32::DebugOutputHook& debugOutputHook() {
    static auto* hook = new win32::DebugOutputHook;
    return *hook;
}
}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    win32::MessageBoxHook hook;
    {
        std::lock_guard guard(hookLock);
        hook = messageBoxHook();
    }
    if (hook) return hook(owner, text ? text : "", caption ? caption : "", type);
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    // The low four bits hold the button style: with no hook, a yes/no box answers Yes and every
    // other box answers OK.
    return (type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

void OutputDebugStringA(const char* text) {
    win32::DebugOutputHook hook;
    {
        std::lock_guard guard(hookLock);
        hook = debugOutputHook();
    }
    if (hook) {
        hook(text ? text : "");
        return;
    }
    // The variable is read once, at the first call, and later changes to it are ignored.
    static const bool toStderr = std::getenv("MORVANE_DEBUGGER_OUTPUT") != nullptr;
    if (toStderr) std::fprintf(stderr, "%s\n", text ? text : "");
}

namespace win32 {
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard guard(hookLock);
    // The previous hook is handed back so the caller can restore it.
    MessageBoxHook old = std::move(messageBoxHook());
    messageBoxHook() = std::move(hook);
    return old;
}
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook) {
    std::lock_guard guard(hookLock);
    DebugOutputHook old = std::move(debugOutputHook());
    debugOutputHook() = std::move(hook);
    return old;
}
}  // namespace win32

/*
 * Emulates Win32 windows, focus and cursor without a display: each window is a heap record whose
 * address is the handle, kept in one registry set under one mutex. Calls check handles against the
 * set, so an unknown or destroyed handle gets FALSE, 0 or null and is never dereferenced.
 * Rectangles are in coordinates of a fixed desktop, and the client area is the window rectangle
 * moved to the origin. Focus goes to the first window created, and a foreign foreground window,
 * when set, is what GetForegroundWindow reports.
 */
#include "win32/window.h"

#include <cstring>
#include <mutex>
#include <set>

struct HWND__ {
    std::string className;
    RECT rect{0, 0, 0, 0};  // window rectangle on the desktop; the client area is the same size
    LONG style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    win32::WindowFrame frame;
    // Set by the first PresentWindowFrame; until then GetWindowFrame answers null.
    bool presented = false;
};

namespace {
std::mutex windowLock;
// Allocated once and never freed, so the set is still usable from calls made during static
// destruction.
std::set<HWND>& windows() {
    static auto* set = new std::set<HWND>;
    return *set;
}
HWND focusWindow = nullptr;
HWND foreignForeground = nullptr;  // another application's window in front, or null
POINT cursor{0, 0};
int cursorShowCount = 0;
HCURSOR cursorShape = nullptr;

// Every caller holds windowLock while it reads the set.
bool Valid(HWND window) { return window && windows().count(window) != 0; }

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
}  // namespace

struct HCURSOR__ {
    intptr_t id;
};

namespace win32 {

HWND CreateHeadlessWindow(const char* className, int width, int height) {
    auto* window = new HWND__;
    window->className = className ? className : "";
    // Width and height below zero become zero; the window starts at the desktop's top-left.
    window->rect = {0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    std::lock_guard guard(windowLock);
    windows().insert(window);
    if (!focusWindow) focusWindow = window;
    return window;
}

// Destroying an unknown or already destroyed handle does nothing; focus and foreign foreground are
// cleared so neither keeps a freed pointer.
void DestroyHeadlessWindow(HWND window) {
    std::lock_guard guard(windowLock);
    if (!Valid(window)) return;
    windows().erase(window);
    if (focusWindow == window) focusWindow = nullptr;
    if (foreignForeground == window) foreignForeground = nullptr;
    delete window;
}

void SetWindowPosition(HWND window, int x, int y) {
    std::lock_guard guard(windowLock);
    if (!Valid(window)) return;
    LONG w = window->rect.right - window->rect.left, h = window->rect.bottom - window->rect.top;
    // Size is kept: a {0,0,800,600} window moved to (100,50) becomes {100,50,900,650}.
    window->rect = {x, y, x + w, y + h};
}

void SetWindowSize(HWND window, int width, int height) {
    std::lock_guard guard(windowLock);
    if (!Valid(window)) return;
    window->rect.right = window->rect.left + width;
    window->rect.bottom = window->rect.top + height;
}

void SetForeignForegroundWindow(HWND window) {
    std::lock_guard guard(windowLock);
    // Passing null or an unknown handle clears the foreign foreground.
    foreignForeground = Valid(window) ? window : nullptr;
}

void GetDesktopSize(int* width, int* height) {
    if (width) *width = kDesktopWidth;
    if (height) *height = kDesktopHeight;
}

void PresentWindowFrame(HWND window, WindowFrame frame) {
    std::lock_guard guard(windowLock);
    if (!Valid(window)) return;
    window->frame = std::move(frame);
    window->presented = true;
}

// The pointer refers to the frame stored in the window record, so it shows any later present and
// must not be used after the window is destroyed.
const WindowFrame* GetWindowFrame(HWND window) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || !window->presented) return nullptr;
    return &window->frame;
}

}  // namespace win32

BOOL GetClientRect(HWND window, RECT* out) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || !out) return FALSE;
    *out = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* out) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || !out) return FALSE;
    *out = window->rect;
    return TRUE;
}

int GetClassNameA(HWND window, char* out, int size) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || !out || size <= 0) return 0;
    // Copies at most size-1 characters and always terminates: class "Main" with size 3 gives "Ma"
    // and returns 2.
    size_t n = std::min<size_t>(window->className.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, window->className.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

LONG GetWindowLongA(HWND window, int index) {
    std::lock_guard guard(windowLock);
    // Only GWL_STYLE is stored; any other index reads as 0.
    if (!Valid(window) || index != GWL_STYLE) return 0;
    return window->style;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || index != GWL_STYLE) return 0;
    LONG old = window->style;
    window->style = value;
    return old;
}

HWND GetFocus() {
    std::lock_guard guard(windowLock);
    return focusWindow;
}

HWND SetFocus(HWND window) {
    std::lock_guard guard(windowLock);
    HWND old = focusWindow;
    // Null clears focus, an unknown handle leaves it as it is, and the previous focus is returned
    // either way.
    if (!window || Valid(window)) focusWindow = window;
    return old;
}

HWND GetForegroundWindow() {
    std::lock_guard guard(windowLock);
    return foreignForeground ? foreignForeground : focusWindow;
}

BOOL IsWindow(HWND window) {
    std::lock_guard guard(windowLock);
    return Valid(window) ? TRUE : FALSE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || !point) return FALSE;
    // The client origin is the window's top-left here, so a window at (100,50) maps client (10,10)
    // to (110,60).
    point->x += window->rect.left;
    point->y += window->rect.top;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    std::lock_guard guard(windowLock);
    if (!Valid(window) || !point) return FALSE;
    point->x -= window->rect.left;
    point->y -= window->rect.top;
    return TRUE;
}

BOOL GetCursorPos(POINT* out) {
    std::lock_guard guard(windowLock);
    if (!out) return FALSE;
    *out = cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard guard(windowLock);
    cursor = {x, y};
    return TRUE;
}

int ShowCursor(BOOL show) {
    std::lock_guard guard(windowLock);
    // Not clamped: it starts at 0 and may go negative.
    cursorShowCount += show ? 1 : -1;
    return cursorShowCount;
}

HWND GetActiveWindow() { return GetFocus(); }

HWND GetDesktopWindow() {
    std::lock_guard guard(windowLock);
    // Built once on first call, under windowLock, and registered so Valid accepts it like any
    // other window.
    static HWND desktop = [] {
        auto* window = new HWND__;
        window->className = "#32769";
        window->rect = {0, 0, kDesktopWidth, kDesktopHeight};
        windows().insert(window);
        return window;
    }();
    return desktop;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    std::lock_guard guard(windowLock);
    if (!Valid(window)) return FALSE;
    RECT& r = window->rect;
    // Size is applied before the move, so a move keeps the new size; with both show and hide
    // flags, hide wins because it runs last.
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + (width > 0 ? width : 0);
        r.bottom = r.top + (height > 0 ? height : 0);
    }
    if (!(flags & SWP_NOMOVE)) r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    if (flags & SWP_SHOWWINDOW) window->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) window->style &= ~WS_VISIBLE;
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    static HCURSOR__ stock[] = {{32512}, {32513}, {32514}, {32515}};
    // Only a null instance has stock cursors; name is compared as an integer id, and each id
    // always yields the address of the same static record.
    if (instance) return nullptr;
    for (HCURSOR__& c : stock)
        if (reinterpret_cast<intptr_t>(name) == c.id) return &c;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR shape) {
    std::lock_guard guard(windowLock);
    HCURSOR old = cursorShape;
    cursorShape = shape;
    return old;
}

HCURSOR GetCursor() {
    std::lock_guard guard(windowLock);
    return cursorShape;
}

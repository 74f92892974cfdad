#pragma once
// A headless window object standing for the host's window: class name, client size, position,
// style and focus, plus the last presented frame (RGBA rows, top row first) that the device
// stand-in writes on Present.
#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

constexpr LONG WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr LONG WS_POPUP = static_cast<LONG>(0x80000000u);
constexpr LONG WS_VISIBLE = 0x10000000;
constexpr LONG WS_SYSMENU = 0x00080000;
constexpr int GWL_STYLE = -16;

// SetWindowPos: z-order placements and flags.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Cursors: a cursor handle names one of the platform's stock cursors. The stock names are integer
// resource ids passed as text pointers, as Win32 does.
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(static_cast<intptr_t>(32512));
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(static_cast<intptr_t>(32513));
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(static_cast<intptr_t>(32514));
inline const char* const IDC_CROSS = reinterpret_cast<const char*>(static_cast<intptr_t>(32515));

WIN32_API BOOL GetClientRect(HWND window, RECT* out);
WIN32_API BOOL GetWindowRect(HWND window, RECT* out);
WIN32_API int GetClassNameA(HWND window, char* out, int size);
WIN32_API LONG GetWindowLongA(HWND window, int index);
WIN32_API LONG SetWindowLongA(HWND window, int index, LONG value);
WIN32_API HWND GetFocus();
WIN32_API HWND SetFocus(HWND window);
// The window in front of the desktop: the focus window, unless another application's window was
// put in front with win32::SetForeignForegroundWindow.
WIN32_API HWND GetForegroundWindow();
WIN32_API BOOL IsWindow(HWND window);
WIN32_API BOOL ClientToScreen(HWND window, POINT* point);
WIN32_API BOOL ScreenToClient(HWND window, POINT* point);
WIN32_API BOOL GetCursorPos(POINT* out);
WIN32_API BOOL SetCursorPos(int x, int y);
WIN32_API int ShowCursor(BOOL show);
// The active window is the focus window of this stand-in (one thread, no owned windows).
WIN32_API HWND GetActiveWindow();
// The desktop: a window of the desktop's size at (0, 0) that never takes the focus.
WIN32_API HWND GetDesktopWindow();
// Moves and sizes the window (unless SWP_NOMOVE / SWP_NOSIZE); SWP_SHOWWINDOW and SWP_HIDEWINDOW
// set or clear WS_VISIBLE. The z-order is not kept.
WIN32_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// A stock cursor (the instance must be null); null for any other name.
WIN32_API HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Sets the cursor shape (null: no cursor) and returns the previous one.
WIN32_API HCURSOR SetCursor(HCURSOR cursor);
WIN32_API HCURSOR GetCursor();

namespace win32 {

struct WindowFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
};

WIN32_API HWND CreateHeadlessWindow(const char* className, int width, int height);
WIN32_API void DestroyHeadlessWindow(HWND window);
WIN32_API void SetWindowPosition(HWND window, int x, int y);
WIN32_API void SetWindowSize(HWND window, int width, int height);
// Puts a window of another application in front (the focus window stays as it is, as for an
// application that is not active); null gives the front back to the focus window.
WIN32_API void SetForeignForegroundWindow(HWND window);
// The desktop the windows live on (the display mode answered by the device stand-in).
WIN32_API void GetDesktopSize(int* width, int* height);
WIN32_API void PresentWindowFrame(HWND window, WindowFrame frame);
// Null when nothing was presented yet or the window does not exist.
WIN32_API const WindowFrame* GetWindowFrame(HWND window);

}  // namespace win32

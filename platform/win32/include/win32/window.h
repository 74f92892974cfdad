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
constexpr int GWL_STYLE = -16;

WIN32_API BOOL GetClientRect(HWND window, RECT* out);
WIN32_API BOOL GetWindowRect(HWND window, RECT* out);
WIN32_API int GetClassNameA(HWND window, char* out, int size);
WIN32_API LONG GetWindowLongA(HWND window, int index);
WIN32_API LONG SetWindowLongA(HWND window, int index, LONG value);
WIN32_API HWND GetFocus();
WIN32_API HWND SetFocus(HWND window);
WIN32_API HWND GetForegroundWindow();
WIN32_API BOOL IsWindow(HWND window);
WIN32_API BOOL ClientToScreen(HWND window, POINT* point);
WIN32_API BOOL ScreenToClient(HWND window, POINT* point);
WIN32_API BOOL GetCursorPos(POINT* out);
WIN32_API BOOL SetCursorPos(int x, int y);
WIN32_API int ShowCursor(BOOL show);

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
// The desktop the windows live on (the display mode answered by the device stand-in).
WIN32_API void GetDesktopSize(int* width, int* height);
WIN32_API void PresentWindowFrame(HWND window, WindowFrame frame);
// Null when nothing was presented yet or the window does not exist.
WIN32_API const WindowFrame* GetWindowFrame(HWND window);

}  // namespace win32

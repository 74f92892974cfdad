/*
 * Reports progress as lines on the debugger output. Each setter stores its value and then prints,
 * but only while the display is shown. The destructor hides the display, so deleting it while
 * shown writes the closing line.
 */
#include "debug_progress_text.h"

#include <cmath>

#include "win32/message_box.h"

DebugProgressText::DebugProgressText() {
    SetChannelName("Progress Text");
    SetChildCreationCount(0);
}

DebugProgressText::~DebugProgressText() { HideProgress(); }

void DebugProgressText::Display() {
    if (!shown) return;
    std::string line = "Progress: " + text + " " + std::to_string(static_cast<int>(fraction * 100.0f)) + "%";
    OutputDebugStringA(line.c_str());
}

void DebugProgressText::SetProgressText(const char* newText) {
    text.assign(newText ? newText : "");
    if (text.size() > static_cast<size_t>(kMaxText)) text.resize(kMaxText);
    Display();
}

void DebugProgressText::ShowProgress() {
    shown = true;
    Display();
}

void DebugProgressText::HideProgress() {
    if (!shown) return;
    shown = false;
    OutputDebugStringA("Progress: closed");
}

void DebugProgressText::SetProgressFraction(float value) {
    // NaN becomes 0 and other values are clamped, for example 1.5 to 1 and -0.2 to 0.
    fraction = std::isnan(value) ? 0.0f : (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
    Display();
}

/*
 * Declares the debugger-output display: it keeps the text, the fraction within 0 to 1 and a shown
 * flag, and Display writes one line from them after each change made while the display is shown.
 */
#pragma once
// The progress display of this library: lines on the debugger output (see outside/progress_text.h).
#include <string>

#include "outside/progress_text.h"

class DebugProgressText final : public ProgressTextChannel {
public:
    DebugProgressText();
    ~DebugProgressText() override;

    void SetProgressText(const char* text) override;
    void ShowProgress() override;
    void HideProgress() override;
    void SetProgressFraction(float fraction) override;
    const char* GetProgressText() override { return text.c_str(); }
    float GetProgressFraction() override { return fraction; }
    bool GetIfShown() override { return shown; }

private:
    void Display();

    std::string text;
    float fraction = 0.0f;
    bool shown = false;
};

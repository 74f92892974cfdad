/*
 * Captures engine reports and message boxes for tests. A RecordingOutput makes itself the global
 * debugOutPut when built. Each accessor takes the same mutex, so reports from other threads can
 * arrive while a test reads copies. MessageBoxRecorder swaps in a hook that stores each box and
 * answers IDOK, then puts the previous hook back when destroyed.
 */
#include "recording_output.h"

RecordingOutput::RecordingOutput() { debugOutPut = this; }

RecordingOutput::~RecordingOutput() {
    // Clears the global only if no later output has replaced this one.
    if (debugOutPut == this) debugOutPut = nullptr;
}

void RecordingOutput::ShowDebugMessage(DebugMessage* message) {
    std::lock_guard guard(lock);
    const char* text = message->GetDebugMessage();
    // A null text is stored as an empty string, so Texts and Contains never meet a null.
    reports.push_back({message->GetMessageType(), text ? text : ""});
}

std::vector<Report> RecordingOutput::Reports() {
    std::lock_guard guard(lock);
    return reports;
}

std::vector<std::string> RecordingOutput::Texts() {
    std::lock_guard guard(lock);
    std::vector<std::string> texts;
    for (const Report& r : reports) texts.push_back(r.text);
    return texts;
}

bool RecordingOutput::Contains(const std::string& text) {
    std::lock_guard guard(lock);
    for (const Report& r : reports)
        if (r.text == text) return true;
    return false;
}

void RecordingOutput::Clear() {
    std::lock_guard guard(lock);
    reports.clear();
}

MessageBoxRecorder::MessageBoxRecorder() {
    previous = win32::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
        boxes.push_back({text, caption, type});
        return IDOK;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { win32::SetMessageBoxHook(previous); }

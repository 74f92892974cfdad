/*
 * Echoes the engine's error reports to stderr, each distinct text once, and keeps the first one
 * since Mark. The installed flag pairs Install with Uninstall, so repeating either one does
 * nothing.
 */
#include "report_echo.h"

#include <cstdio>

void ReportEcho::Install() {
    if (installed) return;
    SetReportListener(this);
    installed = true;
}

void ReportEcho::Uninstall() {
    if (!installed) return;
    SetReportListener(nullptr);
    installed = false;
}

void ReportEcho::ShowDebugMessage(DebugMessage* message) {
    if (!useDebug || !message || !message->GetDebugMessage() || message->GetMessageType() != KRO_MSG_ERROR) return;
    const std::string text = message->GetDebugMessage();
    if (text.starts_with(kLibraryCount)) return;
    std::lock_guard guard(lock);
    // The first error is kept even when quiet or when its text was already told, so FirstError
    // works without stderr.
    if (firstError.empty()) firstError = text;
    // A report made every frame is told once.
    if (!quiet && told.insert(text).second) std::fprintf(stderr, "player: engine error: %s\n", text.c_str());
}

void ReportEcho::Mark() {
    std::lock_guard guard(lock);
    firstError.clear();
}

std::string ReportEcho::FirstError() {
    std::lock_guard guard(lock);
    return firstError;
}

#pragma once
// Test helper: installs itself as the output for its lifetime and keeps every report that reaches
// it, and every change of its use flag. Safe to report into from several threads.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "morvane/output.h"

class ReportCapture : public DebugOutPut {
public:
    ReportCapture() : previous(debugOutPut) { debugOutPut = this; }
    ~ReportCapture() override { debugOutPut = previous; }

    void ShowDebugMessage(DebugMessage* message) override {
        std::lock_guard lock(mutex);
        const char* text = message->GetDebugMessage();
        texts.emplace_back(text ? text : "");
    }
    void SetUseDebug(bool use) override {
        std::lock_guard lock(mutex);
        DebugOutPut::SetUseDebug(use);
        useChanges.push_back(use);
    }

    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex);
        return texts;
    }
    int Count(const std::string& text) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
    std::vector<bool> UseChanges() {
        std::lock_guard lock(mutex);
        return useChanges;
    }
    bool InUse() {
        std::lock_guard lock(mutex);
        return useDebug;
    }

private:
    DebugOutPut* previous;
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<bool> useChanges;
};

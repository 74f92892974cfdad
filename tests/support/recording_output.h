#pragma once
// An output that keeps every report (type and text) and a message-box hook that records boxes.
// The output installs itself as debugOutPut for its lifetime (and leaves none behind).
#include <mutex>
#include <string>
#include <vector>

#include "morvane/output.h"
#include "win32/message_box.h"

struct Report {
    int type;
    std::string text;
};

class RecordingOutput : public DebugOutPut {
public:
    RecordingOutput();
    ~RecordingOutput() override;
    void ShowDebugMessage(DebugMessage* message) override;

    std::vector<Report> Reports();
    std::vector<std::string> Texts();
    bool Contains(const std::string& text);
    void Clear();

private:
    std::mutex lock;
    std::vector<Report> reports;
};

class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    struct Box {
        std::string text, caption;
        UINT type;
    };
    std::vector<Box> boxes;

private:
    win32::MessageBoxHook previous;
};

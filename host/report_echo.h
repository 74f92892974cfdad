#pragma once
// ReportEcho: the player's view of the engine's reports. Installed over the engine's own output
// (the error log), it hands every report on to it unchanged, tells each distinct error report once
// on stderr (unless quiet), and keeps the first one made since Mark, so that a failure can name
// its cause even when the log is off.
#include <mutex>
#include <set>
#include <string>

#include "morvane/output.h"

class ReportEcho : public DebugOutPut {
public:
    explicit ReportEcho(bool quiet) : quiet(quiet) {}
    ~ReportEcho() override { Uninstall(); }

    // Puts itself in place of the installed output, which it then feeds.
    void Install();
    // Gives the engine its own output back.
    void Uninstall();
    // The engine was deleted, and its output with it: nothing is fed from now on, and no output is
    // left installed. Keeping the echo installed until then tells the reports of the shutdown too
    // (a cache file that cannot be written).
    void EngineDeleted();

    void ShowDebugMessage(DebugMessage* message) override;
    // Muting (while the engine waits for a worker thread) mutes the engine's own output as well.
    void SetUseDebug(bool use) override;

    // Forgets the first error kept so far.
    void Mark();
    // The first error report made since Mark; empty when none was.
    std::string FirstError();

private:
    // The engine's count of the libraries it loaded, made at shutdown: information that it files
    // as an error report, so the log keeps it and stderr does not.
    static constexpr const char* kLibraryCount = "Libraries loaded : ";

    bool quiet;
    DebugOutPut* inner = nullptr;
    bool installed = false;
    std::mutex lock;
    std::set<std::string> told;
    std::string firstError;
};

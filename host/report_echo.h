#pragma once
// ReportEcho: the player's view of the engine's reports. The engine's listener beside its own
// output (the error log), from initialisation to release, it tells each distinct error report once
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

    // Listens to the engine's reports: before the engine is initialised.
    void Install();
    // Stops listening: once the engine is deleted.
    void Uninstall();

    void ShowDebugMessage(DebugMessage* message) override;

    // Forgets the first error kept so far.
    void Mark();
    // The first error report made since Mark; empty when none was.
    std::string FirstError();

private:
    // The engine's count of the libraries it loaded, made at shutdown: information that it files
    // as an error report, so the log keeps it and stderr does not.
    static constexpr const char* kLibraryCount = "Libraries loaded : ";

    bool quiet;
    bool installed = false;
    std::mutex lock;
    std::set<std::string> told;
    std::string firstError;
};

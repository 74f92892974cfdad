#pragma once
// Diagnostics. Every report is a text with a message type handed to the one installed output
// (debugOutPut). The output objects build the text: each EngineInterface carries one of each kind,
// so a channel reports with, for instance, engine->showErrorMessage("Value", 7).
#include <atomic>
#include <string>

#include "morvane/api.h"
#include "morvane/vek_string.h"
#include "win32/guid.h"

class EngineInterface;

// Message types.
constexpr int KRO_MSG_DEBUG = 0;
constexpr int KRO_MSG_ERROR = 1;
constexpr int KRO_MSG_INFO = 2;
constexpr int KRO_MSG_MESSAGE = 3;  // also shown in a message box

class MORVANE_API DebugMessage {
public:
    DebugMessage();
    virtual ~DebugMessage();
    virtual const char* GetDebugMessage();  // null when no text was set
    virtual int GetMessageType();
    virtual void SetDebugMessage(const char* text);
    virtual void SetMessageType(int type);

private:
    Vek_String text;
    int type = KRO_MSG_DEBUG;
};

class MORVANE_API DebugOutPut {
public:
    DebugOutPut();
    virtual ~DebugOutPut();
    virtual void ShowDebugMessage(DebugMessage* message);  // nothing in the base
    virtual void SetUseDebug(bool use);

protected:
    std::atomic<bool> useDebug;  // switched by the host thread while a worker may report
};

// The installed output: appends one dated line per report to "error.log" in the install folder
// (when the registry value WriteErrorLog is not "No") and shows type-3 reports in a message box.
class MORVANE_API ErrorLogOutPut : public DebugOutPut {
public:
    explicit ErrorLogOutPut(EngineInterface* engine);
    void ShowDebugMessage(DebugMessage* message) override;
    bool GetIfWriteLog() const { return writeLog; }

private:
    bool writeLog;
    EngineInterface* engine;
};

// Null until an output is installed; the output objects read it on every call.
extern MORVANE_API DebugOutPut* debugOutPut;

// A host's view of the reports, beside the installed output (the player tells errors on stderr):
// every report handed to the installed output is then handed to the listener too, from the first
// report of engine initialisation to the last of its release. Muting the output while the engine
// waits for a worker thread mutes the listener as well. Null (the default) for none; set it while
// no engine runs.
MORVANE_API void SetReportListener(DebugOutPut* listener);
// Mutes (false) or unmutes the installed output and the listener.
MORVANE_API void SetOutputUse(bool use);

// A file's path in a report, shown as this platform writes paths ("/"), whatever separators the
// system built it with: a report names a file so that it can be found and pasted into a shell.
// A cause, when one is given, follows the path after a colon. The path is kept as it is wherever
// it is stored; only its showing changes.
class MORVANE_API ReportPath {
public:
    explicit ReportPath(const char* path, const std::string& cause = {});
    const std::string& Text() const { return text; }

private:
    std::string text;
};

// Output object of type 0. The call operators build the text (at most 499 characters) and end in
// the virtual ShowMessage, so each derived object reports with its own type. They do nothing while
// no output is installed or when their text is null.
class MORVANE_API ShowDebugMessage {
public:
    static constexpr int kMaxText = 499;

    ShowDebugMessage();
    virtual ~ShowDebugMessage();
    // Reports the text with this object's type; without an installed output, shows a message box.
    virtual void ShowMessage(const char* text);

    void operator()(const char* text);
    void operator()(const char* text, const char* more);  // text, blank, more
    void operator()(const char* text, const ReportPath& path);  // text, blank, the path shown
    void operator()(const ReportPath& path);
    void operator()(const char* text, int value);         // text, blank, decimal
    void operator()(const char* text, float value);       // text, blank, 5 significant digits
    void operator()(float value);                         // 50 significant digits
    void operator()(int value);                           // through float
    void operator()(unsigned long value);                 // through float
    void operator()(double value);                        // through float
    void operator()(GUID guid);                           // 8-4-4-4-12 upper-case hexadecimal

protected:
    void Report(int type, const char* text);
};

class MORVANE_API ShowErrorMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};

class MORVANE_API ShowInfoMessage : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};

class MORVANE_API ShowMessageBox : public ShowDebugMessage {
public:
    using ShowDebugMessage::operator();
    void ShowMessage(const char* text) override;
};

// Writes into the engine's ten debug text lines (never into the log). Text and value are joined
// without a blank.
class MORVANE_API ShowDebug {
public:
    explicit ShowDebug(EngineInterface* engine = nullptr);

    void operator()(const char* text, int line);
    void operator()(float value, int line);         // 10 significant digits
    void operator()(int value, int line);           // through float
    void operator()(unsigned int value, int line);  // through float
    void operator()(double value, int line);        // through float
    void operator()(const char* text, float value, int line);  // nothing for a text over 350 characters
    void operator()(const char* text, int value, int line);    // nothing for a text over 350 characters
    void operator()(const char* text, const char* more, int line);  // nothing at 400 characters or more

    EngineInterface* engine;
};

namespace diagnostics {
// The GUID in the form the reports use (36 characters).
MORVANE_API void FormatGuid(const GUID& guid, char out[37]);
// A float with `digits` significant digits, as the run-time library's _gcvt gives it.
MORVANE_API void FormatFloat(double value, int digits, char* out, int size);
}  // namespace diagnostics

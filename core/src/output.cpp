// Output objects: they build a report's text and hand it to the installed output.
#include <cstdio>
#include <cstring>
#include <string>

#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "win32/message_box.h"
#include "win32/paths.h"

// The installed output that every report goes to. While it is null, the operator() forms drop
// their text, and Report falls back to a message box.
DebugOutPut* debugOutPut = nullptr;

namespace {
// The listener receives a second copy of each report, but only while debugOutPut is set. Being
// atomic, it can be swapped while worker threads read it.
std::atomic<DebugOutPut*> reportListener{nullptr};  // read by worker threads that report
}  // namespace

void SetReportListener(DebugOutPut* listener) { reportListener = listener; }

// Applies the same on/off setting to the installed output and to the listener, skipping whichever
// of them is absent.
void SetOutputUse(bool use) {
    if (debugOutPut) debugOutPut->SetUseDebug(use);
    if (DebugOutPut* listener = reportListener) listener->SetUseDebug(use);
}

namespace diagnostics {

// Writes the 8-4-4-4-12 uppercase hex form without braces. That is 36 characters plus the
// terminator, hence the 37-byte buffer.
void FormatGuid(const GUID& g, char out[37]) {
    std::snprintf(out, 37, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// `digits` counts significant digits under %g. snprintf cuts the result to fit `size` and always
// ends it.
void FormatFloat(double value, int digits, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "%.*g", digits, value);
}

}  // namespace diagnostics

// The path is converted to its native form first, and ": cause" is appended only when a cause is
// given. For example, cause "access denied" gives "<native path>: access denied".
ReportPath::ReportPath(const char* path, const std::string& cause) : text(win32::NativePath(path)) {
    if (!cause.empty()) text += ": " + cause;
}

// ---- DebugMessage and DebugOutPut ----

DebugMessage::DebugMessage() = default;
DebugMessage::~DebugMessage() = default;
const char* DebugMessage::GetDebugMessage() { return text.GetString(); }
int DebugMessage::GetMessageType() { return type; }
void DebugMessage::SetDebugMessage(const char* value) { text.SetString(value); }
void DebugMessage::SetMessageType(int value) { type = value; }

DebugOutPut::DebugOutPut() : useDebug(true) {}
DebugOutPut::~DebugOutPut() = default;
void DebugOutPut::ShowDebugMessage(DebugMessage*) {}
void DebugOutPut::SetUseDebug(bool use) { useDebug = use; }

// ---- ShowDebugMessage and its kinds ----

namespace {

// Any type that is not listed here, including unknown values, gets the caption "Message".
const char* CaptionOf(int type) {
    switch (type) {
        case KRO_MSG_DEBUG: return "Debug";
        case KRO_MSG_ERROR: return "Error";
        case KRO_MSG_INFO: return "Info";
        default: return "Message";
    }
}

// Built texts are cut at 499 characters.
std::string Cut(std::string text) {
    // Shorter texts pass unchanged; only the tail beyond kMaxText is dropped.
    if (text.size() > ShowDebugMessage::kMaxText) text.resize(ShowDebugMessage::kMaxText);
    return text;
}

// Formats into a 128-byte stack buffer and returns it as a std::string, so the buffer is not used
// after the call.
std::string FloatText(double value, int digits) {
    char buf[128];
    diagnostics::FormatFloat(value, digits, buf, sizeof buf);
    return buf;
}

}  // namespace

ShowDebugMessage::ShowDebugMessage() = default;
ShowDebugMessage::~ShowDebugMessage() = default;

// The message is a local object, so it exists only for the length of the two ShowDebugMessage
// calls.
void ShowDebugMessage::Report(int type, const char* text) {
    DebugMessage message;
    message.SetDebugMessage(text);
    message.SetMessageType(type);
    if (debugOutPut) {
        debugOutPut->ShowDebugMessage(&message);
        if (DebugOutPut* listener = reportListener) listener->ShowDebugMessage(&message);
    } else
        MessageBoxA(nullptr, text ? text : "", CaptionOf(type), MB_OK);
}

// The four kinds differ only in the message type they pass to Report.
void ShowDebugMessage::ShowMessage(const char* text) { Report(KRO_MSG_DEBUG, text); }
void ShowErrorMessage::ShowMessage(const char* text) { Report(KRO_MSG_ERROR, text); }
void ShowInfoMessage::ShowMessage(const char* text) { Report(KRO_MSG_INFO, text); }
void ShowMessageBox::ShowMessage(const char* text) { Report(KRO_MSG_MESSAGE, text); }

// A null output or null text gives nothing at all, not even the message box. Only a direct
// ShowMessage call reaches Report's box fallback.
void ShowDebugMessage::operator()(const char* text) {
    if (!debugOutPut || !text) return;
    ShowMessage(Cut(text).c_str());
}

void ShowDebugMessage::operator()(const char* text, const char* more) {
    if (!debugOutPut || !text) return;
    // A null `more` still leaves the separating space: ("Value", nullptr) gives "Value ".
    ShowMessage(Cut(std::string(text) + " " + (more ? more : "")).c_str());
}

// The ReportPath forms go through the text forms, so they are dropped and cut in the same way.
void ShowDebugMessage::operator()(const char* text, const ReportPath& path) { (*this)(text, path.Text().c_str()); }

void ShowDebugMessage::operator()(const ReportPath& path) { (*this)(path.Text().c_str()); }

void ShowDebugMessage::operator()(const char* text, int value) {
    if (!debugOutPut || !text) return;
    ShowMessage(Cut(std::string(text) + " " + std::to_string(value)).c_str());
}

// Five significant digits: 3.14159265 is shown as "3.1416".
void ShowDebugMessage::operator()(const char* text, float value) {
    if (!debugOutPut || !text) return;
    ShowMessage(Cut(std::string(text) + " " + FloatText(value, 5)).c_str());
}

// With 50 significant digits the float's full binary value is written out, e.g. 0.1f shows as
// 0.100000001490116119384765625.
void ShowDebugMessage::operator()(float value) {
    if (!debugOutPut) return;
    ShowMessage(Cut(FloatText(value, 50)).c_str());
}

// Integers and doubles are turned into float first, so large values lose precision: 16777217 is
// shown as 16777216.
void ShowDebugMessage::operator()(int value) { (*this)(static_cast<float>(value)); }
void ShowDebugMessage::operator()(unsigned long value) { (*this)(static_cast<float>(value)); }
void ShowDebugMessage::operator()(double value) { (*this)(static_cast<float>(value)); }

// The GUID text always fits within the limit, so it is not cut.
void ShowDebugMessage::operator()(GUID guid) {
    if (!debugOutPut) return;
    char text[37];
    diagnostics::FormatGuid(guid, text);
    ShowMessage(text);
}

// ---- ShowDebug: the engine's debug text lines ----

ShowDebug::ShowDebug(EngineInterface* engineInterface) : engine(engineInterface) {}

namespace {
// Nothing is written without an engine and its extension; `line` is passed through unchanged.
void DebugLine(EngineInterface* engine, const std::string& text, int line) {
    if (engine && engine->ext) engine->ext->DebugOut(text.c_str(), line);
}
}  // namespace

void ShowDebug::operator()(const char* text, int line) {
    if (!text) return;
    DebugLine(engine, text, line);
}

// Numbers for the engine's debug lines get 10 significant digits.
void ShowDebug::operator()(float value, int line) { DebugLine(engine, FloatText(value, 10), line); }
void ShowDebug::operator()(int value, int line) { (*this)(static_cast<float>(value), line); }
void ShowDebug::operator()(unsigned int value, int line) { (*this)(static_cast<float>(value), line); }
void ShowDebug::operator()(double value, int line) { (*this)(static_cast<float>(value), line); }

// A text longer than 350 characters is dropped entirely, not cut.
void ShowDebug::operator()(const char* text, float value, int line) {
    if (!text || std::strlen(text) > 350) return;
    DebugLine(engine, text + FloatText(value, 10), line);
}

void ShowDebug::operator()(const char* text, int value, int line) {
    if (!text || std::strlen(text) > 350) return;
    DebugLine(engine, text + std::to_string(value), line);
}

// Both texts are needed, and together they must stay under 400 characters or nothing is written.
void ShowDebug::operator()(const char* text, const char* more, int line) {
    if (!text || !more || std::strlen(text) + std::strlen(more) >= 400) return;
    DebugLine(engine, std::string(text) + more, line);
}

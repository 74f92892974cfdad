// The installed output: one dated line per report in "error.log" of the install folder.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "win32/date_time.h"
#include "win32/message_box.h"
#include "win32/paths.h"

namespace {
// One lock around the append, so that reports from several threads do not interleave.
std::mutex logLock;

bool EqualsNoCase(const char* a, const char* b) { return win32::Lower(a) == win32::Lower(b); }
}  // namespace

ErrorLogOutPut::ErrorLogOutPut(EngineInterface* engineInterface) : writeLog(true), engine(engineInterface) {
    if (!engine || !engine->ext) return;
    char value[100] = {};
    if (!engine->ext->GetRegData("WriteErrorLog", value, 99)) {
        engine->ext->SetRegData("WriteErrorLog", "No");
        writeLog = false;
    } else if (EqualsNoCase(value, "No")) {
        writeLog = false;
    }
}

void ErrorLogOutPut::ShowDebugMessage(DebugMessage* message) {
    if (!useDebug || !message || !message->GetDebugMessage()) return;
    const char* text = message->GetDebugMessage();
    int type = message->GetMessageType();

    if (writeLog && engine) {
        const char* installDir = engine->GetInstallDir();
        // Without an install folder there is no log to write (it would land in the file-system root).
        if (installDir && *installDir) {
            char date[32] = {}, time[32] = {};
            GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "HH':'mm':'ss", time, sizeof time);
            GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "yyyy'-'MM'-'dd", date, sizeof date);
            const char* prefix = type == KRO_MSG_DEBUG   ? "Debug: "
                                 : type == KRO_MSG_ERROR ? "Error: "
                                 : type == KRO_MSG_INFO  ? "Info : "
                                                         : "";
            std::string line = std::string(date) + " " + time + " " + prefix + text + "\r\n";
            std::string path = win32::NativePath(std::string(installDir) + "\\error.log");
            std::lock_guard guard(logLock);
            if (FILE* f = std::fopen(path.c_str(), "ab")) {
                std::fwrite(line.data(), 1, line.size(), f);
                std::fclose(f);
            }
        }
    }
    if (type == KRO_MSG_MESSAGE) MessageBoxA(nullptr, text, "Message", MB_OK);
}

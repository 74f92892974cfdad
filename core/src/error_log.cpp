// The installed output: one dated line per report in "error.log" of the install folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "win32/compare_no_case.h"
#include "win32/date_time.h"
#include "win32/file_handle.h"
#include "win32/message_box.h"

namespace {
// One lock around the append, so that reports from several threads do not interleave.
std::mutex logLock;
}  // namespace

ErrorLogOutPut::ErrorLogOutPut(EngineInterface* engineInterface) : writeLog(true), engine(engineInterface) {
    if (!engine || !engine->ext) return;
    char value[100] = {};
    if (!engine->ext->GetRegData("WriteErrorLog", value, sizeof value)) {
        engine->ext->SetRegData("WriteErrorLog", "No");
        writeLog = false;
    } else if (win32::EqualNoCase(value, "No")) {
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
            std::string path = std::string(installDir) + "\\error.log";
            std::lock_guard guard(logLock);
            // Something other than a file in its place (a named pipe) must not hold up the report.
            int file = win32::OpenRegularFile(path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
            if (file >= 0) {
                struct stat before;
                const bool sized = ::fstat(file, &before) == 0;
                size_t done = 0;
                while (done < line.size()) {
                    ssize_t n = ::write(file, line.data() + done, line.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    done += static_cast<size_t>(n);
                }
                // A line cut off (a full disk, the file-size limit) is taken back: the log holds
                // whole lines only.
                if (done < line.size() && sized) (void)::ftruncate(file, before.st_size);
                ::close(file);
            }
        }
    }
    if (type == KRO_MSG_MESSAGE) MessageBoxA(nullptr, text, "Message", MB_OK);
}

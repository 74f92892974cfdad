/*
 * Supplies the local clock time as a SYSTEMTIME and formats it through a small picture language
 * that the date and time formatters share. GetLocalTime fills the fields from localtime_r and from
 * the system clock's milliseconds. FormatPicture walks the format and turns runs of pattern
 * letters into zero-padded numbers. It copies quoted and unknown text as it stands, then copies
 * the result with its terminator into the caller's buffer.
 */
#include "win32/date_time.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills a tm the caller owns, so concurrent callers never share one result buffer.
    localtime_r(&t, &tm);
    // This is the part past the last whole second, from 0 to 999.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms);
}

namespace {

// Expands a format picture: runs of y, M, d, H, h, m, s become numbers, '…' quotes literal text.
int FormatPicture(const SYSTEMTIME* time, const char* format, char* out, int size) {
    SYSTEMTIME now;
    // A null time means the current local time.
    if (!time) {
        GetLocalTime(&now);
        time = &now;
    }
    if (!format) return 0;
    std::string text;
    for (const char* p = format; *p;) {
        char c = *p;
        if (c == '\'') {
            ++p;
            while (*p && *p != '\'') text += *p++;
            // An unclosed quote takes the rest of the format as literal text.
            if (*p) ++p;
            continue;
        }
        int run = 0;
        while (p[run] == c) ++run;
        // A single letter pads to width 1 and a longer run to width 2. For the year, "y" prints 5
        // for 2005, "yy" prints 05, and "yyy" or longer prints all four digits.
        int value = -1, width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'y': value = run >= 3 ? time->wYear : time->wYear % 100; width = run >= 3 ? 4 : run; break;
            case 'M': value = time->wMonth; break;
            case 'd': value = time->wDay; break;
            case 'H': value = time->wHour; break;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            case 'h': value = time->wHour % 12 == 0 ? 12 : time->wHour % 12; break;
            case 'm': value = time->wMinute; break;
            case 's': value = time->wSecond; break;
            default: break;
        }
        if (value < 0) {
            // Characters that are not pattern letters, such as '-' or ':', are copied as the whole
            // run.
            text.append(p, run);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%0*d", width, value);
            text += buf;
        }
        p += run;
    }
    // The buffer must also hold the terminator. A 10-character result needs a size of 11 and
    // returns 11, and a null or smaller buffer returns 0.
    if (!out || size <= static_cast<int>(text.size())) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size() + 1);
}

}  // namespace

// The locale and flag arguments are ignored, and both entry points share one formatter.
int GetDateFormatA(LCID, DWORD, const SYSTEMTIME* time, const char* format, char* out, int size) {
    return FormatPicture(time, format, out, size);
}

int GetTimeFormatA(LCID, DWORD, const SYSTEMTIME* time, const char* format, char* out, int size) {
    return FormatPicture(time, format, out, size);
}

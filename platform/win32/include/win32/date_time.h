#pragma once
// Local date and time, and their formatting with Windows format pictures such as
// "yyyy'-'MM'-'dd" and "HH':'mm':'ss" (quoted text is copied as it stands).
#include "win32/types.h"

struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

WIN32_API void GetLocalTime(SYSTEMTIME* out);
// Formats `time` (the current local time when null) into `out`; returns the characters written
// including the NUL, or 0 when the buffer is too small.
WIN32_API int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, const char* format, char* out,
                             int size);
WIN32_API int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, const char* format, char* out,
                             int size);

#pragma once
// A recursive lock with the Win32 critical-section calls.
#include "win32/types.h"

struct CRITICAL_SECTION {
    void* impl = nullptr;
};

WIN32_API void InitializeCriticalSection(CRITICAL_SECTION* section);
WIN32_API void DeleteCriticalSection(CRITICAL_SECTION* section);
WIN32_API void EnterCriticalSection(CRITICAL_SECTION* section);
WIN32_API void LeaveCriticalSection(CRITICAL_SECTION* section);

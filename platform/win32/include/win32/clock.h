#pragma once
// Time and the run-time library's random numbers.
#include "win32/types.h"

// Milliseconds since the process started (wraps at 32 bits like the original).
WIN32_API DWORD GetTickCount();
WIN32_API void Sleep(DWORD milliseconds);

namespace win32 {
// The run-time library's rand: results 0 to 32767, one sequence per process, seedable.
constexpr int kRandMax = 32767;
WIN32_API int Rand();
WIN32_API void SeedRand(unsigned int seed);
}  // namespace win32

#pragma once
// Environment variables of the emulated process environment. It is seeded from the real one on
// first use; changes stay inside the process's emulation, so the real PATH is never altered.
// Names are compared without regard to case.
#include "win32/types.h"

// Copies the value into the buffer and returns its length; when the buffer is too small, returns
// the size needed (length + 1) and writes nothing; 0 when the variable does not exist.
WIN32_API DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
// A null value deletes the variable.
WIN32_API BOOL SetEnvironmentVariableA(const char* name, const char* value);

#pragma once
// Text comparison without regard to case (ASCII letters), as the system compares names, pool
// names, folders and registry values.
#include "win32/types.h"

namespace win32 {
// True when both texts are given and equal without regard to case.
WIN32_API bool EqualNoCase(const char* a, const char* b);
// The same, but with the first characters equal as they stand: "Level" and "LEVEL" are equal,
// "level" is not equal to either.
WIN32_API bool EqualNoCaseAfterFirst(const char* a, const char* b);
}  // namespace win32

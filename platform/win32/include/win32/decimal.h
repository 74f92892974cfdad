#pragma once
// Numbers as people write them, in decimal digits. The run-time library's readers also take
// leading blanks, hexadecimal ("0x10" as 16, "0x1p4"), "inf" and "nan", which a number given on a
// command line or in a variable is never meant to be.
#include <string_view>

#include "win32/types.h"

namespace win32 {
// [+-] digits [. digits] [e [+-] digits], with digits before or after the point, as all of the
// text; a finite value. False for anything else.
WIN32_API bool ParseDecimal(std::string_view text, double* out);
// Decimal digits only (no sign), as all of the text, within a long. False for anything else.
WIN32_API bool ParseWholeDecimal(std::string_view text, long* out);
}  // namespace win32

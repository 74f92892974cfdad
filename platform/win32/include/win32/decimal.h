#pragma once
// Numbers as people write them, in decimal digits. The run-time library's readers also take
// leading blanks, hexadecimal ("0x10" as 16, "0x1p4"), "inf" and "nan", which a number given on a
// command line or in a variable is never meant to be.
#include <string_view>

#include "win32/types.h"

namespace win32 {
// One rule for every number: [+-] digits [. digits] [e [+-] digits] as all of the text, with a
// digit on at least one side of the point ("5.", ".5"), and "e" in either letter case.
// A finite value; false for anything else.
WIN32_API bool ParseDecimal(std::string_view text, double* out);
// A number of the same forms whose value is whole ("+7", "7.0", "1e2") and within a long; digits
// alone are read exactly to the long's ends. False for anything else.
WIN32_API bool ParseWholeDecimal(std::string_view text, long* out);
}  // namespace win32

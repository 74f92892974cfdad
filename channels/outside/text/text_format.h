#pragma once
// The text a text channel shows when values are linked to it: its own text with each
// placeholder replaced by the next value.
//   %d     the value without its fraction (as an integer)
//   %.Nf   the value with N decimals (N one digit)
//   %%     a percent sign
// Any other use of % is copied as it is, and so is a placeholder for which no value is left.
#include <string>
#include <vector>

namespace outside {
std::string FormatValues(const std::string& pattern, const std::vector<float>& values);
}

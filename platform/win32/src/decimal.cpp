#include "win32/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace win32 {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over decimal digits; false when there are none.
bool SkipDigits(std::string_view text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at != start;
}

bool SkipSign(std::string_view text, size_t& at) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    return true;
}

bool IsDecimal(std::string_view text) {
    size_t at = 0;
    SkipSign(text, at);
    const bool whole = SkipDigits(text, at);
    bool fraction = false;
    if (at < text.size() && text[at] == '.') fraction = SkipDigits(text, ++at);
    if (!whole && !fraction) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        SkipSign(text, ++at);
        if (!SkipDigits(text, at)) return false;
    }
    return at == text.size();
}
}  // namespace

bool ParseDecimal(std::string_view text, double* out) {
    if (!out || !IsDecimal(text)) return false;
    const std::string number(text);
    const double value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    *out = value;
    return true;
}

bool ParseWholeDecimal(std::string_view text, long* out) {
    size_t at = 0;
    if (!out || !SkipDigits(text, at) || at != text.size()) return false;
    const std::string digits(text);
    errno = 0;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    *out = value;
    return true;
}

}  // namespace win32

#include "win32/decimal.h"

#include <cerrno>
#include <climits>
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
    if (!out || !IsDecimal(text)) return false;
    const std::string number(text);
    long value = 0;
    if (number.find_first_of(".eE") == std::string::npos) {
        // Digits alone: exact up to the long's ends, where a double would round.
        errno = 0;
        value = std::strtol(number.c_str(), nullptr, 10);
        if (errno == ERANGE) return false;
    } else {
        // 2^63 is a double exactly: a whole double below it and not below -2^63 fits a long.
        constexpr double kLongEnd = 9223372036854775808.0;
        static_assert(LONG_MAX == 9223372036854775807L);
        const double real = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(real) || real != std::trunc(real) || real >= kLongEnd || real < -kLongEnd) return false;
        value = static_cast<long>(real);
    }
    *out = value;
    return true;
}

}  // namespace win32

/*
 * Expands a pattern by walking it once. Ordinary characters are copied, and each recognised
 * placeholder is replaced by the next float in order. A helper prints each value, either truncated
 * to a whole number for %d or with N fixed decimals.
 */
#include "text_format.h"

#include <cmath>
#include <cstdio>

namespace outside {

namespace {
// Room for any float printed with up to nine decimals.
constexpr size_t kNumberRoom = 64;

std::string Number(float value, int decimals) {
    char text[kNumberRoom];
    if (decimals < 0) {
        double whole = std::trunc(static_cast<double>(value));
        std::snprintf(text, sizeof text, "%.0f", std::isfinite(whole) ? whole : 0.0);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, std::isfinite(value) ? value : 0.0f);
    }
    return text;
}
}  // namespace

std::string FormatValues(const std::string& pattern, const std::vector<float>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t length = 0;  // of the placeholder after the %
        int decimals = -1;
        if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            length = 1;
        } else if (i + 3 < pattern.size() && pattern[i + 1] == '.' && pattern[i + 2] >= '0' && pattern[i + 2] <= '9' &&
                   pattern[i + 3] == 'f') {
            length = 3;
            decimals = pattern[i + 2] - '0';
        }
        // When the placeholder is not recognised, or no value is left, only the '%' is emitted and
        // the walk goes on from the next character. So "%x" comes out as "%x", and a third "%d"
        // with two values stays "%d".
        if (length == 0 || next >= values.size()) {
            out += '%';
            continue;
        }
        out += Number(values[next++], decimals);
        i += length;
    }
    return out;
}

}  // namespace outside

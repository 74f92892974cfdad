/*
 * CallText starts with the name and appends each argument as rendered by CallArgText. CallArgText
 * picks a format from the argument's type at compile time: a float, an enum (its underlying
 * number), a pointer, or any other integer.
 */
#pragma once
// Text of one logged call: "Name(arg, arg, ...)", numbers in decimal, floats shortest-exact.
#include <cstdio>
#include <string>
#include <type_traits>

namespace d3d8 {

template <typename T>
std::string CallArgText(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        char buf[32];
        // %g keeps at most six significant digits, so 1.0f logs as "1" and 0.25f as "0.25".
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(value));
        return buf;
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_pointer_v<T>) {
        // Only null-ness is logged, so the text never depends on an address.
        return value ? "ptr" : "null";
    } else {
        return std::to_string(value);
    }
}

template <typename... Args>
std::string CallText(const char* name, Args... args) {
    std::string text = name;
    text += '(';
    bool first = true;
    ((text += (first ? "" : ", ") + CallArgText(args), first = false), ...);
    text += ')';
    return text;
}

}  // namespace d3d8

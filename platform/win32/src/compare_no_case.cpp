/*
 * Case-insensitive equality of C strings, folding each byte through tolower; a null pointer on
 * either side never compares equal.
 */
#include "win32/compare_no_case.h"

#include <cctype>

namespace win32 {

bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        int x = std::tolower(static_cast<unsigned char>(*a)), y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// The first bytes must match exactly, so "Abc" and "abc" differ while "aBC" and "abc" are equal.
bool EqualNoCaseAfterFirst(const char* a, const char* b) { return a && b && a[0] == b[0] && EqualNoCase(a, b); }

}  // namespace win32

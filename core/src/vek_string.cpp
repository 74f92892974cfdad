#include "morvane/vek_string.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

Vek_String::Vek_String() : text(nullptr) {}

Vek_String::~Vek_String() { std::free(text); }

// The argument may be this string's own text or a part of it: the new block is filled before the
// old one is let go.
void Vek_String::SetString(const char* value) {
    char* copy = nullptr;
    if (value) {
        size_t n = strnlen(value, kMaxLength);
        copy = static_cast<char*>(std::malloc(n + 2));
        if (copy) {
            std::memcpy(copy, value, n);
            copy[n] = '\0';
        }
    }
    std::free(text);
    text = copy;
}

void Vek_String::AddString(const char* value) {
    if (!value) return;
    if (!text) {
        SetString(value);
        return;
    }
    size_t have = std::strlen(text);
    size_t room = kMaxLength - have;
    size_t n = strnlen(value, room);
    if (n == 0) return;
    // Its own text moves with the block: remember where in it the argument starts.
    const bool own = std::less_equal<>()(text, value) && std::less_equal<>()(value, text + have);
    const size_t offset = own ? static_cast<size_t>(value - text) : 0;
    char* grown = static_cast<char*>(std::realloc(text, have + n + 2));
    if (!grown) return;
    text = grown;
    std::memcpy(grown + have, own ? grown + offset : value, n);
    grown[have + n] = '\0';
}

void Vek_String::SetMaxCars(int n) {
    if (n < 1 || !text) return;
    if (std::strlen(text) > static_cast<size_t>(n)) text[n] = '\0';
}

void Vek_String::StrLwr() {
    if (!text) return;
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

void Vek_String::StrUpr() {
    if (!text) return;
    for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

char* Vek_String::MakeFULLName(char* buffer) {
    if (!buffer) return buffer;
    // The whole text, however long: the name left is a part of it, so it always fits the buffer.
    size_t n = std::strlen(buffer);
    for (size_t i = n; i-- > 1;) {
        if (buffer[i] == '\\' || buffer[i] == '/') {
            std::memmove(buffer, buffer + i + 1, n - i);  // includes the NUL
            return buffer;
        }
    }
    return buffer;
}

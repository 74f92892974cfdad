/*
 * Converts GUIDs to and from the 36-character hyphenated hexadecimal form and makes random ones.
 * Text is parsed into 16 bytes in order, and Data1 to Data3 are built big-endian from the first
 * eight, so the text reads as it prints.
 */
#include "win32/guid.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace win32 {

void GuidToText(const GUID& g, char out[kGuidTextLength + 1]) {
    // Digits are upper case with no braces, e.g. 0123ABCD-0001-0002-0304-05060708090A.
    std::snprintf(out, kGuidTextLength + 1, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

std::string GuidToText(const GUID& guid) {
    char buf[kGuidTextLength + 1];
    GuidToText(guid, buf);
    return buf;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool TextToGuid(const char* text, GUID* out) {
    if (!text || !out) return false;
    std::string s(text);
    // Braces are stripped only when both are present around 36 characters.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return false;
    uint8_t bytes[16];
    int n = 0;
    for (size_t i = 0; i < s.size();) {
        // Hyphens must sit at offsets 8, 13, 18 and 23; the 32 digits between them fill all 16
        // bytes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // The text "01234567-..." gives Data1 0x01234567.
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    *out = g;
    return true;
}

GUID MakeGuid(const char* text) {
    GUID g = GUID_NULL;
    // TextToGuid writes *out only on success, so bad or null text leaves GUID_NULL.
    TextToGuid(text, &g);
    return g;
}

}  // namespace win32

HRESULT CoCreateGuid(GUID* out) {
    if (!out) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
    // Each thread has its own engine, seeded once from random_device.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    uint64_t a = engine(), b = engine();
    // Both 64-bit draws fill all 16 bytes in the host's byte order.
    std::memcpy(out, &a, 8);
    std::memcpy(reinterpret_cast<char*>(out) + 8, &b, 8);
    // Version 4, variant 1, as random GUIDs carry.
    out->Data3 = static_cast<uint16_t>((out->Data3 & 0x0FFF) | 0x4000);
    out->Data4[0] = static_cast<uint8_t>((out->Data4[0] & 0x3F) | 0x80);
    return 0;
}

#pragma once
// GUIDs: 16 bytes with a 32-bit first field, compared bytewise.
#include <cstring>
#include <string>

#include "win32/types.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace win32 {
// Text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper case, 36 characters).
constexpr int kGuidTextLength = 36;
WIN32_API void GuidToText(const GUID& guid, char out[kGuidTextLength + 1]);
WIN32_API std::string GuidToText(const GUID& guid);
// Parses the 8-4-4-4-12 form (either case, optional braces); false on anything else.
WIN32_API bool TextToGuid(const char* text, GUID* out);
// GUID literal for constants: MakeGuid("A63CF26F-EEF8-2C3B-886C-A61DC20DB9A5"); null GUID when malformed.
WIN32_API GUID MakeGuid(const char* text);
}  // namespace win32

WIN32_API HRESULT CoCreateGuid(GUID* out);

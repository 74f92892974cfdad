#pragma once
// Vek_String: an owned heap text of at most 65,534 characters. No text (null) is distinct from "".
#include "morvane/api.h"

class MORVANE_API Vek_String {
public:
    static constexpr int kMaxLength = 0xFFFE;

    Vek_String();
    virtual ~Vek_String();
    Vek_String(const Vek_String&) = delete;
    Vek_String& operator=(const Vek_String&) = delete;

    // A copy of text (null leaves no text); longer texts keep their first 65,534 characters.
    void SetString(const char* text);
    // Appends a copy, cut so the total stays within the limit; null does nothing.
    void AddString(const char* text);
    const char* GetString() const { return text; }
    // Cuts the text to n characters when longer; n below 1 does nothing.
    void SetMaxCars(int n);
    void StrLwr();
    void StrUpr();
    // Replaces the buffer's text by the part after its last "\" or "/" (position 0 is not examined)
    // and returns the buffer. The whole text is examined, however long.
    static char* MakeFULLName(char* buffer);

private:
    char* text;
};

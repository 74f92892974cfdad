#pragma once
// TextChannel: the interface of the text value channel, type 2CBA40D2-0F31-E3FD-93E0-EFD2E9777DFF
// ("Text"). Other libraries reach it only through links: they include this header (target
// outside_text_interface) and call its operations.
//
// Virtual operations: the twelve of Vek_Channel, then GetText (slot 12) and SetText (slot 13).
//
// The channel of this library holds one text (empty when made) and has two links: "Text" (link 0,
// single), for another text channel: while one is linked, the first read in a frame takes a copy
// of that channel's text; and "Values" (link 1, a list of float channels): while any is linked,
// the text shown is the channel's text with each placeholder replaced by the next value, read in
// list order once per frame ("%d" the value without its fraction, "%.Nf" with N decimals, "%%" a
// percent sign; anything else, and a placeholder no value is left for, stays as it is). GetText
// returns the channel's own buffer, and the same buffer on every call while the text shown stays
// the same, so a caller may keep positions inside it from one call to the next.
//
// File record: the channel base record, then
//   "TXTV"  one block: the text and its terminating NUL.
// Loading takes the tag when it is next and keeps at most kMaxTextLength characters of it.
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_TEXT_CHANNEL_GUID = {
    0x2CBA40D2, 0x0F31, 0xE3FD, {0x93, 0xE0, 0xEF, 0xD2, 0xE9, 0x77, 0x7D, 0xFF}};

class TextChannel : public Vek_Channel {
public:
    // The longest text a channel takes from a file.
    static constexpr int kMaxTextLength = 65535;

    // Slot 12: the text of this frame; never null for the channel of this library.
    virtual const char* GetText() = 0;
    // Slot 13: copies the text (null: the empty text); it is this frame's text (a linked text
    // replaces it from the next frame on).
    virtual void SetText(const char* text) = 0;
};

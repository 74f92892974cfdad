#pragma once
// ProgressTextChannel: the interface of the progress display, type
// D5CA9C98-C9AC-7487-2F4D-6F99D9D9B952, which a long computation (the lightmap bake) creates
// privately with EngineInterface::InitChannelFromType, feeds and deletes. Callers include this
// header (target outside_progress_text_interface) and call it by slot.
//
// Virtual operations: the twelve of Vek_Channel, then
//   slot 12 SetProgressText(const char*)   the line shown (at most kMaxText characters kept)
//   slot 13 ShowProgress()                 shows the display
//   slot 14 HideProgress()                 hides it
//   slot 15 SetProgressFraction(float)     the part done, kept within 0 to 1
//   slot 16 GetProgressText()
//   slot 17 GetProgressFraction()
//   slot 18 GetIfShown()
// Append, never reorder.
//
// The display of this library is the debugger output: while shown, every change writes one line
// "Progress: <text> <percent>%" (the percentage truncated), and hiding or deleting a shown
// display writes "Progress: closed".
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_PROGRESS_TEXT_GUID = {
    0xD5CA9C98, 0xC9AC, 0x7487, {0x2F, 0x4D, 0x6F, 0x99, 0xD9, 0xD9, 0xB9, 0x52}};

class ProgressTextChannel : public Vek_Channel {
public:
    static constexpr int kMaxText = 1000;

    virtual void SetProgressText(const char* text) = 0;
    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    virtual void SetProgressFraction(float fraction) = 0;
    virtual const char* GetProgressText() = 0;
    virtual float GetProgressFraction() = 0;
    virtual bool GetIfShown() = 0;
};

#pragma once
// Kro_FloatChannel: the float value channel, type 38A92F0B-AC6E-138B-8D30-B9EDE4F761D8 ("Value").
// It is a channel class other libraries derive from: they link against this library, include
// this header and name the float type as the base type of their own type record.
//
// Virtual operations: the twelve of Vek_Channel, then GetFloat (slot 12), GetOldFloat (slot 13)
// and SetFloat (slot 14). Derived classes append theirs after SetFloat.
//
// A plain float channel holds one value (0.0 when made) and has one link, "Value" (link 0,
// single), for a float channel of any kind: while one is linked, the first read in a frame takes
// that channel's value. Every read in the frame then returns the stored value, so callers see one
// value per frame unless it is set in between. Derived channels keep what they compute in
// `value`.
//
// File record: the channel base record, then
//   "FLTV"  one block of 4 bytes: the stored value, a little-endian float.
// Loading takes the tag when it is next; a block of another size is skipped with a report and
// leaves the value as it was.
#include "morvane/vek_channel.h"

#ifndef KRO_VALUE_API
#define KRO_VALUE_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_FLOAT_CHANNEL_GUID = {
    0x38A92F0B, 0xAC6E, 0x138B, {0x8D, 0x30, 0xB9, 0xED, 0xE4, 0xF7, 0x61, 0xD8}};

namespace outside {
// A float read as a switch: 1.0 or more is on, anything else (NaN included) is off.
inline bool IsSwitchOn(float value) { return value >= 1.0f; }
}  // namespace outside

class KRO_VALUE_API Kro_FloatChannel : public Vek_Channel {
public:
    // The record tag of the stored value.
    static constexpr const char* kValueTag = "FLTV";

    Kro_FloatChannel();
    ~Kro_FloatChannel() override;

    // Reads the value (GetFloat) and drops it, so a linked value or a derived computation runs
    // once per frame even when nobody reads it.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;

    // Slot 12: the value of this frame.
    virtual float GetFloat();
    // Slot 13: the stored value as it stands, without reading a linked value or computing: the
    // last value read, computed or set (before the frame's first read, the previous frame's).
    virtual float GetOldFloat();
    // Slot 14: stores the value; it is this frame's value (a linked value replaces it from the
    // next frame on).
    virtual void SetFloat(float newValue);

protected:
    // The channel's current value.
    float value = 0.0f;
};

#pragma once
// FrameTimeSource: the interface of the frame time base, type 7D49116B-74E6-C09C-AD5E-29008DBC82A1.
// A channel that needs the frame's elapsed time makes a private instance with
// EngineInterface::InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, no group, no children), keeps
// it and deletes it. Include this header through the target outside_time_base_interface.
//
// Virtual operations: the twelve of Vek_Channel, then GetFrameTime (slot 12), SetFixedFrameTime
// (slot 13) and GetFixedFrameTime (slot 14).
//
// GetFrameTime is the elapsed time of the current frame in frame units: 1.0 stands for 1/25 s, so
// seconds = value * 0.04. It is measured on the first call of each tree count (the group's for a
// grouped instance, else the engine's) as the time since this instance's previous measurement,
// from the operating system's monotonic clock; every later call with the same tree count returns
// the same value. An instance's first measurement, and the first after leaving the fixed step,
// is 1.0 (there is no earlier one to measure from). A caller that reads every frame thus gets the
// frame's duration; one that skips frames gets the time since its last reading.
//
// Fixed step: while a step greater than 0 is set, every measurement yields that step and the
// clock is not read, which makes runs repeatable. The environment variable
// MORVANE_FIXED_FRAME_TIME (frame units, for example "1" for 25 frames per second) sets it when
// an instance is made; SetFixedFrameTime sets or (with 0 or less) clears it.
//
// File record: the channel base record, then
//   "TMFS"  one block of 4 bytes: the fixed step, a little-endian float (0: measured).
// Loading a step greater than 0 sets it; 0 or a missing tag leaves the instance as it was made.
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_FRAME_TIME_SOURCE_GUID = {
    0x7D49116B, 0x74E6, 0xC09C, {0xAD, 0x5E, 0x29, 0x00, 0x8D, 0xBC, 0x82, 0xA1}};

// The environment variable read for the fixed step.
inline constexpr const char* KRO_FIXED_FRAME_TIME_VARIABLE = "MORVANE_FIXED_FRAME_TIME";

class FrameTimeSource : public Vek_Channel {
public:
    // Slot 12: the elapsed time of the current frame (1.0 = 1/25 s).
    virtual float GetFrameTime() = 0;
    // Slot 13: a step greater than 0 fixes every later measurement to it; 0 or less (or NaN)
    // returns to the clock. The value of a frame already measured does not change.
    virtual void SetFixedFrameTime(float step) = 0;
    // Slot 14: the fixed step, 0 while measuring.
    virtual float GetFixedFrameTime() = 0;
};

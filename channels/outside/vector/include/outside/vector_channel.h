#pragma once
// Kro_VectorChannel: the interface of the vector value channel, type
// E0544612-D451-A211-7D9F-97618D64BDEF ("Value Vector"). Other libraries reach it only through
// links: they include this header (target outside_vector_interface) and call its operations.
//
// Virtual operations: the twelve of Vek_Channel, then GetVector (slot 12) and SetVector (slot 13).
//
// The channel of this library holds one vector ((0, 0, 0) when made) and has one link, "Value
// Vector" (link 0, single), for another vector channel: while one is linked, the first read in a
// frame takes that channel's vector. Every read in the frame then returns the stored vector, so
// callers see one vector per frame unless it is set in between.
//
// File record: the channel base record, then
//   "VECV"  one block of 12 bytes: x, y, z as little-endian floats.
// Loading takes the tag when it is next; a block of another size is skipped with a report and
// leaves the vector as it was.
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_VECTOR_CHANNEL_GUID = {
    0xE0544612, 0xD451, 0xA211, {0x7D, 0x9F, 0x97, 0x61, 0x8D, 0x64, 0xBD, 0xEF}};

class Kro_VectorChannel : public Vek_Channel {
public:
    // Slot 12: the vector of this frame.
    virtual D3DXVECTOR3 GetVector() = 0;
    // Slot 13: stores the vector; it is this frame's vector (a linked vector replaces it from the
    // next frame on).
    virtual void SetVector(D3DXVECTOR3 vector) = 0;
};

#pragma once
// SampleWorldSettings ("World Settings", type 0FAD2ECC-3A87-47A5-8B31-6722F40C5BA1): the sample's
// own channel that keeps settings of the ODE World in a group file. The world is a unique channel
// that saves nothing of its own; a project that wants it stepped at a fixed rate holds one of these,
// which hands its frame frequency to the world when it is loaded and whenever it is set.
//
// Virtual operations: the twelve of Vek_Channel, then SetFrameFrequency (slot 12) and
// GetFrameFrequency (slot 13).
//
// File record: the channel base record, then
//   "WSFF"  one block of 4 bytes: the frame frequency, a little-endian int32.
// A missing tag, or a block of another size (reported), leaves the frequency as it was.
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_SAMPLE_WORLD_SETTINGS_GUID = {
    0x0FAD2ECC, 0x3A87, 0x47A5, {0x8B, 0x31, 0x67, 0x22, 0xF4, 0x0C, 0x5B, 0xA1}};

class __attribute__((visibility("default"))) SampleWorldSettings : public Vek_Channel {
public:
    static constexpr const char* kFrameFrequencyTag = "WSFF";

    SampleWorldSettings();

    bool SaveChannel(VekFileSaver& saver) override;
    // Reads the record and hands the frequency to the world.
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the ODE World.
    void DoDependencyInit(Vek_List* dependencies) override;

    // Steps per second of the world (clamped to 0..200 as the world clamps it; 0 steps once a
    // frame with the frame's time), handed to the world at once.
    virtual void SetFrameFrequency(int frequency);
    virtual int GetFrameFrequency();

private:
    void ApplyToWorld();

    int frameFrequency = 0;
};

/*
 * Keeps a frame frequency for the engine's ODE world and pushes it there each time it changes.
 * SetFrameFrequency clamps the value, stores it and calls ApplyToWorld. The frequency is saved as
 * a tag after the base channel record, and LoadChannel goes through SetFrameFrequency, so a loaded
 * value is clamped and applied the same way.
 */
#include "sample/world_settings.h"

#include <new>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "physics/ode_world.h"

SampleWorldSettings::SampleWorldSettings() { SetChannelName("World Settings"); }

void SampleWorldSettings::SetFrameFrequency(int frequency) {
    // Clamps the value, for example -5 to 0 and anything above kMaxFrameFrequency to that maximum.
    frameFrequency = frequency < 0 ? 0 : frequency > Kro_ODE_World::kMaxFrameFrequency ? Kro_ODE_World::kMaxFrameFrequency
                                                                                       : frequency;
    ApplyToWorld();
}

int SampleWorldSettings::GetFrameFrequency() { return frameFrequency; }

// The world is fetched when needed rather than kept: it is the engine's, and made on first request.
void SampleWorldSettings::ApplyToWorld() {
    // With no engine the value is only stored.
    if (!engine) return;
    if (auto* world = static_cast<Kro_ODE_World*>(engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr)))
        world->SetFrameFrequency(frameFrequency);
}

bool SampleWorldSettings::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt(kFrameFrequencyTag, frameFrequency);
    return true;
}

bool SampleWorldSettings::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    // The tag follows the base record, so the base record must be read first.
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    if (loader.NextTag(kFrameFrequencyTag)) {
        int32_t frequency = 0;
        // If the block is not exactly 4 bytes, the frequency keeps its current value.
        if (loader.ReadExact(&frequency, sizeof frequency))
            SetFrameFrequency(frequency);
        else if (engine)
            engine->showErrorMessage("Frame frequency of the wrong size ignored in channel",
                                     GetChannelName() ? GetChannelName() : "");
    }
    // A missing tag does not count as a failure.
    return true;
}

void SampleWorldSettings::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_ODE_WORLD_GUID, dependencies);
}

extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type =
        MakeChannelType("World Settings", KRO_SAMPLE_WORLD_SETTINGS_GUID, KRO_SAMPLE_WORLD_SETTINGS_GUID);
    return &type;
}

// If allocation fails, this returns null instead of throwing.
extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) SampleWorldSettings; }

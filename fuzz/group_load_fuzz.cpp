// A channel-group buffer through the real group loader, with the real channel libraries
// installed. A group that loads is then run for two frames (every channel called, so links,
// public calls and parameters made from the file are resolved) and saved to memory. The device
// channel and its device exist from the start and every frame lasts 1/25 s, so the scene
// channels' drawing paths and the time-driven paths run on every input.
#include <cstdio>

#include "d3d8/device_control.h"
#include "fuzz_support.h"
#include "outside/frame_time_source.h"
#include "scene/device_channel.h"
#include "win32/environment.h"

namespace {
host::Engine* engine = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
    d3d8::Options options;
    options.useRenderer = false;  // draws are recorded: the channels' paths are what is fuzzed
    d3d8::SetDefaultOptions(options);
    std::string folder = fuzz::WorkFolder("group_load");
    engine = new host::Engine(fuzz::MakeInstall(folder));
    auto* device = engine->Ready() ? static_cast<Kro_DX8_DirectGraphicsChannel*>(
                                         engine->engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr))
                                   : nullptr;
    if (!device || !device->GetDirect3dDevice()) {
        std::fprintf(stderr, "group_load: no device channel with a device\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!engine->Ready() || size > (1u << 20)) return 0;
    EngineInterface* e = engine->engine;
    Vek_ChannelGroup* group = e->CreateNewGroup("Fuzz", false, 0);
    if (!group) return 0;
    std::vector<char> bytes(data, data + size);
    if (group->LoadChannelGroupFromBuffer("fuzz.grp", static_cast<int>(bytes.size()), bytes.data(), false)) {
        engine->ext->SetStartGroup(group->GetGroupIndex());
        for (int frame = 0; frame < 2; ++frame) {
            engine->control->EngineLoop();
            // The frame may have replaced the group table: take the group afresh by its index.
            Vek_ChannelGroup* current = e->GetChannelGroup(group->GetGroupIndex());
            if (current != group) break;
            for (int i = 0; i < group->GetChannelCount(); ++i)
                if (Vek_Channel* channel = group->GetChannel(i)) channel->CallChannel();
        }
        if (e->GetChannelGroup(group->GetGroupIndex()) == group) {
            VekFileSaver saver(e);
            saver.OpenMemory();
            for (int i = 0; i < group->GetChannelCount(); ++i)
                if (Vek_Channel* channel = group->GetChannel(i)) channel->SaveChannel(saver);
            saver.CloseMemory();
        }
    }
    engine->ext->ReleaseGroups();
    return 0;
}

// A channel-group buffer through the real group loader, with the real channel libraries
// installed. A group that loads is then run for two frames (every channel called, so links,
// public calls and parameters made from the file are resolved) and saved to memory.
#include "fuzz_support.h"

namespace {
host::Engine* engine = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string folder = fuzz::WorkFolder("group_load");
    engine = new host::Engine(fuzz::MakeInstall(folder));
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

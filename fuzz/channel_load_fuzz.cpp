// Every channel's LoadChannel, reached through a group file: the first byte picks one of the
// installed channel types, the rest is that channel's record. The target wraps it in the group
// file around a single channel, loads it, runs the channel for a frame and saves it again.
#include "fuzz_support.h"

namespace {
host::Engine* engine = nullptr;
std::vector<GUID> types;

void Put32(std::vector<char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutTag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = new host::Engine(fuzz::MakeInstall(fuzz::WorkFolder("channel_load")));
    if (engine->Ready()) types = fuzz::InstalledTypes(engine->ext);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!engine->Ready() || types.empty() || size < 1 || size > (1u << 20)) return 0;
    const GUID& type = types[data[0] % types.size()];
    std::vector<char> file;
    PutTag(file, "VEKG");
    PutTag(file, "CHCO");
    Put32(file, 4);
    Put32(file, 1);
    PutTag(file, "CHIX");
    Put32(file, 4);
    Put32(file, 0);
    PutTag(file, "CHID");
    Put32(file, 16);
    const char* guid = reinterpret_cast<const char*>(&type);
    file.insert(file.end(), guid, guid + 16);
    file.insert(file.end(), data + 1, data + size);

    EngineInterface* e = engine->engine;
    Vek_ChannelGroup* group = e->CreateNewGroup("Fuzz", false, 0);
    if (!group) return 0;
    if (group->LoadChannelGroupFromBuffer("channel.grp", static_cast<int>(file.size()), file.data(), false)) {
        if (Vek_Channel* channel = group->GetChannel(0)) {
            group->IncreaseTreeCount();
            channel->CallChannel();
            VekFileSaver saver(e);
            saver.OpenMemory();
            channel->SaveChannel(saver);
            saver.CloseMemory();
        }
    }
    engine->ext->ReleaseGroups();
    return 0;
}

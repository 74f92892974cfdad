// channel.lst: the bytes are written as the install folder's registry cache and an engine is
// started on it. The engine must come up with a usable registry whatever the cache says: the
// helper channels and the value channels are made through it, a small group is loaded, and the
// engine is shut down (which writes the cache again).
#include "fuzz_support.h"

#include "morvane/outside/types.h"

namespace {
std::string install;
std::vector<GUID> types;
std::vector<char> group;  // a small group file for the loader made through the registry
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install = fuzz::MakeInstall(fuzz::WorkFolder("channel_list"));
    host::Engine first(install);
    if (first.Ready()) types = fuzz::InstalledTypes(first.ext);
    types.push_back(win32::MakeGuid("00000000-0000-0000-0000-000000000001"));  // never installed
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::filesystem::remove(install + "/channel.lst");
    if (!fuzz::WriteFile(install + "/channel.lst", data, size)) return 0;
    host::Engine engine(install);
    if (!engine.Ready()) return 0;
    for (const GUID& type : types) delete engine.engine->InitChannelFromType(type, nullptr, false);
    if (Vek_ChannelGroup* g = engine.engine->CreateNewGroup("Fuzz", false, 0)) {
        static const char kEmpty[] = {'V', 'E', 'K', 'G', 'C', 'H', 'C', 'O', 4, 0, 0, 0, 0, 0, 0, 0};
        std::vector<char> bytes(kEmpty, kEmpty + sizeof kEmpty);
        g->LoadChannelGroupFromBuffer("empty.grp", static_cast<int>(bytes.size()), bytes.data(), false);
    }
    engine.ext->ReleaseGroups();
    return 0;
}

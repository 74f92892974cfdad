// Writes the seed corpora of the fuzz targets: real files made by the engine and the channel
// libraries of this build. Usage: make_seeds <corpus folder>; it fills <folder>/<target>/.
// Install folders are laid out where the fuzz targets lay out theirs (fuzz_support.h), so the
// paths inside channel.lst seeds match what the channel.lst target meets.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "morvane/channel_internal.h"
#include "outside/float_channel.h"
#include "win32/paths.h"

namespace {

std::string out;

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Seed(const std::string& target, const std::string& name, const std::vector<char>& bytes) {
    std::filesystem::create_directories(out + "/" + target);
    fuzz::WriteFile(out + "/" + target + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const GUID kFloat = win32::MakeGuid("38A92F0B-AC6E-138B-8D30-B9EDE4F761D8");
const GUID kVector = win32::MakeGuid("E0544612-D451-A211-7D9F-97618D64BDEF");
const GUID kMatrix = win32::MakeGuid("A63CF26F-EEF8-2C3B-886C-A61DC20DB9A5");
const GUID kText = win32::MakeGuid("2CBA40D2-0F31-E3FD-93E0-EFD2E9777DFF");
const GUID kRenderer = win32::MakeGuid("8EF1A573-BC82-8713-E6EB-1BF3896BEB44");

std::vector<char> SaveGroup(Vek_ChannelGroup* group, const std::string& scratch) {
    std::string path = scratch + "/seed.grp";
    if (!group->SaveChannelGroup(path.c_str())) return {};
    return ReadAll(path);
}

// Group files: linked values, interface types, an emptied slot, a wide list, links to later
// slots, an empty group.
void GroupSeeds(host::Engine& host, const std::string& scratch) {
    EngineInterface* e = host.engine;
    const GUID values[] = {kFloat, kVector, kMatrix, kText};

    Vek_ChannelGroup* g = e->CreateNewGroup("Values", false, 0);
    std::vector<Vek_Channel*> made;
    for (int i = 0; i < 8; ++i) {
        Vek_Channel* c = e->InitChannelFromType(values[i % 4], g, false);
        if (!c) continue;
        c->SetChannelName(("Value " + std::to_string(i)).c_str());
        made.push_back(c);
    }
    for (size_t i = 0; i + 4 < made.size(); ++i) made[i]->SetChild(made[i + 4], -1, 0);
    for (size_t i = 4; i < made.size(); ++i) made[i]->SetChild(made[i - 4], -1, 0);  // some links point back
    std::vector<char> bytes = SaveGroup(g, scratch);
    Seed("group_load", "values.grp", bytes);
    Seed("tagged_reader", "values.grp", bytes);
    // Cut inside the last channel's record (the closing records take 71 bytes): refused, never
    // loaded as a whole group.
    if (bytes.size() > 90) Seed("group_load", "values_cut.grp", std::vector<char>(bytes.begin(), bytes.end() - 90));

    if (!made.empty()) {
        made[0]->SetChannelInterfaceType(KRO_PUBLIC);
        if (made.size() > 1) made[1]->SetChannelInterfaceType(KRO_PARAMETER);
        g->AddParameterInfo(ParameterInterfaceInfo());
        g->SetStartChannel(2);
    }
    Seed("group_load", "interfaces.grp", SaveGroup(g, scratch));
    if (made.size() > 3) g->RemoveChannel(made[3]);
    Seed("group_load", "emptied_slot.grp", SaveGroup(g, scratch));
    if (Vek_Channel* call = e->InitChannelFromType(kFloat, g, false)) {
        call->SetChannelInterfaceType(KRO_PUBLICCALL);
        Seed("group_load", "public_call.grp", SaveGroup(g, scratch));
    }
    host.ext->ReleaseGroups();

    // A renderer whose list holds 300 float channels that follow it, in the reverse order of
    // their slots (each link waits for its slot, and the first one made is the list's last
    // position), with a run of emptied entries.
    const GUID renderer = win32::MakeGuid("8EF1A573-BC82-8713-E6EB-1BF3896BEB44");
    g = e->CreateNewGroup("Wide", false, 0);
    if (Vek_Channel* list = e->InitChannelFromType(renderer, g, false)) {
        constexpr int kChildren = 300;
        std::vector<Vek_Channel*> floats;
        for (int i = 0; i < kChildren; ++i)
            if (Vek_Channel* c = e->InitChannelFromType(kFloat, g, false)) floats.push_back(c);
        for (auto child = floats.rbegin(); child != floats.rend(); ++child) list->SetChild(*child, -1, 0);
        for (int p = 100; p < 150; ++p) list->RemoveChild(p);
        Seed("group_load", "wide_list.grp", SaveGroup(g, scratch));
    }
    host.ext->ReleaseGroups();

    // Links to later slots: renderers early in the table pulling channels after them, one child
    // twice, a renderer pulling one that pulls back.
    g = e->CreateNewGroup("Later", false, 0);
    std::vector<Vek_Channel*> later;
    for (int i = 0; i < 8; ++i)
        if (Vek_Channel* c = e->InitChannelFromType(i % 2 ? kFloat : renderer, g, false)) later.push_back(c);
    if (later.size() == 8) {
        for (int to : {7, 3, 7, 5, 2}) later[0]->SetChild(later[to], -1, 0);
        for (int to : {6, 4, 0}) later[2]->SetChild(later[to], -1, 0);
        later[4]->SetChild(later[6], -1, 0);
        later[6]->SetChild(later[2], -1, 0);
        Seed("group_load", "later_slots.grp", SaveGroup(g, scratch));
    }
    host.ext->ReleaseGroups();

    Vek_ChannelGroup* empty = e->CreateNewGroup("Empty", false, 0);
    bytes = SaveGroup(empty, scratch);
    Seed("group_load", "empty.grp", bytes);
    Seed("tagged_reader", "empty.grp", bytes);
    host.ext->ReleaseGroups();
}

// Deep shapes: a chain of renderers whose last one leads into a chain of float channels (each
// channel the next one's only child), and rings of two renderers and of two float channels whose
// channels ignore the tree count, so that every call computes again.
void DeepShapeSeeds(host::Engine& host, const std::string& scratch) {
    EngineInterface* e = host.engine;
    Vek_ChannelGroup* g = e->CreateNewGroup("Deep", false, 0);
    Vek_Channel* last = nullptr;
    for (int i = 0; i < 1000; ++i) {
        Vek_Channel* c = e->InitChannelFromType(i < 500 ? kRenderer : kFloat, g, false);
        if (!c) break;
        if (last) last->SetChild(c, -1, 0);
        last = c;
    }
    if (last) static_cast<Kro_FloatChannel*>(last)->SetFloat(42.0f);
    g->SetStartChannel(0);
    Seed("group_load", "deep_chain.grp", SaveGroup(g, scratch));
    host.ext->ReleaseGroups();

    g = e->CreateNewGroup("Rings", false, 0);
    for (const GUID& type : {kRenderer, kFloat}) {
        Vek_Channel* a = e->InitChannelFromType(type, g, false);
        Vek_Channel* b = e->InitChannelFromType(type, g, false);
        if (!a || !b) continue;
        a->SetChild(b, -1, 0);
        b->SetChild(a, -1, 0);
        channelInternal.SetIgnoreTreeCount(a, true);
        channelInternal.SetIgnoreTreeCount(b, true);
    }
    g->SetStartChannel(0);
    Seed("group_load", "rings_ignoring_the_tree_count.grp", SaveGroup(g, scratch));
    host.ext->ReleaseGroups();
}

// Per installed type, shapes in which a pulled child is of another class than its link expects:
// the channel as a public call (its links become the parameters, of any class) with value
// channels of four classes linked; the channel with custom-get value channels on its links; and
// a public call into the same group (the fuzz target loads every group as the pool "Fuzz") whose
// target pulls parameter channels.
void CallShapeSeeds(host::Engine& host, const std::string& scratch) {
    EngineInterface* e = host.engine;
    const GUID values[] = {kFloat, kVector, kMatrix, kText};
    for (const GUID& type : fuzz::InstalledTypes(host.ext)) {
        const std::string name = win32::GuidToText(type);
        Vek_ChannelGroup* g = e->CreateNewGroup("Fuzz", false, 0);
        auto make = [&](const GUID& t, const char* label, int interfaceType) {
            Vek_Channel* c = e->InitChannelFromType(t, g, false);
            if (c) {
                c->SetChannelName(label);
                if (interfaceType != KRO_NORMAL) c->SetChannelInterfaceType(interfaceType);
            }
            return c;
        };
        Vek_Channel* call = make(type, "Call", KRO_PUBLICCALL);
        Vek_Channel* plain = make(type, "Plain", KRO_NORMAL);
        if (!call || !plain) {
            host.ext->ReleaseGroups();
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            if (Vek_Channel* operand = make(values[k], "Operand", KRO_NORMAL)) call->SetChild(operand, 0, k);
            if (Vek_Channel* custom = make(values[k], "Custom", KRO_CUSTOMCHANNELGET))
                channelInternal.SetChildByType(plain, custom, -1);
        }
        Seed("group_load", "public_call_" + name, SaveGroup(g, scratch));
        host.ext->ReleaseGroups();

        g = e->CreateNewGroup("Fuzz", false, 0);
        for (int k = 0; k < 4; ++k) {
            ParameterInterfaceInfo parameter;
            std::snprintf(parameter.name, sizeof parameter.name, "P%d", k);
            parameter.acceptedType = values[k];
            g->AddParameterInfo(parameter);
        }
        Vek_Channel* target = make(type, "Target", KRO_PUBLIC);
        call = make(type, "Call", KRO_PUBLICCALL);
        if (target && call) {
            for (int k = 0; k < 4; ++k) {
                if (Vek_Channel* parameter = make(values[k], "Parameter", KRO_PARAMETER)) {
                    channelInternal.SetParameterInfo(parameter, k);
                    channelInternal.SetChildByType(target, parameter, -1);
                }
            }
            PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
            std::snprintf(info.poolName, sizeof info.poolName, "Fuzz");
            std::snprintf(info.channelName, sizeof info.channelName, "Target");
            channelInternal.SetPublicCallInfo(call, info);
            for (int k = 0; k < 4; ++k)
                if (Vek_Channel* operand = make(values[k], "Operand", KRO_NORMAL)) call->SetChild(operand, 0, k);
            g->SetStartChannel(call->GetChannelIDIndexNr());
            Seed("group_load", "self_call_" + name, SaveGroup(g, scratch));
        }
        host.ext->ReleaseGroups();
    }
}

// One channel of each installed type in a group of its own; the seed is the type's index (the
// first byte) and everything after the channel's type record.
void ChannelSeeds(host::Engine& host, const std::string& scratch) {
    EngineInterface* e = host.engine;
    std::vector<GUID> types = fuzz::InstalledTypes(host.ext);
    constexpr size_t kPrefix = 4 + 12 + 12 + 24;  // VEKG, CHCO, CHIX, CHID records
    for (size_t t = 0; t < types.size(); ++t) {
        Vek_ChannelGroup* g = e->CreateNewGroup("One", false, 0);
        Vek_Channel* c = e->InitChannelFromType(types[t], g, false);
        if (c) {
            c->SetChannelName("Seed");
            std::vector<char> bytes = SaveGroup(g, scratch);
            if (bytes.size() > kPrefix) {
                std::vector<char> seed(1, static_cast<char>(t));
                seed.insert(seed.end(), bytes.begin() + kPrefix, bytes.end());
                Seed("channel_load", win32::GuidToText(types[t]), seed);
            }
        }
        host.ext->ReleaseGroups();
    }
}

// The registry cache as the engine writes it for the channel.lst target's install folder.
void ChannelListSeeds() {
    std::string install = fuzz::MakeInstall(fuzz::WorkFolder("channel_list"));
    std::filesystem::remove(install + "/channel.lst");  // written afresh from the scan
    { host::Engine first(install); }
    std::vector<char> bytes = ReadAll(install + "/channel.lst");
    Seed("channel_list", "channel.lst", bytes);
    Seed("tagged_reader", "channel.lst", bytes);
    std::vector<char> none = {'C', 'L', 'C', 'C', 4, 0, 0, 0, 0, 0, 0, 0};
    Seed("channel_list", "no_entries.lst", none);
}

std::vector<char> FileBytes(const std::string& path) { return ReadAll(path); }

// Project files: the start group, the engine version, the libraries (with and without copies)
// and the third-party libraries a project needs.
void ProjectSeeds(host::Engine& host, const std::string& scratch) {
    EngineInterface* e = host.engine;
    const std::string path = scratch + "/seed.osr";
    auto write = [&](const std::string& name, bool libraries, bool copies, bool thirdParty, int32_t version) {
        VekFileSaver saver(e);
        saver.OpenSaveFile(path.c_str(), false);
        saver.SaveTagInt("OSPT", 1);
        saver.SaveTagString("OSGR", "start.grp");
        saver.SaveTagInt("OMVV", version);
        if (libraries) {
            saver.SaveTagInt("ODDC", 2);
            for (const GUID& type : {kFloat, kText}) {
                ChannelListItem* item = host.ext->GetChannelList()->GetItem(type);
                std::vector<char> library = item ? FileBytes(win32::NativePath(item->path.GetString())) : std::vector<char>();
                int32_t versions[3] = {1, 32, 1};
                if (item) {
                    versions[0] = item->type.version;
                    versions[1] = item->type.interfaceVersion;
                    versions[2] = item->type.channelVersion;
                }
                int32_t crc = static_cast<int32_t>(tagged::Crc32(library.data(), library.size()));
                if (copies) crc ^= 1;  // a stale library: the copy is written
                saver.SaveTag("ONDB");
                saver.SaveBlockSize(16);
                saver.SaveDataToFile(&type, 16);
                saver.SaveBlockSize(12);
                saver.SaveDataToFile(versions, 12);
                saver.SaveBlockSize(4);
                saver.SaveDataToFile(&crc, 4);
                saver.SaveTagString("OCAN", "copy.so");
                saver.SaveTagInt("OCAS", 4);
                saver.SaveTagBlock("OCAF", "ELF!", 4);
            }
        }
        if (thirdParty) {
            saver.SaveTagInt("ODGC", 1);
            saver.SaveTagString("ODDF", "third.so");
            saver.SaveTagInt("OCRC", 0);
            saver.SaveTagString("ODLN", "third.so");
            saver.SaveTagInt("ODLS", 4);
            saver.SaveTagBlock("ODLF", "3rd!", 4);
        }
        saver.CloseSaveFile();
        std::vector<char> bytes = ReadAll(path);
        Seed("project", name, bytes);
        Seed("tagged_reader", name, bytes);
        // The file with everything, cut inside its last copy's data: a damaged project file.
        if (thirdParty && bytes.size() > 2)
            Seed("project", "copies_cut.osr", std::vector<char>(bytes.begin(), bytes.end() - 2));
    };
    write("start_only.osr", false, false, false, KRO_ENGINE_INTERFACE_ID);
    write("libraries.osr", true, false, false, KRO_ENGINE_INTERFACE_ID);
    write("copies.osr", true, true, true, KRO_ENGINE_INTERFACE_ID);
    write("newer_engine.osr", false, false, false, KRO_ENGINE_INTERFACE_ID + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    out = argv[1];
    std::string scratch = fuzz::WorkFolder("seeds");
    {
        host::Engine host(fuzz::MakeInstall(scratch));
        if (!host.Ready()) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        GroupSeeds(host, scratch);
        CallShapeSeeds(host, scratch);
        DeepShapeSeeds(host, scratch);
        ChannelSeeds(host, scratch);
        ProjectSeeds(host, scratch);
    }
    ChannelListSeeds();
    return 0;
}

/*
 * Tests channel creation through a TestEngine whose channel types are fakes registered with
 * AddFakeType. The engine is expected to load each type's library once, build a parent's automatic
 * children from its link list, and stop self-nesting types. It should keep unique channels keyed
 * by type and case-insensitive name, expose its globals while a library builds a channel, and
 * refuse libraries of another interface version. It also manages the channel folders on PATH for
 * each install folder.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "morvane/channel_internal.h"
#include "test_channels.h"
#include "test_engine.h"
#include "win32/environment.h"
#include "win32/module.h"

namespace {

// kMissing is never registered with any engine, so every lookup of it fails the way an uninstalled
// type does.
const GUID kNode = win32::MakeGuid("D4000000-0000-0000-0000-000000000001");
const GUID kOther = win32::MakeGuid("D4000000-0000-0000-0000-000000000002");
const GUID kParent = win32::MakeGuid("D4000000-0000-0000-0000-000000000003");
const GUID kGrand = win32::MakeGuid("D4000000-0000-0000-0000-000000000004");
const GUID kMissing = win32::MakeGuid("D4000000-0000-0000-0000-000000000005");
const GUID kSelf = win32::MakeGuid("D4000000-0000-0000-0000-000000000006");
const GUID kOld = win32::MakeGuid("D4000000-0000-0000-0000-000000000007");

// Remembers the group it was in when OneTimeInitialize ran.
class Initialised : public TestChannel {
public:
    using TestChannel::TestChannel;
    // The base call runs first, so the inherited initialized counter still counts this call; the
    // group is read afterwards to show the channel was already in its group when initialised.
    void OneTimeInitialize() override {
        TestChannel::OneTimeInitialize();
        groupAtInit = GetChannelGroup();
    }
    // Stays nullptr until OneTimeInitialize runs.
    Vek_ChannelGroup* groupAtInit = nullptr;
};

}  // namespace

TEST(Creation, LibrariesLoadOncePerTypeAndFreeAtShutdown) {
    int openBefore = win32::OpenModuleCount();
    TestEngine t;
    t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
    // Counts are cleared after AddFakeType so that only loads made by the two Create calls are
    // counted.
    win32::ResetModuleLoadCounts();
    Vek_Channel* a = t.Create(kNode);
    Vek_Channel* b = t.Create(kNode);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(win32::ModuleLoadCount(fakes::LibraryFileName(kNode)), 2);  // the type read, then the library kept
    // Both channels of one type share a single library handle.
    EXPECT_EQ(a->dllInstance, b->dllInstance);
    EXPECT_EQ(a->engine, t.engine);
    std::string path = t.installDir + "\\channels\\" + fakes::LibraryFileName(kNode);
    // Loading by full path under installDir\channels, twice. Together with the Create calls, the
    // shutdown report is expected to count 3 libraries loaded.
    Vek_Channel* c = t.ext->CreateChannelFromDLL(path.c_str(), nullptr, false);
    Vek_Channel* d = t.ext->CreateChannelFromDLL(path.c_str(), nullptr, false);
    ASSERT_TRUE(c && d);
    // The channels go before the engine control, whose deletion writes the shutdown report checked
    // below.
    delete a;
    delete b;
    delete c;
    delete d;
    // The output is owned by t, not by the control, so this pointer stays usable after the control
    // is deleted.
    RecordingOutput* output = t.output.get();
    delete t.control;
    // Cleared so that t no longer holds the freed control.
    t.control = nullptr;
    EXPECT_TRUE(output->Contains("Libraries loaded :  3"));
    // Every module opened during the test has been closed again by shutdown.
    EXPECT_EQ(win32::OpenModuleCount(), openBefore);
}

TEST(Creation, AutomaticChildren) {
    TestEngine t;
    t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
    t.AddFakeType<TestChannel>(fakes::MakeType("Other", kOther));
    // Grand's single link makes a "Leaf" child, so Parent's "Sub" link yields a child with a child
    // of its own.
    t.AddFakeType(fakes::MakeType("Grand", kGrand), [] { return new TestChannel({{kNode, 0, true, "Leaf"}}); });
    t.AddFakeType(fakes::MakeType("Parent", kParent), [] {
        return new Initialised({
            {kNode, 0, true, "Pos"},                    // the expected type
            {KRO_WILDCARD_GUID, 1, true, "Any", kOther},  // the default child type
            {kGrand, -1, true, "Sub"},                  // a child with children of its own
            {kMissing, 3, true, "Gone"},                // not installed
            {kNode, 4, true, "Wrong", kOther},          // made, but does not fit: removed again
        });
    });
    // The group exists first, so the parent and all its automatic children are placed in it.
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Auto", false, 0);
    auto* parent = static_cast<Initialised*>(t.Create(kParent, g, true));
    ASSERT_NE(parent, nullptr);
    // Children are looked up by link position, then by slot 0 within that link.
    Vek_Channel* pos = parent->GetChildFromLinkPosition(0, 0);
    ASSERT_NE(pos, nullptr);
    EXPECT_STREQ(pos->GetChannelName(), "Pos");
    EXPECT_EQ(pos->GetChannelType().type, kNode);
    // Link 1 accepts any type and is filled with its default type, Other.
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0)->GetChannelType().type, kOther);
    Vek_Channel* sub = parent->GetChildFromLinkPosition(2, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->GetChildFromLinkPosition(0, 0)->GetChannelName(), "Leaf");
    // The "Wrong" link wants a Node but its default makes an Other, so it is reported and its slot
    // at position 4 stays empty.
    EXPECT_TRUE(t.output->Contains("Couldn't initialize child"));
    EXPECT_EQ(parent->GetChildFromLinkPosition(4, 0), nullptr);
    // Only non-null entries are counted, so the check holds whether or not the refused child left
    // an empty slot in the group.
    int channels = 0;
    for (int i = 0; i < g->GetChannelCount(); ++i) channels += g->GetChannel(i) != nullptr;
    EXPECT_EQ(channels, 5);  // parent, Pos, Any, Sub, Leaf: the refused child is gone
    // OneTimeInitialize ran exactly once for the parent, and ran after the parent had joined g.
    EXPECT_EQ(parent->initialized, 1);
    EXPECT_EQ(parent->groupAtInit, g);

    // A channel made without a group is still initialised once.
    auto* loose = static_cast<TestChannel*>(t.Create(kNode));
    EXPECT_EQ(loose->initialized, 1);
    delete loose;
}

TEST(Creation, SelfNestingTypesStop) {
    TestEngine t;
    // Self's only link asks for another Self, so automatic creation would recurse without the
    // engine's depth limit.
    t.AddFakeType(fakes::MakeType("Self", kSelf), [] { return new TestChannel({{kSelf, 0, true, "Again"}}); });
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Deep", false, 0);
    // The top channel is still returned; only the creation past the limit is refused.
    EXPECT_NE(t.Create(kSelf, g, true), nullptr);
    EXPECT_TRUE(t.output->Contains("Engine::InitChannelFromType: channels nest too deep, creation refused"));
    // A bounded number of channels ends up in the group, showing that nesting stopped.
    EXPECT_LE(g->GetChannelCount(), 33);
}

TEST(Creation, UniqueChannelsByTypeAndName) {
    TestEngine t;
    t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
    EngineInterface* e = t.engine;
    // A null name and an empty name give the same unnamed unique channel.
    Vek_Channel* first = e->GetUniqueChannel(kNode, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(e->GetUniqueChannel(kNode, nullptr), first);
    EXPECT_EQ(e->GetUniqueChannel(kNode, ""), first);
    Vek_Channel* a = e->GetUniqueChannel(kNode, "A");
    EXPECT_NE(a, first);
    // Names are matched without regard to case.
    EXPECT_EQ(e->GetUniqueChannel(kNode, "a"), a);
    // Two 70-character names differ only in their first 11 characters. Only the last 59 are kept,
    // so both become 59 'k's and map to one channel.
    std::string long1 = std::string(11, 'x') + std::string(59, 'k'), long2 = std::string(11, 'y') + std::string(59, 'k');
    Vek_Channel* l = e->GetUniqueChannel(kNode, long1.c_str());
    EXPECT_EQ(e->GetUniqueChannel(kNode, long2.c_str()), l);
    EXPECT_EQ(std::string(l->GetChannelName()).size(), 59u);
    // GUID_NULL is reported as an error. An uninstalled type such as kMissing gives nullptr
    // silently, as the empty output below shows.
    EXPECT_EQ(e->GetUniqueChannel(GUID_NULL, nullptr), nullptr);
    EXPECT_TRUE(t.output->Contains("GUID of channel not found!\nCould not add unique channel!"));
    t.output->Clear();
    EXPECT_EQ(e->GetUniqueChannel(kMissing, nullptr), nullptr);
    EXPECT_TRUE(t.output->Texts().empty());
    // Three unique channels: the unnamed one, "A" and the long one. The failed lookups added none.
    EXPECT_EQ(t.ext->GetUniqueChannelCount(), 3);

    // A unique channel is found by the name it has now; of two with one name, the first in the table.
    a->SetChannelName("Renamed");
    // The lookup uses the current name, again without regard to case.
    EXPECT_EQ(e->GetUniqueChannel(kNode, "RENAMED"), a);
    // No unique channel is called "A" any more, so a new one is made.
    Vek_Channel* second = e->GetUniqueChannel(kNode, "A");
    EXPECT_NE(second, a);
    second->SetChannelName("renamed");
    // Both channels are now named "renamed" in some case, and a, being earlier in the table, wins.
    EXPECT_EQ(e->GetUniqueChannel(kNode, "Renamed"), a);
    // Once a has left its group it is no longer found, so second is.
    a->GetChannelGroup()->RemoveChannel(a);
    EXPECT_EQ(e->GetUniqueChannel(kNode, "Renamed"), second);
    // first, a, l and second were made as unique channels, and the count stays at 4 after a left
    // its group.
    EXPECT_EQ(t.ext->GetUniqueChannelCount(), 4);
}

// Many unique channels of two types whose names differ only in their length, their last
// character or a character beyond the first eight: each is made once and found again, in any case.
TEST(Creation, ManyUniqueChannelsAreEachFoundAgain) {
    TestEngine t;
    t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
    t.AddFakeType<TestChannel>(fakes::MakeType("Other", kOther));
    EngineInterface* e = t.engine;
    std::vector<std::pair<GUID, std::string>> keys;
    // 2 types × 59 lengths × 3 last characters gives 354 keys.
    for (const GUID& type : {kNode, kOther})
        for (int length = 1; length <= 59; ++length)
            for (char last : {'a', 'b', 'A'}) keys.emplace_back(type, std::string(length - 1, 'q') + last);
    std::vector<Vek_Channel*> made;
    for (const auto& [type, name] : keys) made.push_back(e->GetUniqueChannel(type, name.c_str()));
    // Only ASCII letters are folded: a byte from 0x80 on whose low seven bits are a letter stays.
    for (const char* name : {"\xC1ngel", "\xE1ngel"}) {
        keys.emplace_back(kNode, name);
        made.push_back(e->GetUniqueChannel(kNode, name));
    }
    // The two high-byte names stay distinct channels.
    EXPECT_NE(made[made.size() - 2], made.back());
    // 356 keys minus the 118 "...A" duplicates gives 238 distinct channels.
    const std::set<Vek_Channel*> distinct(made.begin(), made.end());
    EXPECT_EQ(distinct.size(), keys.size() - 2 * 59);  // "...A" is "...a"; the two others differ
    EXPECT_FALSE(distinct.count(nullptr));
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string upper = keys[i].second;
        // Casting to unsigned char keeps bytes from 0x80 on out of toupper's negative range.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(e->GetUniqueChannel(keys[i].first, upper.c_str()), made[i]) << keys[i].second;
    }
    // The engine's count matches the distinct channels, so no key made a second channel.
    EXPECT_EQ(t.ext->GetUniqueChannelCount(), static_cast<int>(distinct.size()));
}

// Every letter of a name counts, wherever it stands: a name differing from another in one
// letter is another channel, found again under its own name in upper case.
TEST(Creation, UniqueNamesDifferingInOneLetterAreDifferentChannels) {
    TestEngine t;
    t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
    EngineInterface* e = t.engine;
    std::map<std::string, Vek_Channel*> made;
    // For each length there is the all-'q' name plus one 'X' variant per position: 59 + (1 + … +
    // 59) = 59 + 1770 = 1829 names.
    for (int length = 1; length <= 59; ++length) {
        const std::string plain(length, 'q');
        made[plain] = e->GetUniqueChannel(kNode, plain.c_str());
        for (int at = 0; at < length; ++at) {
            std::string name = plain;
            name[at] = 'X';
            made[name] = e->GetUniqueChannel(kNode, name.c_str());
        }
    }
    std::set<Vek_Channel*> distinct;
    for (const auto& [name, channel] : made) distinct.insert(channel);
    // Every name got its own channel.
    EXPECT_EQ(distinct.size(), made.size());
    EXPECT_FALSE(distinct.count(nullptr));
    for (const auto& [name, channel] : made) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(e->GetUniqueChannel(kNode, upper.c_str()), channel) << name;
    }
}

TEST(Creation, InitDllSeesTheGlobalsAndNestedCreationKeepsThem) {
    TestEngine t;
    HINSTANCE seenModule = nullptr;
    EngineInterface* seenEngine = nullptr;
    Vek_Channel* inner = nullptr;
    t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
    // The factory runs while the engine creates Outer, and records the globals it sees at that
    // moment.
    t.AddFakeType(fakes::MakeType("Outer", kOther), [&] {
        seenModule = globalDllInstance;
        seenEngine = globalEngine;
        auto* outer = new TestChannel;
        inner = globalEngine->InitChannelFromType(kNode, nullptr, false);  // creation inside a constructor
        return outer;
    });
    Vek_Channel* outer = t.Create(kOther);
    ASSERT_TRUE(outer && inner);
    // While Outer is built, the globals name Outer's library and this engine.
    EXPECT_EQ(seenModule, outer->dllInstance);
    EXPECT_EQ(seenEngine, t.engine);
    EXPECT_NE(inner->dllInstance, outer->dllInstance);
    EXPECT_EQ(inner->engine, t.engine);
    delete inner;
    delete outer;

    // A factory returning nullptr makes Create return nullptr without any report.
    t.AddFakeType(fakes::MakeType("Refuses", kGrand), [] { return nullptr; });
    t.output->Clear();
    EXPECT_EQ(t.Create(kGrand), nullptr);
    EXPECT_TRUE(t.output->Texts().empty());

    // A module with no exports: GetDLLInstance finds no InitDLL, reports it and returns nullptr.
    // It is unregistered afterwards.
    win32::RegisterModule("NoInit.so", {});
    t.output->Clear();
    EXPECT_EQ(t.ext->GetDLLInstance("NoInit.so"), nullptr);
    EXPECT_TRUE(t.output->Contains("Engine::GetDLLInstance: Couldn't find external function InitDLL() in dll:"));
    win32::UnregisterModule("NoInit.so");
}

TEST(Creation, LibrariesOfAnotherInterfaceVersionAreNotInstalled) {
    TestEngine t;
    ChannelType old = fakes::MakeType("Old", kOld);
    // 31 is not the interface version the engine accepts, so this type is refused.
    old.interfaceVersion = 31;
    t.AddFakeType<TestChannel>(old);
    EXPECT_EQ(t.Create(kOld), nullptr);
    EXPECT_TRUE(t.output->Contains("Channel not compatible with current version:  Old"));
    // The refused type is not recorded as present on disk.
    EXPECT_FALSE(t.ext->GetChannelList()->GetOnDisk(kOld));
    ChannelType missing = t.ext->GetDLLType("/nowhere/D4000000-0000-0000-0000-00000000FFFF.so");
    EXPECT_EQ(missing.type, GUID_NULL);
    // Even for a file that cannot be found, the returned type carries version 32.
    EXPECT_EQ(missing.interfaceVersion, 32);
    EXPECT_TRUE(t.output->Contains("Couldn't find DLL"));
}

TEST(Creation, SearchPathGetsTheChannelFoldersOnce) {
    // A 2000-character PATH, to check that it survives whole behind the engine's prefix.
    std::string longPath(2000, 'p');
    SetEnvironmentVariableA("PATH", longPath.c_str());
    TestEngine t;
    std::vector<char> value(8192);
    // n is the length without the terminator, and the buffer holds the prefix plus the 2000
    // characters.
    DWORD n = GetEnvironmentVariableA("PATH", value.data(), static_cast<DWORD>(value.size()));
    std::string path(value.data(), n);
    std::string prefix = t.installDir + "\\channels;" + t.installDir + "\\3rd;";
    EXPECT_EQ(path, prefix + longPath);  // a long PATH survives intact
    {
        // A second engine on the same install folder does not add the folders again.
        TestEngine again(t.installDir);  // the folders are there already: unchanged
        n = GetEnvironmentVariableA("PATH", value.data(), static_cast<DWORD>(value.size()));
        EXPECT_EQ(std::string(value.data(), n), prefix + longPath);
    }
}

// A released engine takes its folders off the search path again (an engine sharing them keeps
// them until it goes too), so a later engine never loads this installation's libraries by name.
TEST(Creation, ReleasedEngineTakesItsFoldersOffTheSearchPath) {
    SetEnvironmentVariableA("PATH", "/usr/bin");
    auto path = [] {
        std::vector<char> value(8192);
        DWORD n = GetEnvironmentVariableA("PATH", value.data(), static_cast<DWORD>(value.size()));
        return std::string(value.data(), n);
    };
    // An install copy containing Directory.so, whose folders go on PATH while an engine on it
    // lives.
    std::string first = TestEngine::CopyInstall({{"Directory.so", "Directory.so"}});
    std::string prefix = first + "\\channels;" + first + "\\3rd;";
    {
        // a and b share the folder; its entries stay until the last of them is released.
        TestEngine a(first);
        {
            TestEngine b(first);
            EXPECT_EQ(path(), prefix + "/usr/bin");
        }
        EXPECT_EQ(path(), prefix + "/usr/bin");
    }
    EXPECT_EQ(path(), "/usr/bin");

    TestEngine later;  // an install folder without libraries
    // The later engine's own channels folder has no Directory.so, and the released folders are no
    // longer on PATH, so nothing loads.
    EXPECT_EQ(later.ext->GetDLLInstance((later.installDir + "\\channels\\Directory.so").c_str()), nullptr);
}

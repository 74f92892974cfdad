// Public calls between groups: the request flow, direct and dynamic loading of the target's group,
// parameters and tree counts, the placeholder link, unique public names, and SmartChannel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "morvane/channel_internal.h"
#include "morvane/file_path_find.h"
#include "morvane/outside/group_loader_channel.h"
#include "morvane/outside/types.h"
#include "morvane/smart_channel.h"
#include "test_channels.h"
#include "test_engine.h"
#include "win32/paths.h"

namespace {

const GUID kNode = win32::MakeGuid("C7000000-0000-0000-0000-000000000001");
const GUID kList = win32::MakeGuid("C7000000-0000-0000-0000-000000000002");
const GUID kOther = win32::MakeGuid("C7000000-0000-0000-0000-000000000003");
const GUID kCustom = win32::MakeGuid("C7000000-0000-0000-0000-000000000004");
const GUID kReusedNode = win32::MakeGuid("C7000000-0000-0000-0000-000000000005");
const GUID kReusedOther = win32::MakeGuid("C7000000-0000-0000-0000-000000000006");

// A channel of another kind that counts how often its type is asked for: the engine offers it
// to each waiting request, and a request that gets as far as the type test asks once.
class CountingChannel : public TestChannel {
public:
    ChannelType GetChannelType() override {
        ++typeQueries;
        return TestChannel::GetChannelType();
    }
    int typeQueries = 0;
};

// A custom-get channel answering with a fixed channel.
class CustomGetChannel : public TestChannel {
public:
    Vek_Channel* GetChannelFromChannel(Vek_Channel*, ChildInfo*) override { return answer; }
    static inline Vek_Channel* answer = nullptr;
};

// Channels of two classes that are all made in one block of memory: each new one is at the address
// of the last one deleted, as any allocator may do. At most one lives at a time.
alignas(std::max_align_t) unsigned char reusedBlock[1024];
void* ReusedBlock(size_t size) { return size <= sizeof reusedBlock ? reusedBlock : nullptr; }

class ReusedNode : public TestChannel {
public:
    static void* operator new(size_t size) noexcept { return ReusedBlock(size); }
    static void operator delete(void*) {}
};

class ReusedOther : public CountingChannel {
public:
    static void* operator new(size_t size) noexcept { return ReusedBlock(size); }
    static void operator delete(void*) {}
};

struct LoaderCall {
    std::string file, pool;
};

class RecordingGroupLoader : public GroupLoaderChannel {
public:
    static inline std::vector<LoaderCall> calls;
    static inline std::vector<std::string> finds;
    void LoadGroup(const char* file, const char* pool) override { calls.push_back({file, pool ? pool : ""}); }
    int GetPendingCount() override { return 0; }
    void ReleaseGroups() override {}
    void FindPoolGroup(const char* pool) override { finds.push_back(pool ? pool : ""); }
};

void Copy(char* dst, size_t size, const std::string& text) { std::snprintf(dst, size, "%s", text.c_str()); }

// Adds the test types to an engine and builds groups, public channels and public calls.
struct Builder {
    TestEngine& t;

    explicit Builder(TestEngine& engine) : t(engine) {
        t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
        t.AddFakeType(fakes::MakeType("List", kList), [] { return new TestChannel({{KRO_WILDCARD_GUID, -1}}); });
        t.AddFakeType<CountingChannel>(fakes::MakeType("Other", kOther));
        t.AddFakeType<CustomGetChannel>(fakes::MakeType("Custom", kCustom));
        t.AddFakeType<ReusedNode>(fakes::MakeType("Reused node", kReusedNode, kNode));
        t.AddFakeType<ReusedOther>(fakes::MakeType("Reused other", kReusedOther, kOther));
    }

    Vek_Channel* Make(const GUID& type, Vek_ChannelGroup* group, const char* name, int interfaceType = KRO_NORMAL) {
        Vek_Channel* channel = t.Create(type, group);
        channel->SetChannelName(name);
        if (interfaceType != KRO_NORMAL) channel->SetChannelInterfaceType(interfaceType);
        return channel;
    }

    Vek_Channel* Call(Vek_ChannelGroup* group, const char* pool, const char* name, int poolNr = 0, const GUID& type = kNode,
                      const std::string& file = "No File", bool autoLoad = false, bool dynamic = false) {
        Vek_Channel* call = Make(type, group, "Call", KRO_PUBLICCALL);
        PublicCallInfo info;
        Copy(info.poolName, sizeof info.poolName, pool);
        Copy(info.channelName, sizeof info.channelName, name);
        Copy(info.groupFile, sizeof info.groupFile, file);
        info.requestedPoolNr = poolNr;
        info.autoLoad = autoLoad;
        info.dynamicAutoLoad = dynamic ? 1 : 0;
        EXPECT_TRUE(channelInternal.SetPublicCallInfo(call, info));
        return call;
    }

    // A list channel in the group whose entry 0 holds the child: pulling it runs the public call.
    Vek_Channel* Parent(Vek_ChannelGroup* group, Vek_Channel* child) {
        Vek_Channel* parent = Make(kList, group, "Parent");
        EXPECT_EQ(parent->SetChild(child, -1, 0), 0);
        return parent;
    }

    // How many of the engine's requests for this pool name and number ask for `name`.
    int Requests(const char* pool, int poolNr, const char* name) {
        Vek_ChannelGroup announcer(t.engine);
        announcer.SetPoolName(pool);
        auto* candidate = static_cast<CountingChannel*>(Make(kOther, nullptr, name));
        int before = candidate->typeQueries;
        t.ext->CheckChannelRequest(&announcer, poolNr, candidate);
        int n = candidate->typeQueries - before;
        delete candidate;
        return n;
    }

    void AddParameters(Vek_ChannelGroup* group, std::vector<GUID> types) {
        for (size_t i = 0; i < types.size(); ++i) {
            ParameterInterfaceInfo p;
            std::snprintf(p.name, sizeof p.name, "P%zu", i);
            p.acceptedType = types[i];
            group->AddParameterInfo(p);
        }
    }
};

class PublicCalls : public testing::Test {
protected:
    TestEngine t;
    Builder b{t};
};

// The texts of `all`, from the first that equals `first`, as many as `expected` has.
std::vector<std::string> From(const std::vector<std::string>& all, const std::string& first, size_t n) {
    auto at = std::find(all.begin(), all.end(), first);
    if (at == all.end()) return {};
    return {at, at + std::min<size_t>(n, static_cast<size_t>(all.end() - at))};
}

}  // namespace

TEST_F(PublicCalls, RequestIsServedWhenAGroupAnnouncesTheTarget) {
    struct Case {
        const char* targetName;
        GUID targetType;
        bool accepted;
    };
    const Case cases[] = {
        {"EXIT", kNode, true},    // the same first character, the rest without regard to case
        {"exit", kNode, false},   // the first character differs
        {"Exit", kOther, false},  // another kind of channel
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetName);
        std::string pool = "Level" + std::to_string(round++);
        Vek_ChannelGroup* caller = t.engine->CreateNewGroup(("Caller" + pool).c_str(), false, 0);
        Vek_Channel* call = b.Call(caller, pool.c_str(), "Exit");
        Vek_Channel* parent = b.Parent(caller, call);

        EXPECT_EQ(parent->GetChild(0), nullptr);
        EXPECT_EQ(parent->GetChild(0), nullptr);
        EXPECT_EQ(b.Requests(pool.c_str(), 0, "Exit"), 1);  // one request, however often it is pulled
        EXPECT_EQ(b.Requests(pool.c_str(), 1, "Exit"), 0);

        Vek_ChannelGroup* level = t.engine->CreateNewGroup(pool.c_str(), false, 0);
        Vek_Channel* target = b.Make(c.targetType, level, c.targetName, KRO_PUBLIC);
        level->CheckPublicChannels();
        EXPECT_EQ(parent->GetChild(0), c.accepted ? target : nullptr);
        EXPECT_EQ(b.Requests(pool.c_str(), 0, "Exit"), c.accepted ? 0 : 1);
    }

    // Found directly (the group exists already), another kind is still refused every time.
    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Late", false, 0);
    Vek_Channel* parent = b.Parent(caller, b.Call(caller, "Level2", "Exit"));
    EXPECT_EQ(parent->GetChild(0), nullptr);
    EXPECT_EQ(parent->GetChild(0), nullptr);
}

TEST_F(PublicCalls, RequestedPoolNumbersAreKeptApart) {
    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
    Vek_Channel* call = b.Call(caller, "Level", "Exit", 1);
    Vek_Channel* parent = b.Parent(caller, call);
    EXPECT_EQ(parent->GetChild(0), nullptr);

    // Instance 0 of the pool does not serve (or drop) the request for instance 1.
    Vek_ChannelGroup* first = t.engine->CreateNewGroup("Level", true, 0);
    b.Make(kNode, first, "Exit", KRO_PUBLIC);
    first->CheckPublicChannels();
    EXPECT_EQ(b.Requests("Level", 1, "Exit"), 1);
    Vek_ChannelGroup* second = t.engine->CreateNewGroup("Level", true, 1);
    Vek_Channel* target = b.Make(kNode, second, "Exit", KRO_PUBLIC);
    second->CheckPublicChannels();
    EXPECT_EQ(parent->GetChild(0), target);

    // Out-of-range numbers are refused, and nothing is looked up or requested for them.
    channelInternal.SetRequestedPublicChannelNr(call, -1);
    EXPECT_TRUE(t.output->Contains("Requested pool number out of range : -1"));
    EXPECT_EQ(channelInternal.GetPublicCallInfo(call).requestedPoolNr, 1);
    PublicCallInfo info = channelInternal.GetPublicCallInfo(call);
    info.requestedPoolNr = 2000000000;
    channelInternal.SetPublicCallInfo(call, info);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(parent->GetChild(0), nullptr);
    EXPECT_EQ(channelInternal.GetPublicCallInfo(call).requestedPoolNr, 2000000000);
}

TEST_F(PublicCalls, DeletedCallersLeaveNoRequestsBehind) {
    // An ungrouped caller waiting for two instances, and a grouped one.
    Vek_Channel* loose = b.Call(nullptr, "Level", "Exit");
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose, true), nullptr);
    channelInternal.SetRequestedPublicChannelNr(loose, 1);
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose, true), nullptr);
    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
    Vek_Channel* grouped = b.Call(caller, "Level", "Exit");
    EXPECT_EQ(b.Parent(caller, grouped)->GetChild(0), nullptr);
    EXPECT_EQ(b.Requests("Level", 0, "Exit"), 2);
    EXPECT_EQ(b.Requests("Level", 1, "Exit"), 1);

    delete loose;
    caller->RemoveChannel(grouped);
    EXPECT_EQ(b.Requests("Level", 0, "Exit"), 0);
    EXPECT_EQ(b.Requests("Level", 1, "Exit"), 0);
    for (int n = 0; n < 2; ++n) {  // announcing touches no deleted caller (sanitizers)
        Vek_ChannelGroup* level = t.engine->CreateNewGroup("Level", true, n);
        b.Make(kNode, level, "Exit", KRO_PUBLIC);
        level->CheckPublicChannels();
    }

    // Releasing all groups drops the requests, and a caller outside the table asks again.
    Vek_Channel* outside = b.Call(nullptr, "Gone", "Exit");
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(outside, true), nullptr);
    t.ext->ReleaseGroups();
    EXPECT_EQ(b.Requests("Gone", 0, "Exit"), 0);
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(outside, true), nullptr);
    EXPECT_EQ(b.Requests("Gone", 0, "Exit"), 1);
    delete outside;
}

TEST_F(PublicCalls, ParametersReachTheTargetGroupWithTreeCounts) {
    Vek_ChannelGroup* level = t.engine->CreateNewGroup("Level", false, 0);
    b.AddParameters(level, {kNode, kNode});
    Vek_Channel* target = b.Make(kList, level, "Exit", KRO_PUBLIC);
    Vek_Channel* parameter = b.Make(kNode, level, "Second", KRO_PARAMETER);
    channelInternal.SetParameterInfo(parameter, 1);
    ASSERT_EQ(target->SetChild(parameter, -1, 0), 0);

    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
    Vek_Channel* call = b.Call(caller, "Level", "Exit", 0, kList);
    Vek_Channel* a = b.Make(kNode, caller, "A");
    Vek_Channel* bee = b.Make(kNode, caller, "B");
    EXPECT_EQ(channelInternal.GetChildCreationCount(call), 2);
    EXPECT_EQ(call->SetChild(a, 0, 0), 0);
    EXPECT_EQ(call->SetChild(bee, 0, 1), 1);
    ChildCreation* description = channelInternal.GetChildCreateType(call, 1);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description->label, "P1");
    EXPECT_EQ(description->expected.type, kNode);
    EXPECT_EQ(description->linkNumber, 1);
    Vek_Channel* parent = b.Parent(caller, call);

    EXPECT_EQ(parent->GetChild(0), target);
    EXPECT_EQ(level->GetParameterChannel(0), a);
    EXPECT_EQ(target->GetChild(0), bee);  // the parameter channel stands for parameter 1

    // The tree-count rule, per pull.
    Vek_Channel* bare = b.Call(caller, "Level", "Exit", 0, kList);  // no entries at all
    Vek_Channel* bareParent = b.Parent(caller, bare);
    struct Case {
        Vek_Channel* parent;
        Vek_Channel* call;
        unsigned char mode;
        int raise;
        bool parameters;
    };
    const Case cases[] = {
        {parent, call, 1, 1, true}, {parent, call, 2, 1, true},           {parent, call, 0, 0, true},
        {bareParent, bare, 1, 0, false}, {bareParent, bare, 2, 1, false}, {parent, call, 7, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        channelInternal.SetTreeCountMode(c.call, c.mode);
        int before = level->GetTreeCalculateCount();
        EXPECT_EQ(c.parent->GetChild(0), target);
        EXPECT_EQ(level->GetTreeCalculateCount(), before + c.raise);
        EXPECT_EQ(level->GetParameterChannel(1), c.parameters ? bee : nullptr);
    }

    // Without a call nothing is raised and the parameter channel stays.
    int before = level->GetTreeCalculateCount();
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(call, false), target);
    SmartChannel reference(t.engine);
    reference.SetChannel(call);
    EXPECT_EQ(reference.GetChannel(), target);
    EXPECT_EQ(level->GetTreeCalculateCount(), before);
    EXPECT_EQ(level->GetParameterChannel(1), bee);

    // The target's group goes: the next pull gives null and touches nothing freed, also for a
    // caller outside every group, which no group tells.
    std::unique_ptr<Vek_Channel> loose(b.Call(nullptr, "Level", "Exit", 0, kList));
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), target);
    parent->GetChild(0);
    t.engine->DeleteChannelGroup(level->GetGroupIndex());
    EXPECT_EQ(parent->GetChild(0), nullptr);
    EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), nullptr);
    EXPECT_EQ(channelInternal.GetChildCreationCount(call), 1);
}

TEST_F(PublicCalls, CachedTargetsAreCheckedOnEveryPull) {
    // The target goes without its caller being told, and a channel of another class is made at
    // its address in its slot under its name.
    {
        Vek_ChannelGroup* level = t.engine->CreateNewGroup("Level", false, 0);
        Vek_Channel* target = b.Make(kReusedNode, level, "Exit", KRO_PUBLIC);
        std::unique_ptr<Vek_Channel> loose(b.Call(nullptr, "Level", "Exit"));
        ASSERT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), target);
        ASSERT_TRUE(level->RemoveChannel(target));
        Vek_Channel* other = b.Make(kReusedOther, level, "Exit", KRO_PUBLIC);
        ASSERT_EQ(other, target);
        EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), nullptr);
    }
    // The target stops being public in place, which nobody is told of.
    {
        Vek_ChannelGroup* level = t.engine->CreateNewGroup("Made normal", false, 0);
        Vek_Channel* target = b.Make(kNode, level, "Exit", KRO_PUBLIC);
        Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
        Vek_Channel* parent = b.Parent(caller, b.Call(caller, "Made normal", "Exit"));
        ASSERT_EQ(parent->GetChild(0), target);
        channelInternal.SetInterfaceTypeDirect(target, KRO_NORMAL);
        EXPECT_EQ(parent->GetChild(0), nullptr);
    }
    // A target in a group of the host's, outside the table, whose reference cannot be checked: its
    // removal is told to a caller outside every group too.
    {
        Vek_ChannelGroup side(t.engine);
        side.SetPoolName("Side");
        side.SetPoolNr(0);
        Vek_Channel* target = b.Make(kNode, &side, "Exit", KRO_PUBLIC);
        std::unique_ptr<Vek_Channel> loose(b.Call(nullptr, "Side", "Exit"));
        EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), nullptr);
        side.CheckPublicChannels();
        ASSERT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), target);
        ASSERT_TRUE(side.RemoveChannel(target));
        EXPECT_EQ(channelInternal.GetPublicChannelForPublicCall(loose.get(), true), nullptr);
    }
}

TEST_F(PublicCalls, PlaceholderChildrenBecomeParameters) {
    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
    Vek_Channel* call = b.Call(caller, "Late", "Exit");
    Vek_Channel* kids[] = {b.Make(kNode, caller, "A"), b.Make(kNode, caller, "B"), b.Make(kNode, caller, "C"),
                           b.Make(kNode, caller, "D")};
    // While the target is missing the index given is the list position.
    EXPECT_EQ(channelInternal.GetChildCreationCount(call), 1);
    EXPECT_EQ(call->SetChild(kids[0], 0, 0), 0);
    EXPECT_EQ(call->SetChild(kids[2], 0, 2), 2);  // position 1 stays empty
    EXPECT_EQ(call->SetChild(kids[3], 0, 3), 3);
    EXPECT_TRUE(channelInternal.GetPlaceholder(call));
    ASSERT_EQ(call->GetChildCount(), 5);
    for (int i = 0; i < 4; ++i) channelInternal.GetChildInfo(call, i)->reserved = 10 + i;

    // A replaced record keeps the placeholder usable.
    channelInternal.SetPublicCallInfo(call, channelInternal.GetPublicCallInfo(call));
    EXPECT_EQ(call->SetChild(kids[1], 0, 1), 1);
    channelInternal.GetChildInfo(call, 1)->reserved = 11;

    Vek_ChannelGroup* late = t.engine->CreateNewGroup("Late", false, 0);
    b.AddParameters(late, {kNode, kNode, kNode, GUID_NULL});
    b.Make(kNode, late, "Exit", KRO_PUBLIC);
    late->CheckPublicChannels();

    // The next link query turns the list into single links 0..3 with their reserved fields.
    ChildCreation* first = channelInternal.GetChildCreateType(call, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->linkNumber, 0);
    EXPECT_FALSE(channelInternal.GetPlaceholder(call));
    ASSERT_GE(call->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(channelInternal.GetInternalChild(call, i), kids[i]);
        EXPECT_EQ(channelInternal.GetChildInfo(call, i)->reserved, 10 + i);
        EXPECT_FALSE(channelInternal.GetChildInfo(call, i)->listLink);
    }
    // Parameter 3 has no type: no link there, and its child is not kept.
    EXPECT_EQ(channelInternal.GetChildCreateType(call, 3), nullptr);
    EXPECT_EQ(channelInternal.GetInternalChild(call, 3), nullptr);

    // The target goes, then the interface of its pool changes: linking stays safe.
    t.engine->DeleteChannelGroup(late->GetGroupIndex());
    EXPECT_EQ(call->SetChild(kids[0], 0, 0), -1);
    EXPECT_TRUE(t.output->Contains("Vek_Channel::SetChild childCreation->childInfo==NULL group not found?"));
    EXPECT_EQ(call->SetChild(kids[1], 0, 2), -1);
    t.ext->CheckInterfaceChange("Late");
    EXPECT_EQ(call->GetChildCount(), 0);
    EXPECT_EQ(call->SetChild(kids[1], 0, 0), 0);  // a fresh placeholder
    EXPECT_TRUE(channelInternal.GetPlaceholder(call));
}

TEST_F(PublicCalls, PublicNamesAreMadeUnique) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Names", false, 0);
    const std::string longName(498, 'x');
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Gate", {"Gate", "Gate(02)", "Gate(03)"}},
        {"Door(49)", {"Door(49)", "Door(50)"}},
        {"Hall(50)", {"Hall(50)", "Hall(50)(02)"}},
        {"Ab", {"Ab", "Ab(02)"}},
        {longName, {longName, std::string(496, 'x') + "(02)", std::string(496, 'x') + "(03)"}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.substr(0, 20));
        for (const std::string& want : expected)
            EXPECT_EQ(b.Make(kNode, g, name.c_str(), KRO_PUBLIC)->GetChannelName(), want);
    }
    // An ordinary channel and an ungrouped public one keep their names.
    EXPECT_STREQ(b.Make(kNode, g, "Gate")->GetChannelName(), "Gate");
    std::unique_ptr<Vek_Channel> loose(b.Make(kNode, nullptr, "Gate", KRO_PUBLIC));
    EXPECT_STREQ(loose->GetChannelName(), "Gate");
}

TEST_F(PublicCalls, DynamicAutoLoadAsksTheGroupLoaderOnce) {
    t.AddFakeType<RecordingGroupLoader>(fakes::MakeType("Group loader", KRO_GROUPLOADER_GUID));
    RecordingGroupLoader::calls.clear();
    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
    const std::string own = t.installDir + "/a/main.grp";
    caller->SetChannelGroupFileName(own.c_str());
    FilePathFind finder;
    finder.SetSourcePath(own.c_str());
    const std::string completed = finder.GetCompleteFilePath("..\\b\\level.grp");

    Vek_Channel* parent = b.Parent(caller, b.Call(caller, "Level", "Exit", 0, kNode, "..\\b\\level.grp", false, true));
    EXPECT_EQ(parent->GetChild(0), nullptr);
    EXPECT_EQ(parent->GetChild(0), nullptr);  // the attempt is made once
    ASSERT_EQ(RecordingGroupLoader::calls.size(), 1u);
    EXPECT_EQ(RecordingGroupLoader::calls[0].file, completed);
    EXPECT_EQ(RecordingGroupLoader::calls[0].pool, "Level");
    EXPECT_EQ(b.Requests("Level", 0, "Exit"), 1);  // the loaded group will serve it

    // Instance 1: nothing is loaded, but a request waits. Direct auto-load with 1: neither.
    Vek_Channel* second = b.Call(caller, "Arr", "Exit", 1, kNode, "..\\b\\arr.grp", false, true);
    EXPECT_EQ(b.Parent(caller, second)->GetChild(0), nullptr);
    EXPECT_EQ(b.Requests("Arr", 1, "Exit"), 1);
    Vek_Channel* third = b.Call(caller, "Solo", "Exit", 1, kNode, "..\\b\\solo.grp", true, false);
    EXPECT_EQ(b.Parent(caller, third)->GetChild(0), nullptr);
    EXPECT_EQ(b.Requests("Solo", 1, "Exit"), 0);
    EXPECT_EQ(RecordingGroupLoader::calls.size(), 1u);

    // The pool exists without the target: reported once, and switched off.
    t.engine->CreateNewGroup("Empty", false, 0);
    Vek_Channel* fourth = b.Call(caller, "Empty", "Exit", 0, kNode, "..\\b\\empty.grp", false, true);
    Vek_Channel* fourthParent = b.Parent(caller, fourth);
    EXPECT_EQ(fourthParent->GetChild(0), nullptr);
    EXPECT_TRUE(t.output->Contains("Error channel not found dissabeling dynamic loading"));
    EXPECT_FALSE(channelInternal.GetDynamicAutoLoadGroup(fourth));
    EXPECT_EQ(RecordingGroupLoader::calls.size(), 1u);
}

TEST(SmartChannels, ReferencesSeeOnlyTheChannelAtTheirPlace) {
    TestEngine t;
    Builder b(t);
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Home", false, 0);
    Vek_ChannelGroup* away = t.engine->CreateNewGroup("Away", false, 0);
    Vek_Channel* live = b.Make(kNode, g, "Live");
    Vek_Channel* moved = b.Make(kNode, g, "Moved");
    Vek_Channel* loose = b.Make(kNode, nullptr, "Loose");
    Vek_Channel* unique = t.engine->GetUniqueChannel(kNode, "Unique");

    SmartChannel toLive(t.engine), toMoved(t.engine), toLoose(t.engine), toUnique(t.engine), cleared(t.engine);
    EXPECT_TRUE(toLive.SetChannel(live));
    EXPECT_TRUE(toMoved.SetChannel(moved));
    EXPECT_FALSE(toLoose.SetChannel(loose));
    toUnique.SetChannel(unique);
    cleared.SetChannel(live);
    EXPECT_FALSE(cleared.SetChannel(nullptr));

    // The moved channel stays alive elsewhere while another takes its index.
    ASSERT_TRUE(g->TransferChannel(moved->GetChannelIDIndexNr(), away));
    Vek_Channel* successor = b.Make(kNode, g, "Successor");
    EXPECT_EQ(successor->GetChannelIDIndexNr(), 1);

    const std::pair<SmartChannel*, Vek_Channel*> rows[] = {
        {&toLive, live}, {&toMoved, nullptr}, {&toLoose, loose}, {&toUnique, unique}, {&cleared, nullptr}};
    for (const auto& [reference, want] : rows) EXPECT_EQ(reference->GetInternalChannel(), want);

    // The group goes: an empty slot, then a slot holding another group.
    t.engine->DeleteChannelGroup(g->GetGroupIndex());
    EXPECT_EQ(toLive.GetInternalChannel(), nullptr);
    Vek_ChannelGroup* other = t.engine->CreateNewGroup("Other", false, 0);
    b.Make(kNode, other, "Live");
    EXPECT_EQ(toLive.GetInternalChannel(), nullptr);
    delete loose;
}

TEST(SmartChannels, AChannelMadeAtAFreedAddressInTheSameSlotIsAnother) {
    TestEngine t;
    Builder b(t);
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Home", false, 0);
    Vek_Channel* first = b.Make(kReusedNode, g, "First");
    SmartChannel reference(t.engine);
    ASSERT_TRUE(reference.SetChannel(first));
    const int slot = first->GetChannelIDIndexNr();
    const void* address = first;

    ASSERT_TRUE(g->RemoveChannel(first));
    Vek_Channel* second = b.Make(kReusedOther, g, "Second");
    ASSERT_EQ(static_cast<const void*>(second), address);
    ASSERT_EQ(second->GetChannelIDIndexNr(), slot);
    EXPECT_EQ(reference.GetInternalChannel(), nullptr);
    EXPECT_EQ(reference.GetChannel(), nullptr);
    EXPECT_TRUE(reference.SetChannel(second));
    EXPECT_EQ(reference.GetInternalChannel(), second);
}

TEST(SmartChannels, GetChannelResolvesByInterfaceType) {
    TestEngine t;
    Builder b(t);
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Home", false, 0);
    Vek_ChannelGroup* level = t.engine->CreateNewGroup("Level", false, 0);
    Vek_Channel* target = b.Make(kNode, level, "Exit", KRO_PUBLIC);
    CustomGetChannel::answer = target;
    const std::pair<Vek_Channel*, Vek_Channel*> rows[] = {
        {b.Make(kNode, g, "Normal"), nullptr},  // itself
        {b.Make(kNode, g, "Public", KRO_PUBLIC), nullptr},
        {b.Call(g, "Level", "Exit"), target},
        {b.Call(g, "Level", "Missing"), nullptr},
        {b.Make(kNode, g, "Parameter", KRO_PARAMETER), nullptr},
        {b.Make(kCustom, g, "Custom", KRO_CUSTOMCHANNELGET), target},
        {b.Make(kCustom, g, "Public custom", KRO_PUBLICCUSTOMCHANNELGET), target},
    };
    for (const auto& [channel, want] : rows) {
        SCOPED_TRACE(channel->GetChannelName());
        SmartChannel reference(t.engine);
        reference.SetChannel(channel);
        int type = channel->GetChannelInterfaceType();
        EXPECT_EQ(reference.GetChannel(), type <= KRO_PUBLIC ? channel : want);
    }
    CustomGetChannel::answer = nullptr;
}

// Groups saved to files with the real file libraries, then loaded on demand.
class GroupFiles : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(t.installDir + "/groups/a");
        std::filesystem::create_directories(t.installDir + "/groups/b");
    }
    std::string File(const char* name) { return t.installDir + "/groups/" + name; }

    // The target group: pool Level, public "Exit" (a list channel) pulling parameter 1.
    void SaveTarget(const char* name) {
        Vek_ChannelGroup* level = t.engine->CreateNewGroup("Level", false, 0);
        b.AddParameters(level, {kNode, kNode});
        Vek_Channel* target = b.Make(kList, level, "Exit", KRO_PUBLIC);
        Vek_Channel* parameter = b.Make(kNode, level, "Second", KRO_PARAMETER);
        channelInternal.SetParameterInfo(parameter, 1);
        target->SetChild(parameter, -1, 0);
        ASSERT_TRUE(level->SaveChannelGroup(File(name).c_str()));
        t.engine->DeleteChannelGroup(level->GetGroupIndex());
    }

    TestEngine t{TestEngine::CopyInstall()};
    Builder b{t};
};

TEST_F(GroupFiles, DirectAutoLoadResolvesInTheSamePull) {
    SaveTarget("b/level.grp");
    Vek_ChannelGroup* main = t.engine->CreateNewGroup("Main", false, 0);
    main->SetChannelGroupFileName(File("a/main.grp").c_str());
    Vek_Channel* call = b.Call(main, "Level", "Exit", 0, kList, "..\\b\\level.grp", true);
    Vek_Channel* parent = b.Parent(main, call);
    Vek_Channel* target = parent->GetChild(0);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->GetChannelName(), "Exit");
    EXPECT_NE(t.engine->GetPoolGroup("Level", 0), nullptr);

    // A missing file: four reports, auto-load off, and the next pull waits with a request.
    Vek_Channel* lost = b.Call(main, "Nowhere", "Exit", 0, kNode, "..\\b\\missing.grp", true);
    Vek_Channel* lostParent = b.Parent(main, lost);
    t.output->Clear();
    EXPECT_EQ(lostParent->GetChild(0), nullptr);
    FilePathFind finder;
    finder.SetSourcePath(File("a/main.grp").c_str());
    // Paths are shown with "/", however they are stored.
    const std::vector<std::string> fourReports = {"Couldn't autoload group", "../b/missing.grp", File("a/main.grp"),
                                                  win32::NativePath(finder.GetCompleteFilePath("..\\b\\missing.grp"))};
    EXPECT_EQ(From(t.output->Texts(), fourReports[0], 4), fourReports);
    EXPECT_FALSE(channelInternal.GetAutoLoadGroup(lost));
    EXPECT_EQ(b.Requests("Nowhere", 0, "Exit"), 0);
    EXPECT_EQ(lostParent->GetChild(0), nullptr);
    EXPECT_EQ(b.Requests("Nowhere", 0, "Exit"), 1);

    // The pool is there without the target: the report block, once.
    Vek_Channel* absent = b.Call(main, "Level", "Absent", 0, kNode, "..\\b\\level.grp", true);
    Vek_Channel* absentParent = b.Parent(main, absent);
    t.output->Clear();
    EXPECT_EQ(absentParent->GetChild(0), nullptr);
    // Two texts are reported joined by a blank.
    const std::vector<std::string> block = {"Vek_Channel::GetPublicChannelForPublicCall error looking for channel",
                                            "Call  : is a public channel looking for a non existing channel",
                                            "Original Poolname :  Main",
                                            "Original Filename :  " + File("a/main.grp"),
                                            "Target Filename :  ../b/level.grp",
                                            "Non existing channel :  Absent",
                                            "Target Poolname :  Level",
                                            "Target Filename :  ../b/level.grp",
                                            "Autoload turned off"};
    EXPECT_EQ(From(t.output->Texts(), block[0], block.size()), block);
    EXPECT_FALSE(channelInternal.GetAutoLoadGroup(absent));
    t.output->Clear();
    EXPECT_EQ(absentParent->GetChild(0), nullptr);
    EXPECT_FALSE(t.output->Contains("Autoload turned off"));
}

TEST_F(GroupFiles, GroupsThatCallEachOtherLoadFromTheStartGroup) {
    // Main (folder a) calls Level (folder b) with two parameters; Level calls back into Main.
    SaveTarget("b/level.grp");
    Vek_ChannelGroup* level = t.engine->LoadChannelGroup(File("b/level.grp").c_str(), "Level");
    ASSERT_NE(level, nullptr);
    Vek_ChannelGroup* main = t.engine->CreateNewGroup("Main", false, 0);
    main->SetChannelGroupFileName(File("a/main.grp").c_str());
    b.Make(kNode, main, "Home", KRO_PUBLIC);
    Vek_Channel* back = b.Call(level, "Main", "Home", 0, kNode, "..\\a\\main.grp", true);
    b.Parent(level, back);
    ASSERT_TRUE(level->SaveChannelGroup(File("b/level.grp").c_str()));

    Vek_Channel* call = b.Call(main, "Level", "Exit", 0, kList, "No File", true);
    Vek_Channel* parent = b.Parent(main, call);
    ASSERT_NE(parent->GetChild(0), nullptr);  // found: saving stores the path relative to main
    call->SetChild(b.Make(kNode, main, "A"), 0, 0);
    Vek_Channel* second = b.Make(kNode, main, "B");
    call->SetChild(second, 0, 1);
    ASSERT_TRUE(main->SaveChannelGroup(File("a/main.grp").c_str()));
    EXPECT_STREQ(channelInternal.GetPublicCallInfo(call).groupFile, "..\\b\\level.grp");
    const int parentIndex = parent->GetChannelIDIndexNr();
    t.ext->ReleaseGroups();

    Vek_ChannelGroup* start = t.engine->LoadChannelGroup(File("a/main.grp").c_str(), nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(t.engine->GetPoolGroup("Level", 0), nullptr);  // nothing loaded while reading
    Vek_Channel* loadedParent = start->GetChannel(parentIndex);
    ASSERT_NE(loadedParent, nullptr);
    Vek_Channel* target = loadedParent->GetChild(0);
    ASSERT_NE(target, nullptr);
    Vek_ChannelGroup* loadedLevel = t.engine->GetPoolGroup("Level", 0);
    ASSERT_NE(loadedLevel, nullptr);
    EXPECT_STREQ(loadedLevel->GetParameterChannel(1)->GetChannelName(), "B");
    EXPECT_STREQ(target->GetChild(0)->GetChannelName(), "B");

    // The call back resolves into the start group without loading it again.
    int groups = t.engine->GetChannelGroupCount();
    Vek_Channel* backParent = nullptr;
    for (int i = 0; i < loadedLevel->GetChannelCount() && !backParent; ++i) {
        Vek_Channel* c = loadedLevel->GetChannel(i);
        if (c && c->GetChannelName() && std::string(c->GetChannelName()) == "Parent") backParent = c;
    }
    ASSERT_NE(backParent, nullptr);
    Vek_Channel* home = backParent->GetChild(0);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetChannelGroup(), start);
    EXPECT_EQ(t.engine->GetChannelGroupCount(), groups);

    // The target's group goes: nothing freed is touched, and auto-load brings it back.
    t.engine->DeleteChannelGroup(loadedLevel->GetGroupIndex());
    Vek_Channel* again = loadedParent->GetChild(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetChannelGroup(), t.engine->GetPoolGroup("Level", 0));
}

TEST_F(GroupFiles, TheSynchronousGroupLoaderServesDynamicAutoLoad) {
    SaveTarget("b/level.grp");
    Vek_ChannelGroup* main = t.engine->CreateNewGroup("Main", false, 0);
    main->SetChannelGroupFileName(File("a/main.grp").c_str());
    Vek_Channel* parent = b.Parent(main, b.Call(main, "Level", "Exit", 0, kList, "..\\b\\level.grp", false, true));
    EXPECT_EQ(parent->GetChild(0), nullptr);  // asked for; the announcement serves the request
    Vek_Channel* target = parent->GetChild(0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetChannelGroup(), t.engine->GetPoolGroup("Level", 0));
    EXPECT_EQ(b.Requests("Level", 0, "Exit"), 0);
}

TEST_F(GroupFiles, ParameterLinksComeBackAtTheirParameters) {
    SaveTarget("b/level.grp");
    struct Case {
        const char* name;
        bool reverseSlots;   // the child of parameter 1 has the lower slot
        bool firstEmpty;     // parameter 0 has no child
        bool autoLoad;       // the target's group is loaded by the first pull
        bool targetAtLoad;   // the target's group is loaded before the caller's
    };
    const Case cases[] = {
        {"slots in reverse order", true, false, false, false},
        {"parameter 0 empty", false, true, false, false},
        {"auto-load", false, false, true, false},
        {"auto-load, reverse order, parameter 0 empty", true, true, true, false},
        {"target already loaded", true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.ext->ReleaseGroups();
        ASSERT_NE(t.engine->LoadChannelGroup(File("b/level.grp").c_str(), "Level"), nullptr);
        Vek_ChannelGroup* main = t.engine->CreateNewGroup("Main", false, 0);
        main->SetChannelGroupFileName(File("a/main.grp").c_str());
        Vek_Channel* call = b.Call(main, "Level", "Exit", 0, kList, "..\\b\\level.grp", c.autoLoad);
        ASSERT_NE(b.Parent(main, call)->GetChild(0), nullptr);
        Vek_Channel* lower = b.Make(kNode, main, c.reverseSlots ? "P1" : "P0");
        Vek_Channel* higher = b.Make(kNode, main, c.reverseSlots ? "P0" : "P1");
        if (!c.firstEmpty) {
            ASSERT_EQ(call->SetChild(c.reverseSlots ? higher : lower, 0, 0), 0);
        }
        ASSERT_EQ(call->SetChild(c.reverseSlots ? lower : higher, 0, 1), 1);
        const int callIndex = call->GetChannelIDIndexNr();
        const std::vector<std::string> expected = {c.firstEmpty ? "" : "P0", "P1"};
        auto name = [](Vek_Channel* channel) { return std::string(channel ? channel->GetChannelName() : ""); };

        // Loaded, handed to the target, saved again and loaded again: the same parameters each time.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(main->SaveChannelGroup(File("a/main.grp").c_str()));
            t.ext->ReleaseGroups();
            if (c.targetAtLoad) {
                ASSERT_NE(t.engine->LoadChannelGroup(File("b/level.grp").c_str(), "Level"), nullptr);
            }
            main = t.engine->LoadChannelGroup(File("a/main.grp").c_str(), nullptr);
            ASSERT_NE(main, nullptr);
            call = main->GetChannel(callIndex);
            ASSERT_NE(call, nullptr);
            for (int k = 0; k < 2; ++k) EXPECT_EQ(name(channelInternal.GetInternalChild(call, k)), expected[k]) << k;

            if (!c.autoLoad && !c.targetAtLoad) {
                ASSERT_NE(t.engine->LoadChannelGroup(File("b/level.grp").c_str(), "Level"), nullptr);
            }
            ASSERT_NE(b.Parent(main, call)->GetChild(0), nullptr);
            Vek_ChannelGroup* level = t.engine->GetPoolGroup("Level", 0);
            ASSERT_NE(level, nullptr);
            for (int k = 0; k < 2; ++k) EXPECT_EQ(name(level->GetParameterChannel(k)), expected[k]) << k;
            ASSERT_NE(channelInternal.GetChildCreateType(call, 1), nullptr);  // single links from here on
            for (int k = 0; k < 2; ++k) EXPECT_EQ(name(channelInternal.GetInternalChild(call, k)), expected[k]) << k;
        }
    }
}

// The group file of a public call has 260 bytes in the call's record: a path longer than that is
// refused where it would enter the record, with its length, and never stored cut. Saving keeps the
// record as it was; a record handed in or read from a file whose text fills its field without an
// end is refused whole.
TEST_F(GroupFiles, AGroupFileTooLongForTheRecordIsRefusedWithItsCause) {
    const std::string deep = "b/" + std::string(250, 'd');
    std::filesystem::create_directories(File(deep.c_str()));
    SaveTarget((deep + "/level.grp").c_str());
    ASSERT_NE(t.engine->LoadChannelGroup(File((deep + "/level.grp").c_str()).c_str(), "Level"), nullptr);
    Vek_ChannelGroup* main = t.engine->CreateNewGroup("Main", false, 0);
    main->SetChannelGroupFileName(File("a/main.grp").c_str());
    Vek_Channel* call = b.Call(main, "Level", "Exit", 0, kList, "No File", true);
    ASSERT_NE(b.Parent(main, call)->GetChild(0), nullptr);
    t.output->Clear();
    ASSERT_TRUE(main->SaveChannelGroup(File("a/main.grp").c_str()));
    const std::string relative = "../" + deep + "/level.grp";
    EXPECT_TRUE(t.output->Contains("Group file path too long to store : " + relative + ": the path is " +
                                   std::to_string(relative.size()) + " characters long; the engine takes at most 259"))
        << t.output->Texts().size();
    EXPECT_STREQ(channelInternal.GetPublicCallInfo(call).groupFile, "No File");

    PublicCallInfo unended = channelInternal.GetPublicCallInfo(call);
    std::memset(unended.groupFile, 'x', sizeof unended.groupFile);
    t.output->Clear();
    EXPECT_FALSE(channelInternal.SetPublicCallInfo(call, unended));
    EXPECT_TRUE(
        t.output->Contains("ChannelInternal::SetPublicCallInfo: its text has no end within its field: group file"));
    EXPECT_STREQ(channelInternal.GetPublicCallInfo(call).groupFile, "No File");

    // The same record in a group file, its group file's text run on to the end of the field.
    Vek_ChannelGroup* other = t.engine->CreateNewGroup("Other", false, 0);
    Vek_Channel* marked = b.Call(other, "Level", "Exit", 0, kList, "MARKER", false);
    const int index = marked->GetChannelIDIndexNr();
    ASSERT_TRUE(other->SaveChannelGroup(File("a/other.grp").c_str()));
    std::string bytes;
    {
        std::ifstream in(File("a/other.grp"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = bytes.find("MARKER");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, sizeof PublicCallInfo::groupFile, sizeof PublicCallInfo::groupFile, 'x');
    std::ofstream(File("a/other.grp"), std::ios::binary) << bytes;
    t.ext->ReleaseGroups();
    t.output->Clear();
    Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(File("a/other.grp").c_str(), nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(t.output->Contains("Public call record ignored: its text has no end within its field: group file"));
    EXPECT_STREQ(channelInternal.GetPublicCallInfo(loaded->GetChannel(index)).groupFile, "No File");
}

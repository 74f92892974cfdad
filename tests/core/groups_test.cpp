/*
 * Tests for engine channel groups: how pooled groups are created and numbered, how a group's
 * channel table treats parent links on removal, transfer and slot reuse, how pending link requests
 * resolve, how parameter slots are emptied and refilled, and how groups are released. Every test
 * runs on the Groups fixture, whose SetUp registers a Node type and a List type through the
 * TestEngine. FarewellChannel and FakeGroupLoader record what happens in static members. Each test
 * resets those members just before the call it checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/channel_internal.h"
#include "morvane/outside/group_loader_channel.h"
#include "morvane/outside/types.h"
#include "test_channels.h"
#include "test_engine.h"

namespace {

// Registered in SetUp as the Node and List types; tests create channels by these GUIDs.
const GUID kNode = win32::MakeGuid("C3000000-0000-0000-0000-000000000001");
const GUID kList = win32::MakeGuid("C3000000-0000-0000-0000-000000000002");

// Registered under KRO_GROUPLOADER_GUID in the last test, where it counts the ReleaseGroups calls
// the engine makes on it.
class FakeGroupLoader : public GroupLoaderChannel {
public:
    // Static, so the count can be read without a pointer to the instance the engine created.
    static inline int releases = 0;
    void LoadGroup(const char*, const char*) override {}
    int GetPendingCount() override { return 0; }
    void ReleaseGroups() override { ++releases; }
    void FindPoolGroup(const char*) override {}
};

// A list channel whose destructor still pulls its children, as a channel that tells its
// children goodbye does; it notes the names of those it reached.
class FarewellChannel : public TestChannel {
public:
    // Gets the same child spec that SetUp gives the List type, so it can take children of any
    // type.
    FarewellChannel() : TestChannel({{KRO_WILDCARD_GUID, -1}}) {}
    // Null entries are skipped, so only links that still hold a channel when the destructor runs
    // are noted. The release test uses this to show which links were emptied beforehand.
    ~FarewellChannel() override {
        for (int i = 0; i < GetChildCount(); ++i)
            if (Vek_Channel* child = GetChild(i)) reached.push_back(child->GetChannelName());
    }
    // Static so it outlives the destroyed channel; the test clears it before each release.
    static inline std::vector<std::string> reached;
};

class Groups : public testing::Test {
protected:
    // Node is built through the template overload; List uses a factory lambda so it can pass its
    // child spec to the constructor.
    void SetUp() override {
        t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
        t.AddFakeType(fakes::MakeType("List", kList), [] { return new TestChannel({{KRO_WILDCARD_GUID, -1}}); });
    }
    TestEngine t;
};

}  // namespace

TEST_F(Groups, CreateNewGroupNumbersPools) {
    EngineInterface* e = t.engine;
    EXPECT_EQ(e->CreateNewGroup(nullptr, false, -1), nullptr);
    EXPECT_EQ(e->CreateNewGroup("", false, -1), nullptr);

    // Three array instances of "Level" requested with -1 get pool numbers 0, 1 and 2 in order.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(e->CreateNewGroup("Level", true, -1)->GetPoolNr(), n);
    EXPECT_NE(e->CreateNewGroup("Solo", false, -1), nullptr);
    EXPECT_EQ(e->CreateNewGroup("Solo", false, -1), nullptr);
    EXPECT_TRUE(t.output->Contains("Engine::CreateNewGroup non array group created with same name"));

    // An explicit number replaces that instance.
    Vek_ChannelGroup* old = e->GetPoolGroup("level", 1);
    // Kept so the next lines can check that the replacement takes over the deleted instance's
    // table slot.
    int oldIndex = old->GetGroupIndex();
    Vek_ChannelGroup* fresh = e->CreateNewGroup("Level", true, 1);
    EXPECT_EQ(fresh->GetPoolNr(), 1);
    EXPECT_EQ(fresh->GetGroupIndex(), oldIndex);  // the freed slot is reused
    // GetPoolGroup found "level" just above, so pool lookup ignores case while GetHighInstance
    // does not.
    EXPECT_EQ(e->GetHighInstance("Level"), 2);
    EXPECT_EQ(e->GetHighInstance("level"), -1);  // the first character counts as it stands
    // A null name gives 0, unlike the -1 for a name with no instances.
    EXPECT_EQ(e->GetHighInstance(nullptr), 0);

    // A refused replacement deletes nothing.
    Vek_ChannelGroup* solo = e->GetPoolGroup("Solo", 0);
    // Asking for array instance 1 of the non-array "Solo" is refused, and the check below shows
    // its instance 0 is still the same object.
    EXPECT_EQ(e->CreateNewGroup("Solo", true, 1), nullptr);
    EXPECT_TRUE(t.output->Contains("Engine::CreateNewGroup wanted to create an array of a non array group!"));
    EXPECT_EQ(e->GetPoolGroup("Solo", 0), solo);

    // -2: the number of the first empty slot of the table.
    int count = e->GetChannelGroupCount();
    // Frees group slot 1. Worked example: with `count` slots in use, "Slots" takes the freed slot
    // and gets pool number 1. No gap is left, so "Slots2" gets pool number `count`.
    e->DeleteChannelGroup(1);
    EXPECT_EQ(e->CreateNewGroup("Slots", true, -2)->GetPoolNr(), 1);
    EXPECT_EQ(e->CreateNewGroup("Slots2", true, -2)->GetPoolNr(), count);
    EXPECT_EQ(e->GetPoolGroup(nullptr, 0), nullptr);
}

TEST_F(Groups, ChannelTableAndLinksOnRemoval) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Table", false, 0);
    auto* parent = static_cast<TestChannel*>(t.Create(kList, g));
    auto* a = static_cast<TestChannel*>(t.Create(kNode, g));
    auto* b = static_cast<TestChannel*>(t.Create(kNode, g));
    parent->SetChild(a, -1, 0);
    parent->SetChild(b, -1, 0);
    // Creation order put the parent in slot 0, a in slot 1 and b in slot 2.
    EXPECT_EQ(g->AddChannel(a), 1);  // present: its index, nothing changes
    EXPECT_TRUE(g->RemoveChannel(1));
    EXPECT_EQ(parent->GetChildCount(), 3);  // the entry stays, emptied
    // Link position 0,0 held a, so removing the channel also clears its place in the parent's
    // links.
    EXPECT_EQ(parent->GetChildFromLinkPosition(0, 0), nullptr);
    // A slot that is already empty, or one past the table, reports false.
    EXPECT_FALSE(g->RemoveChannel(1));
    EXPECT_FALSE(g->RemoveChannel(99));
    auto* c = static_cast<TestChannel*>(t.Create(kNode, g));
    EXPECT_EQ(c->GetChannelIDIndexNr(), 1);  // lowest empty slot

    Vek_ChannelGroup* other = t.engine->CreateNewGroup("Other", false, 0);
    // Moves b, in slot 2, into the other group.
    EXPECT_TRUE(g->TransferChannel(2, other));
    EXPECT_EQ(parent->GetChildFromLinkPosition(0, 1), b);  // links stay with the moved channel
    EXPECT_EQ(b->GetChannelGroup(), other);
    EXPECT_EQ(g->GetChannel(2), nullptr);
    // A pointer stored by slot, without the channel's own record of it, is still found.
    auto* loose = static_cast<TestChannel*>(t.Create(kNode, nullptr));
    // SetChannel only fills slot 7. The group search and AddChannel both find loose there by
    // scanning, and AddChannel returns that slot instead of adding a second entry.
    g->SetChannel(loose, 7);
    EXPECT_TRUE(g->GetIfChannelInGroup(loose));
    EXPECT_EQ(g->AddChannel(loose), 7);
    EXPECT_EQ(t.Create(kNode, g)->GetChannelIDIndexNr(), 2);  // the slot the transfer emptied

    c->SetChannelName("Named");
    // Name lookup ignores case.
    EXPECT_EQ(g->GetChannel("NAMED"), c);
    EXPECT_EQ(g->GetChannel(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(g->GetParentWindow(), t.window);
}

TEST_F(Groups, RequestsLinkLaterChannels) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Requests", false, 0);
    auto* parent = static_cast<TestChannel*>(t.Create(kList, g));
    // Builds the request for slot 5 and the parent's pending link by hand, so the test does not
    // depend on the file loader.
    g->AddChannelRequest({5, -1, parent, 0});
    channelInternal.AddPendingLink(parent, 5, -1);
    auto* late = static_cast<TestChannel*>(t.Create(kNode, nullptr));
    // Puts the channel in slot 5 and sets its group and index directly, bypassing Create. Only
    // then is the request list checked for index 5.
    g->SetChannel(late, 5);
    channelInternal.SetChannelGroup(late, g);
    channelInternal.SetChannelIDIndexNr(late, 5);
    g->CheckRequestListForIndex(5);
    EXPECT_EQ(parent->GetChildFromLinkPosition(0, 0), late);
    EXPECT_EQ(channelInternal.GetPendingLinkCount(parent), 0);
}

TEST_F(Groups, ParametersAndInterfaceChange) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Params", false, 0);
    ParameterInterfaceInfo p;
    p.acceptedType = kNode;
    EXPECT_EQ(g->AddParameterInfo(p), 0);
    EXPECT_EQ(g->AddParameterInfo(p), 1);
    EXPECT_EQ(g->AddParameterInfo(p), 2);
    // Removing a slot that is not last only blanks it: GUID_NULL and an empty name, with the count
    // unchanged.
    g->RemoveParameterInfo(1);  // a middle slot is emptied
    EXPECT_EQ(g->GetParameterCount(), 3);
    EXPECT_EQ(g->GetParameterInfo(1).acceptedType, GUID_NULL);
    EXPECT_EQ(g->GetParameterInfo(1).name[0], '\0');
    g->RemoveParameterInfo(2);  // the last slot goes
    EXPECT_EQ(g->GetParameterCount(), 2);
    // The next add fills the lowest blank slot, 1, rather than appending.
    EXPECT_EQ(g->AddParameterInfo(p), 1);

    // A public-call channel naming this pool drops its links when the interface changes.
    Vek_ChannelGroup* caller = t.engine->CreateNewGroup("Caller", false, 0);
    auto* call = static_cast<TestChannel*>(t.Create(kNode, caller));
    call->SetChannelInterfaceType(KRO_PUBLICCALL);
    PublicCallInfo info;
    // Names the pool in lower case while the group is "Params", so the match ignores case.
    std::snprintf(info.poolName, sizeof info.poolName, "params");
    channelInternal.SetPublicCallInfo(call, info);
    call->SetChild(static_cast<TestChannel*>(t.Create(kNode, caller)), 0, 0);
    EXPECT_GT(call->GetChildCount(), 0);
    // Changing the parameter interface of "Params" clears every link of the public-call channel
    // that names it.
    g->RemoveParameterInfo(0);
    EXPECT_EQ(call->GetChildCount(), 0);
}

TEST_F(Groups, ReleaseEmptiesLinksWithinTheGroupBeforeAnyChannelGoes) {
    const GUID farewell = win32::MakeGuid("C3000000-0000-0000-0000-000000000003");
    t.AddFakeType<FarewellChannel>(fakes::MakeType("Farewell", farewell));
    Vek_ChannelGroup* keep = t.engine->CreateNewGroup("Keep", false, 0);
    Vek_Channel* elsewhere = t.Create(kNode, keep);
    elsewhere->SetChannelName("Elsewhere");
    for (bool wholeEngine : {false, true}) {
        SCOPED_TRACE(wholeEngine);
        Vek_ChannelGroup* g = t.engine->CreateNewGroup(wholeEngine ? "Second" : "First", false, 0);
        Vek_Channel* before = t.Create(kNode, g);  // deleted before the farewell channel
        Vek_Channel* parent = t.Create(farewell, g);
        Vek_Channel* after = t.Create(kNode, g);
        // Both children belong to the group being released, so the farewell destructor must not
        // reach them.
        for (Vek_Channel* child : {before, after}) ASSERT_GE(parent->SetChild(child, -1, 0), 0);
        // A channel of a group that stays is still reached (all groups go at once: no such link).
        if (!wholeEngine) {
            ASSERT_GE(parent->SetChild(elsewhere, -1, 0), 0);
        }
        // Clears what the destructor noted so only the release in this iteration is checked.
        FarewellChannel::reached.clear();
        if (wholeEngine)
            t.ext->ReleaseGroups();
        else
            t.engine->DeleteChannelGroup(g->GetGroupIndex());
        EXPECT_EQ(FarewellChannel::reached, wholeEngine ? std::vector<std::string>{} : std::vector<std::string>{"Elsewhere"});
    }
}

TEST_F(Groups, ReleaseGroupsKeepsUniqueChannelsAndTellsTheLoader) {
    t.AddFakeType<FakeGroupLoader>(fakes::MakeType("Group loader", KRO_GROUPLOADER_GUID));
    t.AddFakeType<TestChannel>(fakes::MakeType("Unique", win32::MakeGuid("C3000000-0000-0000-0000-0000000000AA")));
    Vek_Channel* unique = t.engine->GetUniqueChannel(win32::MakeGuid("C3000000-0000-0000-0000-0000000000AA"), "u");
    t.engine->CreateNewGroup("A", false, 0);
    t.engine->CreateNewGroup("B", false, 0);
    // Reset so the check counts only the ReleaseGroups call that follows.
    FakeGroupLoader::releases = 0;
    t.ext->ReleaseGroups();
    EXPECT_EQ(t.engine->GetChannelGroupCount(), 0);
    EXPECT_EQ(FakeGroupLoader::releases, 1);
    // The unique channel survives the release and is found again under "U", so unique lookup
    // ignores case.
    EXPECT_EQ(t.engine->GetUniqueChannel(win32::MakeGuid("C3000000-0000-0000-0000-0000000000AA"), "U"), unique);
}

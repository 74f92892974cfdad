/*
 * Checks how channels lay out and fill their child links: a parent declares single links,
 * addressed by creation index, and list links, marked -1, and exposes every link and list child as
 * a numbered entry. The tests drive SetChild and the internal helpers through placement, gap
 * filling, replacement and bounds, type matching by exact type, base type or wildcard, relinking,
 * late declarations, removal, cuts by channel index, pending links, call-time stamps,
 * once-per-frame freshness and interface naming rules. Each test starts from the fixture's five
 * fake types and one group, and reads results through the public getters and through
 * channelInternal.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <utility>

#include "morvane/channel_internal.h"
#include "test_channels.h"
#include "test_engine.h"
#include "win32/clock.h"

namespace {

const GUID kAlpha = win32::MakeGuid("A1000000-0000-0000-0000-000000000001");
const GUID kDerived = win32::MakeGuid("A1000000-0000-0000-0000-000000000002");
const GUID kOther = win32::MakeGuid("A1000000-0000-0000-0000-000000000003");
const GUID kParent = win32::MakeGuid("A1000000-0000-0000-0000-000000000004");
const GUID kTyped = win32::MakeGuid("A1000000-0000-0000-0000-000000000005");

// A parent with links 0 (single), 1 (list) and 2 (single), all accepting any type, and one whose
// single link 0 expects Alpha.
class Links : public testing::Test {
protected:
    // Derived is registered with Alpha as its base type, which the type test accepts in place of
    // Alpha.
    void SetUp() override {
        t.AddFakeType<TestChannel>(fakes::MakeType("Alpha", kAlpha));
        t.AddFakeType<TestChannel>(fakes::MakeType("Derived", kDerived, kAlpha));
        t.AddFakeType<TestChannel>(fakes::MakeType("Other", kOther));
        t.AddFakeType(fakes::MakeType("Parent", kParent), [] {
            return new TestChannel({{KRO_WILDCARD_GUID, 0}, {KRO_WILDCARD_GUID, -1}, {KRO_WILDCARD_GUID, 2}});
        });
        t.AddFakeType(fakes::MakeType("Typed", kTyped), [] { return new TestChannel({{kAlpha, 0}, {kAlpha, -1}}); });
        group = t.engine->CreateNewGroup("Links", false, 0);
    }
    TestChannel* Make(const GUID& type, const char* name) {
        auto* c = static_cast<TestChannel*>(t.Create(type, group));
        c->SetChannelName(name);
        return c;
    }
    // Returns each entry's stored count in entry order, e.g. {0,0,1,2,0} once the list holds two
    // children.
    std::vector<int> Counts(Vek_Channel* c) {
        std::vector<int> counts;
        for (int i = 0; i < c->GetChildCount(); ++i) counts.push_back(channelInternal.GetChildInfo(c, i)->count);
        return counts;
    }

    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
};

}  // namespace

TEST_F(Links, EntryModelOfSingleAndListLinks) {
    TestChannel* parent = Make(kParent, "P");
    EXPECT_EQ(parent->GetChildCount(), 3);
    TestChannel *a = Make(kAlpha, "A"), *b = Make(kAlpha, "B"), *x = Make(kOther, "X");
    // A list link answers the child's 1-based count in that list, not its entry index.
    EXPECT_EQ(parent->SetChild(a, -1, 1), 1);
    EXPECT_EQ(parent->SetChild(b, -1, 1), 2);
    EXPECT_EQ(parent->SetChild(x, 0, 2), 2);  // a single link answers its creation index
    // Three link entries plus the two list children; link 2's child is then read back from entry
    // 4.
    ASSERT_EQ(parent->GetChildCount(), 5);
    EXPECT_EQ(Counts(parent), (std::vector<int>{0, 0, 1, 2, 0}));
    EXPECT_EQ(parent->GetChildLinkPositionCount(1), 2);
    EXPECT_EQ(parent->GetChildLinkPositionCount(0), 0);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0), a);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 1), b);
    // Positions past the list's end read null rather than reaching later entries.
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 2), nullptr);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 3), nullptr);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, -1), nullptr);  // never another link's child
    EXPECT_EQ(parent->GetChildFromLinkPosition(2, 0), x);
    EXPECT_EQ(parent->GetChild(4), x);
}

TEST_F(Links, ListPositionsFillGapsReplaceAndStayBounded) {
    TestChannel* parent = Make(kParent, "P");
    TestChannel *a = Make(kAlpha, "A"), *b = Make(kAlpha, "B"), *c = Make(kAlpha, "C");
    parent->SetChild(Make(kOther, "X"), 0, 0);
    parent->SetChild(Make(kOther, "Y"), 0, 2);
    EXPECT_EQ(parent->SetChild(a, 4, 1), 5);  // four empty entries, then A
    EXPECT_EQ(parent->GetChildLinkPositionCount(1), 5);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 4), a);
    EXPECT_EQ(parent->SetChild(b, 0, 1), 1);  // replaces position 0
    // Position 0 holds B, so the first empty position is 1 and the answer is its count, 2.
    EXPECT_EQ(channelInternal.SetChildByType(parent, c, -1), 2);  // first empty position
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 1), c);

    int before = parent->GetChildCount();
    EXPECT_EQ(parent->SetChild(a, 0x7FFFFFFF, 1), -1);  // a saved position cannot grow the list without bound
    EXPECT_EQ(parent->GetChildCount(), before);
    // Here before is 8 (three link entries and five list positions), so A lands as the sixth list
    // position and answers count 6.
    EXPECT_EQ(parent->SetChild(a, -5, 1), before - 2);  // below -1: reported, then appended
    EXPECT_TRUE(t.output->Contains("Vek_Channel::SetChild targetChannel<-1 is out of range"));
}

TEST_F(Links, TypeTestAcceptsTypeBaseAndWildcard) {
    TestChannel* typed = Make(kTyped, "T");
    TestChannel *derived = Make(kDerived, "D"), *other = Make(kOther, "O");
    t.output->Clear();
    // Other is neither Alpha nor derived from it, so the link refuses it and reports seven lines.
    EXPECT_EQ(typed->SetChild(other, 0, 0), -1);
    std::vector<std::string> lines = t.output->Texts();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Vek_Channel::SetChild child can't link at this position");
    EXPECT_EQ(lines[1], "channeL : T");
    EXPECT_EQ(lines[2], "channeL link : O");
    EXPECT_EQ(lines[3], "targetChildTypeNr : 0");
    // The expected type's GUID comes first and the offered type's GUID two lines later; the text
    // between is left unchecked.
    EXPECT_EQ(lines[4], "A1000000-0000-0000-0000-000000000001");
    EXPECT_EQ(lines[6], "A1000000-0000-0000-0000-000000000003");
    EXPECT_EQ(typed->SetChild(derived, 0, 0), 0);  // its base type is the expected one
    EXPECT_EQ(typed->GetChildFromLinkGuid(kAlpha, 0), derived);
    // A derived child counts under its base type's GUID.
    EXPECT_EQ(typed->GetChildTypeCount(kAlpha), 1);
    EXPECT_EQ(typed->GetChildTypeCount(kOther), 0);

    TestChannel* parent = Make(kParent, "P");
    // The wildcard link of Parent takes the same Other without complaint.
    EXPECT_EQ(parent->SetChild(other, 0, 0), 0);
}

TEST_F(Links, RelinkingByTypeAndDuplicateLinkNumbers) {
    TestChannel* typed = Make(kTyped, "T");
    TestChannel *a1 = Make(kAlpha, "A1"), *a2 = Make(kAlpha, "A2");
    t.output->Clear();
    EXPECT_EQ(typed->SetChild(a1, 0, 9), 0);  // bad creation index: linked by type to the free single link
    EXPECT_TRUE(t.output->Contains("Relinking"));
    // The answer 1 is A2's count in the list, not an entry index.
    EXPECT_EQ(typed->SetChild(a2, -1, -1), 1);  // single link full: the list link takes it
    EXPECT_EQ(typed->GetChildFromLinkPosition(1, 0), a2);

    TestChannel solo;
    // solo is built directly on the stack with the fixture's engine, whose output the next check
    // reads.
    solo.engine = t.engine;
    solo.SetChildCreateType(MakeLink({KRO_WILDCARD_GUID, 2}), 0);
    solo.SetChildCreateType(MakeLink({KRO_WILDCARD_GUID, 2}), 1);
    EXPECT_TRUE(t.output->Contains("Can't add child creation with the same request link!"));
    // Two -1 declarations may coexist, unlike two with creation index 2, so slots 0, 1 and 2 all
    // end up taken.
    solo.SetChildCreateType(MakeLink({KRO_WILDCARD_GUID, -1}), 1);
    solo.SetChildCreateType(MakeLink({KRO_WILDCARD_GUID, -1}), 2);
    EXPECT_EQ(channelInternal.GetChildCreationCount(&solo), 3);
}

TEST_F(Links, DeclaringALinkLateNeverCorruptsEntries) {
    TestChannel* parent = Make(kParent, "P");
    TestChannel* a = Make(kAlpha, "A");
    parent->SetChild(a, -1, 1);
    // Re-declaring an existing link replaces its own entry in place.
    parent->SetChildCreateType(MakeLink({kAlpha, 2}), 2);
    // Still three link entries and A; the redeclared link 2 did not add an entry.
    EXPECT_EQ(parent->GetChildCount(), 4);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0), a);
    // A new link after children are linked is refused rather than overwriting a list child.
    parent->SetChildCreateType(MakeLink({kAlpha, 3}), 3);
    EXPECT_EQ(channelInternal.GetChildCreationCount(parent), 3);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0), a);
}

TEST_F(Links, RemovalKeepsOwnEntries) {
    TestChannel* parent = Make(kParent, "P");
    TestChannel *a = Make(kAlpha, "A"), *b = Make(kAlpha, "B");
    parent->SetChild(a, 0, 0);
    parent->SetChild(a, -1, 1);
    parent->SetChild(b, -1, 1);
    channelInternal.RemoveChildPosition(parent, 0);  // own entry: emptied, kept
    EXPECT_EQ(parent->GetChildCount(), 5);
    EXPECT_EQ(parent->GetChild(0), nullptr);
    channelInternal.RemoveChildPosition(parent, 1);  // list child: removed, later entries shift
    EXPECT_EQ(parent->GetChildCount(), 4);
    EXPECT_EQ(parent->GetChild(1), b);
    // RemoveChild then SortChilderen leaves only the three link entries and an empty list.
    parent->RemoveChild(1);
    channelInternal.SortChilderen(parent);
    EXPECT_EQ(parent->GetChildCount(), 3);
    EXPECT_EQ(parent->GetChildLinkPositionCount(1), 0);
}

TEST_F(Links, IndexRemovalCutsOnlyLinksIntoTheSameGroup) {
    TestChannel* parent = Make(kParent, "P");
    TestChannel* local = Make(kAlpha, "L");
    Vek_ChannelGroup* other = t.engine->CreateNewGroup("Elsewhere", false, 0);
    while (other->GetChannelCount() < local->GetChannelIDIndexNr()) t.Create(kAlpha, other);
    auto* foreign = static_cast<TestChannel*>(t.Create(kAlpha, other));
    ASSERT_EQ(foreign->GetChannelIDIndexNr(), local->GetChannelIDIndexNr());
    parent->SetChild(local, -1, 1);
    parent->SetChild(foreign, -1, 1);
    // Both children carry the same index number, yet only the one from the parent's own group is
    // cut, and its position stays as an empty entry.
    channelInternal.CheckIndexNrRemoval(parent, local->GetChannelIDIndexNr());
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0), nullptr);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 1), foreign);
    EXPECT_EQ(parent->GetChildCount(), 5);  // entries stay
}

TEST_F(Links, PendingLinksAreMadeWhenTheirTargetArrives) {
    TestChannel* parent = Make(kParent, "P");
    TestChannel *a = Make(kAlpha, "A"), *b = Make(kAlpha, "B");
    channelInternal.AddPendingLink(parent, 7, 0);
    channelInternal.AddPendingLink(parent, 7, 1);
    // Index 8 matches no pending link, so nothing is made.
    EXPECT_FALSE(channelInternal.CheckChannelRequest(parent, 8, 0, a, 1));
    // Each matching request links its channel into the list and removes its pending entry, leaving
    // none after both.
    EXPECT_TRUE(channelInternal.CheckChannelRequest(parent, 7, 0, a, 1));
    EXPECT_TRUE(channelInternal.CheckChannelRequest(parent, 7, 1, b, 1));
    EXPECT_EQ(channelInternal.GetPendingLinkCount(parent), 0);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 0), a);
    EXPECT_EQ(parent->GetChildFromLinkPosition(1, 1), b);
}

// Pending links are told apart by index and position alone, whatever their values (slot 0 at
// position 0, a position of -1, the extremes of both), and only the one asked for is made.
TEST_F(Links, PendingLinksMatchOnlyTheirOwnIndexAndPosition) {
    // Seven pairs, including both extremes of int, each in turn the one asked for; the other six
    // must stay pending.
    const std::pair<int, int> links[] = {{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
    for (const auto& [index, position] : links) {
        TestChannel* parent = Make(kParent, "P");
        TestChannel* a = Make(kAlpha, "A");
        for (const auto& [i, p] : links) channelInternal.AddPendingLink(parent, i, p);
        const int n = static_cast<int>(std::size(links));
        ASSERT_EQ(channelInternal.GetPendingLinkCount(parent), n);
        EXPECT_TRUE(channelInternal.CheckChannelRequest(parent, index, position, a, -1)) << index << " " << position;
        // A second request for the same pair fails, since the first used it up.
        EXPECT_FALSE(channelInternal.CheckChannelRequest(parent, index, position, a, -1)) << index << " " << position;
        EXPECT_EQ(channelInternal.GetPendingLinkCount(parent), n - 1);
        // Only one Alpha child is linked though seven links were pending.
        EXPECT_EQ(parent->GetChildTypeCount(kAlpha), 1);
        channelInternal.ClearPendingLinks(parent);
        EXPECT_EQ(channelInternal.GetPendingLinkCount(parent), 0);
    }
}

TEST_F(Links, PullsStampCallingTimesOnlyWhileTracked) {
    TestChannel* parent = Make(kParent, "P");
    TestChannel* a = Make(kAlpha, "A");
    parent->SetChild(a, 0, 0);
    Sleep(2);
    EXPECT_EQ(parent->GetChild(0), a);
    // With tracking off, a pull leaves the child's calling time at 0.
    EXPECT_EQ(channelInternal.GetChannelGetChildTime(a), 0);
    t.ext->SetIfTrackChannelCalling(true);
    EXPECT_EQ(parent->GetChild(0), a);
    // With tracking on, one pull stamps both the child and the parent.
    EXPECT_NE(channelInternal.GetChannelGetChildTime(a), 0);
    EXPECT_NE(channelInternal.GetChannelGetChildTime(parent), 0);
    t.ext->SetIfTrackChannelCalling(false);
}

TEST_F(Links, RenderCountOncePerTreeCount) {
    TestChannel* grouped = Make(kAlpha, "G");
    auto* loose = static_cast<TestChannel*>(t.Create(kAlpha));
    // Fresh is true on the first call after the tree count changes and false on repeats within the
    // same count.
    t.ext->IncreaseTreeCount();
    EXPECT_TRUE(grouped->Fresh());
    EXPECT_FALSE(grouped->Fresh());
    EXPECT_EQ(channelInternal.GetTreeRecalculateCount(grouped), 1);
    group->IncreaseTreeCount();  // the group's own offset alone makes its channels compute again
    EXPECT_TRUE(grouped->Fresh());
    // loose has not been asked since the engine count changed, so its first call is still fresh.
    EXPECT_TRUE(loose->Fresh());
    EXPECT_FALSE(loose->Fresh());
    // Setting the count directly also counts as a new frame.
    t.engine->SetTreeCalculateCount(30000);
    EXPECT_TRUE(loose->Fresh());
    t.ext->IncreaseTreeCount();
    EXPECT_EQ(t.engine->GetTreeCalculateCount(), 0);
    EXPECT_TRUE(loose->Fresh());  // only equality counts, so the wrap is seen as a new frame
    // Ignoring the tree count makes every call fresh.
    channelInternal.SetIgnoreTreeCount(loose, true);
    EXPECT_TRUE(loose->Fresh());
    EXPECT_TRUE(loose->Fresh());
    // loose was created without a group argument, and the test deletes it itself.
    delete loose;
}

TEST_F(Links, InterfaceTypeChangesFollowTheirRules) {
    TestChannel* call = Make(kAlpha, "C");
    // Once PUBLICCALL, the interface type refuses to change and logs why.
    call->SetChannelInterfaceType(KRO_PUBLICCALL);
    call->SetChannelInterfaceType(KRO_NORMAL);
    EXPECT_EQ(call->GetChannelInterfaceType(), KRO_PUBLICCALL);
    EXPECT_TRUE(t.output->Contains("Vek_Channel::SetChannelInterfaceType interface can't be changed KRO_PUBLICCALL"));

    TestChannel *g1 = Make(kAlpha, "Gate"), *g2 = Make(kAlpha, "Gate"), *g3 = Make(kAlpha, "gate");
    g1->SetChannelInterfaceType(KRO_PUBLIC);
    g2->SetChannelInterfaceType(KRO_PUBLIC);
    g3->SetChannelInterfaceType(KRO_PUBLIC);
    // Equal public names get a two-digit suffix, (02) for the second and (03) for the third; Gate,
    // Gate and gate collide, so the match ignores case.
    EXPECT_STREQ(g2->GetChannelName(), "Gate(02)");
    EXPECT_STREQ(g3->GetChannelName(), "gate(03)");

    std::string longName(600, 'n');
    g1->SetChannelName(longName.c_str());
    // Names are cut to 500 characters.
    EXPECT_EQ(std::string(g1->GetChannelName()).size(), 500u);
}

/*
 * Checks how channel groups are saved to and loaded from tagged group files. ByteBuilder writes
 * files tag by tag, so tests can compare saved bytes, feed older or damaged layouts and wrap files
 * in translator blocks; LoadBytes writes them to group.grp in a copied install folder and loads
 * them through the engine. The fixture registers fake channel types with different link layouts
 * and two translators that append to the shared order vector. Round trips save with
 * SaveChannelGroup, delete the group and load the file back, comparing slots, links, parameter
 * entries and pool names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "byte_builder.h"
#include "morvane/channel_internal.h"
#include "morvane/outside/file_translator_channel.h"
#include "morvane/tagged_file.h"
#include "test_channels.h"
#include "test_engine.h"

namespace {

const GUID kNode = win32::MakeGuid("F6000000-0000-0000-0000-000000000001");
const GUID kThree = win32::MakeGuid("F6000000-0000-0000-0000-000000000002");
const GUID kList = win32::MakeGuid("F6000000-0000-0000-0000-000000000003");
const GUID kStrip = win32::MakeGuid("F6000000-0000-0000-0000-000000000004");
const GUID kNoop = win32::MakeGuid("F6000000-0000-0000-0000-000000000005");
const GUID kUnnamed = win32::MakeGuid("F6000000-0000-0000-0000-000000000006");

// Reads a whole file; a missing file gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Shared by both translators and the tests; cleared before each check of the call order.
std::vector<std::string> order;

// Translators: one drops the wrapper by giving the loader the bytes behind it, one does nothing.
class StripTranslator : public FileTranslatorChannel {
public:
    // Copies the bytes from the read position to the end and hands them to the loader as its
    // buffer, dropping the wrapper read so far; the copy is taken before SetBuffer replaces the
    // buffer it came from.
    void TranslateBuffer(VekIntakor* loader) override {
        order.push_back("strip");
        std::vector<char> rest(loader->GetBuffer(), loader->GetBuffer() + loader->GetRemainingSize());
        loader->SetBuffer(rest.data(), static_cast<int>(rest.size()), true);
    }
};
class NoopTranslator : public FileTranslatorChannel {
public:
    void TranslateBuffer(VekIntakor*) override { order.push_back("noop"); }
};

class GroupFile : public testing::Test {
protected:
    void SetUp() override {
        t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
        // Three has single links 0, 1 and 2; List has link 0 and a second link, marked -1, that
        // holds several children by position.
        t.AddFakeType(fakes::MakeType("Three", kThree), [] {
            return new TestChannel({{KRO_WILDCARD_GUID, 0}, {KRO_WILDCARD_GUID, 1}, {KRO_WILDCARD_GUID, 2}});
        });
        t.AddFakeType(fakes::MakeType("List", kList), [] {
            return new TestChannel({{KRO_WILDCARD_GUID, 0}, {KRO_WILDCARD_GUID, -1}});
        });
        // Unnamed is built with a null name argument; after a round trip its name reads " ".
        t.AddFakeType(fakes::MakeType("Unnamed", kUnnamed), [] { return new TestChannel({}, nullptr); });
        t.AddFakeType<StripTranslator>(fakes::MakeType("Strip", kStrip));
        t.AddFakeType<NoopTranslator>(fakes::MakeType("Noop", kNoop));
        file = t.installDir + "/group.grp";
    }
    TestChannel* Make(Vek_ChannelGroup* g, const GUID& type, const char* name) {
        auto* c = static_cast<TestChannel*>(t.Create(type, g));
        if (name) c->SetChannelName(name);
        return c;
    }
    // Loads bytes as a group file through the engine; the group or null.
    Vek_ChannelGroup* LoadBytes(const std::vector<uint8_t>& bytes) {
        WriteFile(file, bytes);
        return t.engine->LoadChannelGroup(file.c_str(), nullptr);
    }
    // The fixed front of a channel record: a one-byte CHIC block holding zero, the name, CHIT 0
    // and the link count; link entries follow it.
    static ByteBuilder Record(const char* name, int links) {
        ByteBuilder b;
        b.Tag("CHIC").Block("\0", 1).Tag("CHNA").String(name).Tag("CHIT").Int32(0).Tag("CHLC").Int32(links);
        return b;
    }

    TestEngine t{TestEngine::CopyInstall()};
    std::string file;
};

}  // namespace

// owner takes slot 0, four unnamed nodes slots 1 to 4, child slot 5. A filled link is saved as
// CHLI child slot, CHUL link number and CHRP position, an empty one as CHLI -1 and its link number
// with no CHRP, so Three gives one filled and two empty entries.
TEST_F(GroupFile, BaseRecordBytes) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Bytes", false, 0);
    TestChannel* owner = Make(g, kThree, "Owner");
    for (int i = 0; i < 4; ++i) Make(g, kNode, nullptr);
    TestChannel* child = Make(g, kNode, "Child");
    ASSERT_EQ(child->GetChannelIDIndexNr(), 5);
    owner->SetChild(child, 0, 0);
    VekFileSaver saver(t.engine);
    saver.OpenMemory();
    owner->SaveChannel(saver);
    std::vector<uint8_t> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    ByteBuilder expected = Record("Owner", 3);
    expected.Tag("CHLI").Int32(5).Tag("CHUL").Int32(0).Tag("CHRP").Int32(0);
    expected.Tag("CHLI").Int32(-1).Tag("CHUL").Int32(1).Tag("CHLI").Int32(-1).Tag("CHUL").Int32(2);
    EXPECT_EQ(bytes, expected.Bytes());
}

// Saves a group with an emptied slot, a forward link, a list link, a public call, a parameter
// channel and parameter entries, loads it back and saves it again.
TEST_F(GroupFile, RoundTripKeepsSlotsLinksAndTrailer) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Trip", false, 0);
    TestChannel* list = Make(g, kList, "List");
    TestChannel* gap = Make(g, kNode, "Gap");
    TestChannel* a = Make(g, kNode, "A");
    TestChannel* b = Make(g, kUnnamed, nullptr);  // never named
    TestChannel* call = Make(g, kNode, "Call");
    TestChannel* param = Make(g, kNode, "Param");
    list->SetChild(b, 0, 0);  // a forward link: B loads after the list
    list->SetChild(a, -1, 1);
    list->SetChild(b, -1, 1);
    call->SetChannelInterfaceType(KRO_PUBLICCALL);
    param->SetChannelInterfaceType(KRO_PARAMETER);
    channelInternal.SetParameterInfo(param, 3);
    channelInternal.SetIgnoreTreeCount(a, true);
    // Slot 1 stays empty, so the loaded group still counts 6 slots with slot 1 null.
    g->RemoveChannel(gap);
    g->SetStartChannel(2);
    ParameterInterfaceInfo p;
    std::snprintf(p.name, sizeof p.name, "Speed");
    p.acceptedType = kNode;
    g->AddParameterInfo(p);
    g->AddParameterInfo(p);
    g->RemoveParameterInfo(0);  // an empty slot is written as "NoInterface"
    // A null pool name loads back as "No Name Instance".
    g->SetPoolName(nullptr);
    GUID guid = g->GetUniqueGroupGuid();
    ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    std::vector<uint8_t> saved = ReadFile(file);

    // Deleted before loading, so the load does not find the group's pool already in use.
    t.engine->DeleteChannelGroup(g->GetGroupIndex());
    Vek_ChannelGroup* back = t.engine->LoadChannelGroup(file.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetChannelCount(), 6);
    EXPECT_EQ(back->GetChannel(1), nullptr);
    auto* list2 = static_cast<TestChannel*>(back->GetChannel(0));
    Vek_Channel *a2 = back->GetChannel(2), *b2 = back->GetChannel(3);
    EXPECT_STREQ(a2->GetChannelName(), "A");
    EXPECT_STREQ(b2->GetChannelName(), " ");
    EXPECT_EQ(list2->GetChildFromLinkPosition(0, 0), b2);
    EXPECT_EQ(list2->GetChildFromLinkPosition(1, 0), a2);
    EXPECT_EQ(list2->GetChildFromLinkPosition(1, 1), b2);
    EXPECT_TRUE(channelInternal.GetIgnoreTreeCount(a2));
    EXPECT_EQ(back->GetChannel(4)->GetChannelInterfaceType(), KRO_PUBLICCALL);
    // Saved as a public call, slot 4 loads with tree count mode 1.
    EXPECT_EQ(channelInternal.GetTreeCountMode(back->GetChannel(4)), 1);
    ASSERT_NE(channelInternal.GetParameterInfo(back->GetChannel(5)), nullptr);
    EXPECT_EQ(channelInternal.GetParameterInfo(back->GetChannel(5))->index, 3);
    EXPECT_EQ(back->GetStartChannel(), 2);
    EXPECT_EQ(back->GetParameterCount(), 2);
    EXPECT_STREQ(back->GetParameterInfo(0).name, "NoInterface");
    EXPECT_STREQ(back->GetParameterInfo(1).name, "Speed");
    EXPECT_STREQ(back->GetPoolName(), "No Name Instance");
    EXPECT_EQ(back->GetUniqueGroupGuid(), guid);

    std::string again = t.installDir + "/again.grp";
    ASSERT_TRUE(back->SaveChannelGroup(again.c_str()));
    std::vector<uint8_t> resaved = ReadFile(again);
    // Saved again: the same bytes, but for the pool name the load took from the file.
    auto at = std::search(saved.begin(), saved.end(), std::begin("CINA"), std::end("CINA") - 1);
    ASSERT_NE(at, saved.end());
    EXPECT_TRUE(std::equal(saved.begin(), at, resaved.begin()));
}

TEST_F(GroupFile, EmptyParameterListAndMissingTrailer) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Plain", false, 0);
    Make(g, kNode, "Only");
    ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    std::vector<uint8_t> bytes = ReadFile(file);
    ByteBuilder cgii;
    // With no parameters the saved CGII block has size 0.
    cgii.Tag("CGII").Size(0);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), cgii.Bytes().begin(), cgii.Bytes().end()), bytes.end());

    // The smallest loadable file: header, count, one indexed record and its one link entry, with
    // no start channel, parameter or pool name blocks, which then take the defaults checked below.
    ByteBuilder minimal;
    minimal.Tag("VEKG").Tag("CHCO").Int32(1).Tag("CHIX").Int32(0).Tag("CHID").Guid(kNode).Append(Record("N", 1));
    minimal.Tag("CHLI").Int32(-1).Tag("CHUL").Int32(0);
    Vek_ChannelGroup* loaded = LoadBytes(minimal.Bytes());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetStartChannel(), 0);
    EXPECT_EQ(loaded->GetParameterCount(), 0);
    EXPECT_EQ(loaded->GetPoolName(), nullptr);
    EXPECT_EQ(loaded->GetPoolNr(), 0);  // no pool in the file: the first instance
}

TEST_F(GroupFile, OlderLayoutsAndForwardLinks) {
    // Link entries without "CHRP" take position (entry number - creation index); without "CHUL"
    // the child is linked by type. Slot 0 links forward to slots 1 and 2.
    ByteBuilder file;
    file.Tag("VEKG").Tag("CHCO").Int32(4);
    file.Tag("CHIX").Int32(0).Tag("CHID").Guid(kList).Append(Record("List", 4));
    file.Tag("CHLI").Int32(3).Tag("CHUL").Int32(0);  // single link 0, position 0 - 0
    file.Tag("CHLI").Int32(1).Tag("CHUL").Int32(1);  // list link 1, position 1 - 1 = 0
    file.Tag("CHLI").Int32(2).Tag("CHUL").Int32(1);  // position 2 - 1 = 1
    file.Tag("CHLI").Int32(-1).Tag("CHUL").Int32(1);
    for (int i = 1; i <= 2; ++i) file.Tag("CHIX").Int32(i).Tag("CHID").Guid(kNode).Append(Record("N", 0));
    file.Tag("CHIX").Int32(3).Tag("CHID").Guid(kList).Append(Record("ByType", 1));
    file.Tag("CHLI").Int32(1);  // no "CHUL": the first fitting link
    Vek_ChannelGroup* g = LoadBytes(file.Bytes());
    ASSERT_NE(g, nullptr);
    auto* list = static_cast<TestChannel*>(g->GetChannel(0));
    EXPECT_EQ(list->GetChildFromLinkPosition(0, 0), g->GetChannel(3));
    EXPECT_EQ(list->GetChildFromLinkPosition(1, 0), g->GetChannel(1));
    EXPECT_EQ(list->GetChildFromLinkPosition(1, 1), g->GetChannel(2));
    EXPECT_EQ(static_cast<TestChannel*>(g->GetChannel(3))->GetChildFromLinkPosition(0, 0), g->GetChannel(1));
    // Forward links to slots 1 to 3 wait until those slots load; none may be left waiting at the
    // end.
    EXPECT_EQ(channelInternal.GetPendingLinkCount(list), 0);
}

TEST_F(GroupFile, WideListsComeBackWhole) {
    // 100,000 children after their parent (every link waits for its slot), the list in the
    // reverse order of the slots, with a run of 5,000 emptied entries in the middle.
    constexpr int kChildren = 100000, kGapFrom = 50000, kGap = 5000;
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Wide", false, 0);
    TestChannel* list = Make(g, kList, "List");
    std::vector<TestChannel*> children;
    for (int i = 0; i < kChildren; ++i) children.push_back(Make(g, kNode, nullptr));
    // children[i] sits in slot i + 1, so list position p holds slot kChildren - p: position 0
    // holds slot 100000, the last to load.
    for (int p = 0; p < kChildren; ++p) ASSERT_GE(list->SetChild(children[kChildren - 1 - p], -1, 1), 0);
    for (int p = kGapFrom; p < kGapFrom + kGap; ++p) list->RemoveChild(1 + p);  // entry 0 is link 0's
    ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    t.engine->DeleteChannelGroup(g->GetGroupIndex());

    // Clears earlier reports so the out-of-range check below concerns only this load.
    t.output->Clear();
    Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), nullptr);
    ASSERT_NE(loaded, nullptr);
    Vek_Channel* back = loaded->GetChannel(0);
    ASSERT_EQ(back->GetChildLinkPositionCount(1), kChildren);
    int wrong = 0;
    for (int p = 0; p < kChildren; ++p) {
        Vek_Channel* child = back->GetChildFromLinkPosition(1, p);
        const bool emptied = p >= kGapFrom && p < kGapFrom + kGap;
        // Emptied positions must come back null and the others slot kChildren - p; each mismatch
        // adds one.
        wrong += emptied ? child != nullptr : !child || child->GetChannelIDIndexNr() != kChildren - p;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(channelInternal.GetPendingLinkCount(back), 0);
    EXPECT_FALSE(t.output->Contains("out of range"));

    // A position beyond what the entries before it could hold is refused.
    ByteBuilder hostile;
    hostile.Tag("VEKG").Tag("CHCO").Int32(2);
    hostile.Tag("CHIX").Int32(0).Tag("CHID").Guid(kList).Append(Record("List", 1));
    // Position 2 on the list's only entry is refused; the group still loads with link 1 empty.
    hostile.Tag("CHLI").Int32(1).Tag("CHUL").Int32(1).Tag("CHRP").Int32(2);
    hostile.Tag("CHIX").Int32(1).Tag("CHID").Guid(kNode).Append(Record("N", 0));
    t.engine->DeleteChannelGroup(loaded->GetGroupIndex());
    Vek_ChannelGroup* refused = LoadBytes(hostile.Bytes());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetChannel(0)->GetChildLinkPositionCount(1), 0);
    EXPECT_TRUE(t.output->Contains("Saved link position out of range : 2"));
}

// Each case leaves out or corrupts one part; every one must fail with the engine's general load
// error, and where a text is given, with that report as well.
TEST_F(GroupFile, DamagedFilesAreRefusedWithTheirReport) {
    ByteBuilder node;
    node.Tag("CHIX").Int32(0).Tag("CHID").Guid(kNode).Append(Record("N", 0));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report;
    } cases[] = {
        {"no header", ByteBuilder().Tag("CHCO").Int32(1).Bytes(), "Vek_ChannelGroup::LoadChannelGroup: Unknown format channel group"},
        {"no count", ByteBuilder().Tag("VEKG").Bytes(), "Vek_ChannelGroup::LoadChannelGroup: No itemcount"},
        {"no index", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(1).Bytes(),
         "Vek_ChannelGroup::LoadChannelGroup: Couldn't find channel index header"},
        {"unknown type",
         ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(1).Tag("CHIX").Int32(0).Tag("CHID").Guid(kStrip == kNode ? kNode : win32::MakeGuid("F6000000-0000-0000-0000-0000000000FF")).Bytes(),
         "Vek_ChannelGroup::LoadChannelGroup: Couldn't find channel DLL!"},
        {"no name", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(1).Tag("CHIX").Int32(0).Tag("CHID").Guid(kNode).Tag("CHLC").Int32(0).Bytes(),
         "Couldn't find channel name header"},
        {"no link count", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(1).Tag("CHIX").Int32(0).Tag("CHID").Guid(kNode).Tag("CHNA").String("x").Bytes(),
         "Couldn't find channel linkcount header"},
        {"negative index", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(1).Tag("CHIX").Int32(-7).Tag("CHID").Guid(kNode).Bytes(), nullptr},
        {"huge index", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(1).Tag("CHIX").Int32(1000000000).Tag("CHID").Guid(kNode).Bytes(), nullptr},
        {"duplicate index", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(2).Append(node).Append(node).Bytes(), nullptr},
        {"huge count", ByteBuilder().Tag("VEKG").Tag("CHCO").Int32(0x7FFFFFFF).Bytes(), nullptr},
    };
    for (const Case& c : cases) {
        t.output->Clear();
        EXPECT_EQ(LoadBytes(c.bytes), nullptr) << c.name;
        if (c.report) {
            EXPECT_TRUE(t.output->Contains(c.report)) << c.name;
        }
        EXPECT_TRUE(t.output->Contains("Engine::LoadChannelGroup: Error loading channel group")) << c.name;
    }
    // No group may remain from the failed loads: if any slot exists, slot 0 must be empty.
    EXPECT_EQ(t.engine->GetChannelGroupCount() > 0 ? t.engine->GetChannelGroup(0) : nullptr, nullptr);
}

// Blocks with wrong sizes, missing terminators and out-of-range numbers must still load, within
// their bounds.
TEST_F(GroupFile, HostileBlocksAreBounded) {
    std::string longName(3000, 'n');
    ByteBuilder file;
    file.Tag("VEKG").Tag("CHCO").Int32(2);
    file.Tag("CHIX").Int32(0).Tag("CHID").Guid(kList);
    // The name block's text has no terminating zero; the name still loads whole.
    file.Tag("CHIC").Block("\1", 1).Tag("CHNA").Raw("\x10\0\0\0unterminatedname", 20).Tag("CHIT").Int32(2);
    file.Tag("CHES").Block(longName.data(), 700);        // wrong size: defaults kept
    file.Tag("CHTM").Block("\7", 1);
    // The largest int as a position is refused and reported.
    file.Tag("CHLC").Int32(1).Tag("CHLI").Int32(1).Tag("CHUL").Int32(0).Tag("CHRP").Int32(0x7FFFFFFF);
    file.Tag("CHIX").Int32(1).Tag("CHID").Guid(kNode).Append(Record("N", 0));
    // Two 56-byte parameter entries filled with 'p' and no terminator while CGIC claims 1000: only
    // the two present are loaded, each name cut to 39 characters.
    uint8_t params[56 * 2] = {};
    std::memset(params, 'p', sizeof params);  // names without a terminator
    file.Tag("CHSC").Int32(0).Tag("CGIC").Int32(1000).Tag("CGII").Block(params, sizeof params);
    file.Tag("CINA").Block(longName.data(), longName.size());
    Vek_ChannelGroup* g = LoadBytes(file.Bytes());
    ASSERT_NE(g, nullptr);
    Vek_Channel* call = g->GetChannel(0);
    EXPECT_STREQ(call->GetChannelName(), "unterminatedname");
    EXPECT_STREQ(channelInternal.GetPublicCallInfo(call).channelName, "No Name");
    EXPECT_EQ(g->GetParameterCount(), 2);
    EXPECT_EQ(std::string(g->GetParameterInfo(0).name).size(), 39u);
    EXPECT_TRUE(t.output->Contains("Saved link position out of range : 2147483647"));
}

// A file carrying a pool name loads once; loading it again, or into the named non-array pool, is
// refused.
TEST_F(GroupFile, PoolNamesFromTheFile) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Level", false, 0);
    Make(g, kNode, "N");
    ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    t.engine->DeleteChannelGroup(g->GetGroupIndex());

    Vek_ChannelGroup* first = t.engine->LoadChannelGroup(file.c_str(), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPoolNr(), 0);
    EXPECT_EQ(t.engine->LoadChannelGroup(file.c_str(), nullptr), nullptr);  // that pool is loaded already
    EXPECT_TRUE(t.output->Contains("Engine::LoadChannelGroup Pool name already exists"));
    EXPECT_EQ(t.engine->LoadChannelGroup(file.c_str(), "Level"), nullptr);
    EXPECT_TRUE(t.output->Contains("Engine::LoadChannelGroup wanted to load a channel group in a non array pool"));

    // Taking the pool name from the file numbers the instances.
    Vek_ChannelGroup* second = t.engine->CreateNewGroup("Scratch", true, 0);
    // Loaded into an array pool with the file's pool name taken, the second instance of Level is
    // numbered 1.
    ASSERT_TRUE(second->LoadChannelGroupFromFile(file.c_str(), true));
    EXPECT_STREQ(second->GetPoolName(), "Level");
    EXPECT_EQ(second->GetPoolNr(), 1);
}

TEST_F(GroupFile, WrappersAreTranslatedFirst) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Wrapped", false, 0);
    Make(g, kNode, "N");
    ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    t.engine->DeleteChannelGroup(g->GetGroupIndex());
    std::vector<uint8_t> plain = ReadFile(file);
    ByteBuilder wrapped;
    wrapped.Tag("XLTF").Guid(kStrip).Tag("XLTF").Guid(kNoop).Raw(plain.data(), plain.size());
    order.clear();
    Vek_ChannelGroup* loaded = LoadBytes(wrapped.Bytes());
    ASSERT_NE(loaded, nullptr);
    // Translators run in the order of their XLTF tags.
    EXPECT_EQ(order, (std::vector<std::string>{"strip", "noop"}));
    t.engine->DeleteChannelGroup(loaded->GetGroupIndex());

    // A translator that cannot be made ends the translation; reading goes on behind its wrapper.
    ByteBuilder unknown;
    // The unknown translator cannot be made, so translation stops; the strip wrapper behind it is
    // read as group data, the load fails, and strip never runs.
    unknown.Tag("XLTF").Guid(win32::MakeGuid("F6000000-0000-0000-0000-0000000000EE")).Tag("XLTF").Guid(kStrip);
    unknown.Raw(plain.data(), plain.size());
    order.clear();
    EXPECT_EQ(LoadBytes(unknown.Bytes()), nullptr);
    EXPECT_TRUE(order.empty());

    // Endless wrappers stop at the cap.
    ByteBuilder many;
    // 40 wrappers pass the cap: after the report the remaining wrappers stay in the data and the
    // load fails.
    for (int i = 0; i < 40; ++i) many.Tag("XLTF").Guid(kNoop);
    many.Raw(plain.data(), plain.size());
    EXPECT_EQ(LoadBytes(many.Bytes()), nullptr);
    EXPECT_TRUE(t.output->Contains("Too many file translations, file left as it is"));
}

TEST_F(GroupFile, FailedSaveKeepsThePreviousFile) {
    Vek_ChannelGroup* g = t.engine->CreateNewGroup("Keep", false, 0);
    Make(g, kNode, "N");
    ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    std::vector<uint8_t> before = ReadFile(file);
    // The report carries the path and the system's reason; the file saved earlier keeps every
    // byte.
    EXPECT_FALSE(g->SaveChannelGroup((t.installDir + "/no/such/folder/x.grp").c_str()));
    EXPECT_TRUE(t.output->Contains("Couldn't create channel group file:  " + t.installDir +
                                   "/no/such/folder/x.grp: no such file or directory"));
    EXPECT_EQ(ReadFile(file), before);
}

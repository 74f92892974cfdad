// The value channel libraries of the install folder, through the engine: made by type, their
// values per frame, linked values, their file records in group files, and classes of another
// library derived from the matrix and float channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "derived_values.h"
#include "morvane/channel_internal.h"
#include "morvane/tagged_file.h"
#include "outside/frame_time_source.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "test_channels.h"
#include "record_io.h"
#include "test_engine.h"
#include "win32/guid.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes BytesOf(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return Bytes(p, p + sizeof value);
}

// One kind of plain value channel: its type, tag, the k-th test value, and how to read and set it.
struct MatrixCase {
    using Value = D3DXMATRIX;
    static constexpr GUID kType = KRO_MATRIX_CHANNEL_GUID;
    static constexpr const char* kTag = "MTXV";
    static Value Initial() {
        D3DXMATRIX m;
        return *D3DXMatrixIdentity(&m);
    }
    static Value Make(int k) {
        D3DXMATRIX m;
        D3DXMatrixRotationY(&m, 0.25f * static_cast<float>(k));
        m._41 = static_cast<float>(k);
        m._42 = -2.0f * static_cast<float>(k);
        m._43 = 0.5f;
        return m;
    }
    static Value Get(Vek_Channel* c) { return static_cast<Kro_MatrixChannel*>(c)->GetMatrix(); }
    static void Set(Vek_Channel* c, const Value& v) { static_cast<Kro_MatrixChannel*>(c)->SetMatrix(v); }
    static Bytes Payload(const Value& v) { return BytesOf(v); }
};

struct FloatCase {
    using Value = float;
    static constexpr GUID kType = KRO_FLOAT_CHANNEL_GUID;
    static constexpr const char* kTag = "FLTV";
    static Value Initial() { return 0.0f; }
    static Value Make(int k) { return 1.25f * static_cast<float>(k); }
    static Value Get(Vek_Channel* c) { return static_cast<Kro_FloatChannel*>(c)->GetFloat(); }
    static void Set(Vek_Channel* c, const Value& v) { static_cast<Kro_FloatChannel*>(c)->SetFloat(v); }
    static Bytes Payload(const Value& v) { return BytesOf(v); }
};

struct VectorCase {
    using Value = D3DXVECTOR3;
    static constexpr GUID kType = KRO_VECTOR_CHANNEL_GUID;
    static constexpr const char* kTag = "VECV";
    static Value Initial() { return {0, 0, 0}; }
    static Value Make(int k) { return {static_cast<float>(k), -0.5f * static_cast<float>(k), 3.0f}; }
    static Value Get(Vek_Channel* c) { return static_cast<Kro_VectorChannel*>(c)->GetVector(); }
    static void Set(Vek_Channel* c, const Value& v) { static_cast<Kro_VectorChannel*>(c)->SetVector(v); }
    static Bytes Payload(const Value& v) { return BytesOf(v); }
};

struct TextCase {
    using Value = std::string;
    static constexpr GUID kType = KRO_TEXT_CHANNEL_GUID;
    static constexpr const char* kTag = "TXTV";
    static Value Initial() { return ""; }
    static Value Make(int k) { return "text number " + std::to_string(k); }
    static Value Get(Vek_Channel* c) {
        const char* text = static_cast<TextChannel*>(c)->GetText();
        return text ? text : "(null)";
    }
    static void Set(Vek_Channel* c, const Value& v) { static_cast<TextChannel*>(c)->SetText(v.c_str()); }
    static Bytes Payload(const Value& v) { return Bytes(v.c_str(), v.c_str() + v.size() + 1); }
};

// An engine on the build's install folder with one group to make channels in (the group owns
// them); frames are advanced by raising the engine's tree count.
class ValueEngine : public testing::Test {
protected:
    explicit ValueEngine(std::string installDir = MORVANE_TEST_INSTALL_DIR) : t(std::move(installDir)) {}

    void SetUp() override {
        ASSERT_NE(t.engine, nullptr);
        group = t.engine->CreateNewGroup("Values", false, 0);
        ASSERT_NE(group, nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    Vek_Channel* Make(const GUID& type) {
        Vek_Channel* channel = t.Create(type, group);
        EXPECT_NE(channel, nullptr) << "no channel of type " << win32::GuidToText(type);
        return channel;
    }
    void NextFrame() { t.ext->IncreaseTreeCount(); }

    // The group saved to a file and loaded back as a new group.
    Vek_ChannelGroup* RoundTrip() {
        std::string file = folder + "/values.grp";
        EXPECT_TRUE(group->SaveChannelGroup(file.c_str()));
        Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Loaded");
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    // The channel base record of `into`, followed by `extra` (whole records) and a marker record
    // "NEXT", read back into `into`; the marker must be next once the channel has read its record.
    bool LoadRecord(Vek_Channel* into, const Bytes& extra) {
        Bytes bytes = BaseRecordBytes(t.engine, into);
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        bool readToEnd = false;
        bool loaded = LoadRecordBytes(t.engine, into, group, bytes, &readToEnd);
        EXPECT_TRUE(readToEnd) << "the record was not read to its end";
        return loaded;
    }

    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
    std::string folder = TestEngine::FreshFolder();
};

// An engine on an install folder of its own whose channels/ links to the build's libraries, for
// tests that add types: the engine saves its type cache into the install folder at shutdown, and
// the links keep each library one loaded object with the copy that test libraries link against.
class ValueEngineWithTestTypes : public ValueEngine {
protected:
    ValueEngineWithTestTypes() : ValueEngine(LinkedInstall()) {}
    ~ValueEngineWithTestTypes() override {
        t.Shutdown();
        std::filesystem::remove_all(t.installDir);
    }

    static std::string LinkedInstall() {
        namespace fs = std::filesystem;
        std::string folder = TestEngine::FreshFolder();
        fs::create_directories(folder + "/channels");
        fs::create_directories(folder + "/3rd");
        for (const fs::directory_entry& entry :
             fs::directory_iterator(std::string(MORVANE_TEST_INSTALL_DIR) + "/channels"))
            if (entry.path().extension() == ".so")
                fs::create_symlink(entry.path(), folder + "/channels/" + entry.path().filename().string());
        return folder;
    }
};

Bytes Record(const char* tag, const Bytes& block) {
    Bytes out(tag, tag + 4);
    uint32_t size = static_cast<uint32_t>(block.size());
    Bytes sizeBytes = BytesOf(size);
    out.insert(out.end(), sizeBytes.begin(), sizeBytes.end());
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

template <class Case>
class PlainValues : public ValueEngine {};

struct CaseNames {
    template <class Case>
    static std::string GetName(int) {
        return std::is_same_v<Case, MatrixCase>   ? "Matrix"
               : std::is_same_v<Case, FloatCase>  ? "Float"
               : std::is_same_v<Case, VectorCase> ? "Vector"
                                                  : "Text";
    }
};

using Cases = testing::Types<MatrixCase, FloatCase, VectorCase, TextCase>;
TYPED_TEST_SUITE(PlainValues, Cases, CaseNames);

}  // namespace

TEST(ValueLibraries, TypeConstantsNameTheLibraries) {
    EXPECT_EQ(win32::GuidToText(KRO_MATRIX_CHANNEL_GUID), "A63CF26F-EEF8-2C3B-886C-A61DC20DB9A5");
    EXPECT_EQ(win32::GuidToText(KRO_FLOAT_CHANNEL_GUID), "38A92F0B-AC6E-138B-8D30-B9EDE4F761D8");
    EXPECT_EQ(win32::GuidToText(KRO_VECTOR_CHANNEL_GUID), "E0544612-D451-A211-7D9F-97618D64BDEF");
    EXPECT_EQ(win32::GuidToText(KRO_TEXT_CHANNEL_GUID), "2CBA40D2-0F31-E3FD-93E0-EFD2E9777DFF");
    EXPECT_EQ(win32::GuidToText(KRO_FRAME_TIME_SOURCE_GUID), "7D49116B-74E6-C09C-AD5E-29008DBC82A1");
}

TEST_F(ValueEngine, TheRegistryScanFindsEveryValueLibrary) {
    struct Expected {
        GUID type;
        const char* name;
    };
    for (const Expected& e :
         {Expected{KRO_MATRIX_CHANNEL_GUID, "Matrix"}, Expected{KRO_FLOAT_CHANNEL_GUID, "Value"},
          Expected{KRO_VECTOR_CHANNEL_GUID, "Value Vector"}, Expected{KRO_TEXT_CHANNEL_GUID, "Text"},
          Expected{KRO_FRAME_TIME_SOURCE_GUID, "Frame Time"}}) {
        SCOPED_TRACE(e.name);
        ChannelListItem* item = t.ext->GetChannelList()->GetItem(e.type);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->onDisk);
        EXPECT_STREQ(item->type.name, e.name);
        EXPECT_EQ(item->type.baseType, e.type);  // the plain types are their own base type
        EXPECT_EQ(item->type.interfaceVersion, KRO_INTERFACE_VERSION);
        Vek_Channel* channel = Make(e.type);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->GetChannelType().type, e.type);
        EXPECT_STREQ(channel->GetChannelName(), e.name);
    }
}

TYPED_TEST(PlainValues, HoldWhatIsSetInTheFrameAndAfter) {
    using Case = TypeParam;
    Vek_Channel* c = this->Make(Case::kType);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Case::Get(c), Case::Initial());
    Case::Set(c, Case::Make(1));
    EXPECT_EQ(Case::Get(c), Case::Make(1));
    EXPECT_EQ(Case::Get(c), Case::Make(1));
    this->NextFrame();
    EXPECT_EQ(Case::Get(c), Case::Make(1));
    Case::Set(c, Case::Make(2));  // a second set in a frame that was read already
    EXPECT_EQ(Case::Get(c), Case::Make(2));
}

TYPED_TEST(PlainValues, ReadALinkedChannelOncePerFrame) {
    using Case = TypeParam;
    Vek_Channel* source = this->Make(Case::kType);
    Vek_Channel* reader = this->Make(Case::kType);
    ASSERT_TRUE(source && reader);
    EXPECT_EQ(reader->SetChild(this->Make(KRO_FRAME_TIME_SOURCE_GUID), 0, 0), -1);  // not a value of its type
    ASSERT_EQ(reader->SetChild(source, 0, 0), 0);

    Case::Set(source, Case::Make(2));
    Case::Set(reader, Case::Make(1));
    EXPECT_EQ(Case::Get(reader), Case::Make(1));  // set in this frame: the link waits for the next
    this->NextFrame();
    EXPECT_EQ(Case::Get(reader), Case::Make(2));
    Case::Set(source, Case::Make(3));
    EXPECT_EQ(Case::Get(reader), Case::Make(2));  // one value per frame
    this->NextFrame();
    reader->CallChannel();  // calling takes the linked value as reading does
    EXPECT_EQ(Case::Get(reader), Case::Make(3));

    reader->RemoveChild(0);
    this->NextFrame();
    EXPECT_EQ(Case::Get(reader), Case::Make(3));  // unlinked: the last value stays stored
}

TYPED_TEST(PlainValues, SaveTheirValueUnderTheirTagAfterTheBaseRecord) {
    using Case = TypeParam;
    Vek_Channel* c = this->Make(Case::kType);
    ASSERT_NE(c, nullptr);
    Case::Set(c, Case::Make(4));
    VekFileSaver whole(this->t.engine), base(this->t.engine);
    whole.OpenMemory();
    base.OpenMemory();
    ASSERT_TRUE(c->SaveChannel(whole));
    ASSERT_TRUE(c->Vek_Channel::SaveChannel(base));
    Bytes expected(base.GetBuffer(), base.GetBuffer() + base.GetBufferSize());
    Bytes own = Record(Case::kTag, Case::Payload(Case::Make(4)));
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(Bytes(whole.GetBuffer(), whole.GetBuffer() + whole.GetBufferSize()), expected);
}

TYPED_TEST(PlainValues, RoundTripThroughAGroupFile) {
    using Case = TypeParam;
    Vek_Channel* single = this->Make(Case::kType);
    Vek_Channel* source = this->Make(Case::kType);
    Vek_Channel* reader = this->Make(Case::kType);
    ASSERT_TRUE(single && source && reader);
    Case::Set(single, Case::Make(5));
    Case::Set(source, Case::Make(6));
    ASSERT_EQ(reader->SetChild(source, 0, 0), 0);

    Vek_ChannelGroup* loaded = this->RoundTrip();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChannelCount(), 3);
    this->NextFrame();
    EXPECT_EQ(Case::Get(loaded->GetChannel(0)), Case::Make(5));
    EXPECT_EQ(Case::Get(loaded->GetChannel(1)), Case::Make(6));
    EXPECT_EQ(loaded->GetChannel(2)->GetChild(0), loaded->GetChannel(1));
    EXPECT_EQ(Case::Get(loaded->GetChannel(2)), Case::Make(6));
}

// A record of the wrong size is skipped to its end, reported, and leaves the value.
TEST_F(ValueEngine, ValueBlocksOfTheWrongSizeAreSkipped) {
    struct Damaged {
        const char* name;
        GUID type;
        Bytes record;
        std::function<bool(Vek_Channel*)> unchanged;
    };
    const std::vector<Damaged> cases = {
        {"short matrix", KRO_MATRIX_CHANNEL_GUID, Record("MTXV", Bytes(60, 0x41)),
         [](Vek_Channel* c) { return MatrixCase::Get(c) == MatrixCase::Initial(); }},
        {"long float", KRO_FLOAT_CHANNEL_GUID, Record("FLTV", Bytes(8, 0x41)),
         [](Vek_Channel* c) { return static_cast<Kro_FloatChannel*>(c)->GetOldFloat() == 0.0f; }},
        {"empty vector", KRO_VECTOR_CHANNEL_GUID, Record("VECV", {}),
         [](Vek_Channel* c) { return VectorCase::Get(c) == VectorCase::Initial(); }},
        {"short fixed step", KRO_FRAME_TIME_SOURCE_GUID, Record("TMFS", Bytes(3, 0x41)),
         [](Vek_Channel* c) { return static_cast<FrameTimeSource*>(c)->GetFixedFrameTime() == 0.0f; }},
    };
    for (const Damaged& d : cases) {
        SCOPED_TRACE(d.name);
        t.output->Clear();
        Vek_Channel* c = Make(d.type);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(LoadRecord(c, d.record));
        EXPECT_TRUE(d.unchanged(c));
        EXPECT_TRUE(t.output->Contains("Stored value of the wrong size ignored in channel " +
                                       std::string(c->GetChannelName())));
    }
}

TEST_F(ValueEngine, TextKeepsItsBufferWhileTheTextStays) {
    auto* source = static_cast<TextChannel*>(Make(KRO_TEXT_CHANNEL_GUID));
    auto* reader = static_cast<TextChannel*>(Make(KRO_TEXT_CHANNEL_GUID));
    ASSERT_TRUE(source && reader);
    ASSERT_EQ(reader->SetChild(source, 0, 0), 0);
    source->SetText("a text long enough to live outside any small-string buffer");
    NextFrame();
    const char* first = reader->GetText();
    ASSERT_STREQ(first, "a text long enough to live outside any small-string buffer");
    EXPECT_NE(first, source->GetText());  // the reader's own copy
    NextFrame();
    EXPECT_EQ(reader->GetText(), first);  // taken again from the link, unchanged: the same buffer
    EXPECT_EQ(reader->GetText(), first);

    source->SetText(nullptr);
    NextFrame();
    EXPECT_STREQ(reader->GetText(), "");

    // A text longer than a channel takes from a file is cut to the limit.
    std::string longText(TextChannel::kMaxTextLength + 100, 'x');
    ASSERT_TRUE(LoadRecord(source, Record("TXTV", Bytes(longText.begin(), longText.end()))));
    EXPECT_EQ(std::strlen(source->GetText()), static_cast<size_t>(TextChannel::kMaxTextLength));
}

TEST_F(ValueEngine, TextShowsItsLinkedValuesInItsPlaceholders) {
    auto* text = static_cast<TextChannel*>(Make(KRO_TEXT_CHANNEL_GUID));
    auto* first = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    auto* second = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    ASSERT_TRUE(text && first && second);
    ASSERT_GE(text->SetChild(first, -1, 1), 0);
    ASSERT_GE(text->SetChild(second, -1, 1), 0);
    first->SetFloat(12.75f);
    second->SetFloat(-3.5f);
    struct Case {
        const char* pattern;
        const char* shown;
    };
    for (Case c : {Case{"frame %d time %.2f s", "frame 12 time -3.50 s"}, Case{"%d%%", "12%"},
                   Case{"%x %.f %d", "%x %.f 12"}, Case{"%d %d %d", "12 -3 %d"}, Case{"100%", "100%"},
                   Case{"%.0f|%.9f", "13|-3.500000000"}}) {
        text->SetText(c.pattern);
        NextFrame();
        EXPECT_STREQ(text->GetText(), c.shown) << c.pattern;
    }
    // Read once per frame: the same buffer while the values stay, the new values next frame.
    text->SetText("%d");
    NextFrame();
    const char* shown = text->GetText();
    NextFrame();
    EXPECT_EQ(text->GetText(), shown);
    first->SetFloat(7.0f);
    EXPECT_STREQ(text->GetText(), "12");
    NextFrame();
    EXPECT_STREQ(text->GetText(), "7");
    // The pattern and the links go through a group file.
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    NextFrame();
    EXPECT_STREQ(static_cast<TextChannel*>(loaded->GetChannel(text->GetChannelIDIndexNr()))->GetText(), "7");
}

TEST_F(ValueEngine, FloatOldValueAndSwitches) {
    auto* source = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    auto* reader = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    ASSERT_TRUE(source && reader);
    ASSERT_EQ(reader->SetChild(source, 0, 0), 0);
    source->SetFloat(5.0f);
    reader->SetFloat(1.0f);
    NextFrame();
    EXPECT_EQ(reader->GetOldFloat(), 1.0f);  // before the frame's read: what it held
    EXPECT_EQ(reader->GetFloat(), 5.0f);
    EXPECT_EQ(reader->GetOldFloat(), 5.0f);

    struct Switch {
        float value;
        bool on;
    };
    for (Switch s : {Switch{1.0f, true}, Switch{7.5f, true}, Switch{0.9999f, false}, Switch{0.0f, false},
                     Switch{-3.0f, false}, Switch{std::nanf(""), false}, Switch{INFINITY, true}})
        EXPECT_EQ(outside::IsSwitchOn(s.value), s.on) << s.value;
}

// A loop of links between channels that read on every call (the flag that ignores the tree
// count, which a group file can set) ends instead of recursing without end.
TEST_F(ValueEngine, ALoopOfLinkedValuesEnds) {
    auto* a = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    auto* b = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->SetChild(b, 0, 0), 0);
    ASSERT_EQ(b->SetChild(a, 0, 0), 0);
    channelInternal.SetIgnoreTreeCount(a, true);
    channelInternal.SetIgnoreTreeCount(b, true);
    a->SetFloat(2.0f);
    b->SetFloat(3.0f);
    float value = a->GetFloat();
    EXPECT_TRUE(value == 2.0f || value == 3.0f) << value;
}

// Classes of another library derived from the matrix and float channels: linked beside plain
// ones, found by the base type, computing in their own getter and keeping the inherited setters.
TEST_F(ValueEngineWithTestTypes, DerivedValueChannelsOfAnotherLibrary) {
    const GUID countingMatrix = win32::MakeGuid("C7A10000-0000-0000-0000-000000000001");
    const GUID countingFloat = win32::MakeGuid("C7A10000-0000-0000-0000-000000000002");
    const GUID operands = win32::MakeGuid("C7A10000-0000-0000-0000-000000000003");
    t.AddFakeType(fakes::MakeType("Counting Matrix", countingMatrix, KRO_MATRIX_CHANNEL_GUID),
                  [] { return new CountingMatrix; });
    t.AddFakeType(fakes::MakeType("Counting Float", countingFloat, KRO_FLOAT_CHANNEL_GUID),
                  [] { return new CountingFloat; });
    t.AddFakeType(fakes::MakeType("Operands", operands), [] { return new TestChannel({{KRO_WILDCARD_GUID, -1}}); });

    Vek_Channel* parent = Make(operands);
    Vek_Channel* plain = Make(KRO_MATRIX_CHANNEL_GUID);
    auto* derived = static_cast<Kro_MatrixChannel*>(Make(countingMatrix));
    Vek_Channel* value = Make(KRO_FLOAT_CHANNEL_GUID);
    auto* derivedValue = static_cast<Kro_FloatChannel*>(Make(countingFloat));
    ASSERT_TRUE(parent && plain && derived && value && derivedValue);
    for (Vek_Channel* operand : std::initializer_list<Vek_Channel*>{value, plain, derivedValue, derived})
        ASSERT_GE(parent->SetChild(operand, -1, 0), 0);

    EXPECT_EQ(parent->GetChildTypeCount(KRO_MATRIX_CHANNEL_GUID), 2);
    EXPECT_EQ(parent->GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, 0), plain);
    EXPECT_EQ(parent->GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, 1), derived);
    EXPECT_EQ(parent->GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, 2), nullptr);
    EXPECT_EQ(parent->GetChildFromLinkGuid(KRO_FLOAT_CHANNEL_GUID, 1), derivedValue);

    // The derived getter runs through the slot, once per frame.
    NextFrame();
    auto* base = static_cast<Kro_MatrixChannel*>(parent->GetChildFromLinkGuid(KRO_MATRIX_CHANNEL_GUID, 1));
    EXPECT_EQ(base->GetMatrix()._41, 1.0f);
    EXPECT_EQ(base->GetMatrix()._41, 1.0f);
    // The inherited SetMatrix writes the store the derived getter returns for the rest of the frame.
    base->SetMatrix(MatrixCase::Make(9));
    EXPECT_EQ(base->GetMatrix(), MatrixCase::Make(9));
    NextFrame();
    base->CallChannel();  // the inherited CallChannel computes through the derived getter
    EXPECT_EQ(base->GetMatrix()._41, 2.0f);

    // A plain matrix channel takes a derived one on its link.
    auto* reader = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
    ASSERT_EQ(reader->SetChild(derived, 0, 0), 0);
    NextFrame();
    EXPECT_EQ(reader->GetMatrix()._41, 3.0f);

    // The float: its value member, the inherited GetOldFloat and SetFloat.
    EXPECT_EQ(derivedValue->GetOldFloat(), 0.0f);
    EXPECT_EQ(derivedValue->GetFloat(), 10.0f);
    EXPECT_EQ(derivedValue->GetOldFloat(), 10.0f);
    derivedValue->SetFloat(7.0f);
    EXPECT_EQ(derivedValue->GetFloat(), 7.0f);
    NextFrame();
    EXPECT_EQ(derivedValue->GetFloat(), 20.0f);
}

// A ring of 1,000 float channels, plain ones and ones of another library that pull their link
// inside their own pull, taking turns: the once-per-frame guard ends the ring, and every channel
// of it computes once in each frame however long the ring is.
TEST_F(ValueEngineWithTestTypes, EveryChannelOfALongRingComputesOncePerFrame) {
    const GUID relay = win32::MakeGuid("C7A10000-0000-0000-0000-000000000004");
    t.AddFakeType(fakes::MakeType("Relay Float", relay, KRO_FLOAT_CHANNEL_GUID), [] { return new RelayFloat; });
    constexpr int kLength = 1000;
    std::vector<Vek_Channel*> ring;
    for (int i = 0; i < kLength; ++i) {
        ring.push_back(Make(i % 2 == 0 ? relay : KRO_FLOAT_CHANNEL_GUID));
        ASSERT_NE(ring.back(), nullptr);
        if (i > 0) {
            ASSERT_EQ(ring[i - 1]->SetChild(ring[i], 0, 0), 0);
        }
    }
    ASSERT_EQ(ring.back()->SetChild(ring.front(), 0, 0), 0);

    for (int frame = 1; frame <= 2; ++frame) {
        NextFrame();
        // Each relay adds 1 to the value it pulls: the first frame's pull around the ring ends at
        // the head's stored 0, the second at its first frame's value.
        EXPECT_EQ(static_cast<Kro_FloatChannel*>(ring.front())->GetFloat(), frame * kLength / 2.0f);
        int computed = 0;
        for (int i = 0; i < kLength; i += 2) computed += static_cast<RelayFloat*>(ring[i])->frames == frame;
        EXPECT_EQ(computed, kLength / 2) << "frame " << frame;
    }
}

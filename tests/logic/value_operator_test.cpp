// The value operator through the engine: its operations against values computed by hand, the
// state kept from frame to frame, the toggle, a file's size, a published value, and its file
// record.
#include "logic/value_operator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <functional>

#include "logic/matrix_operator.h"
#include "logic_fixture.h"
#include "morvane/channel_internal.h"
#include "morvane/file_path_find.h"

using namespace logic_test;

namespace {

class ValueOperatorTest : public LogicEngine {
public:
    // Operands are links added by the fixture's Float, Vector, Text and Matrix helpers. The cases
    // depend on the order of those calls, for example low, high, then value.
    Kro_ValueOperator* NewOperator(int operation) {
        auto* op = MakeAs<Kro_ValueOperator>(KRO_VALUE_OPERATOR_GUID);
        op->SetOperationType(operation);
        return op;
    }
    // The values of `frames` frames in a row.
    std::vector<float> Frames(Kro_ValueOperator* op, int frames) {
        std::vector<float> values;
        for (int i = 0; i < frames; ++i) {
            // The frame advances before each read, so each value is the first evaluation of its
            // frame.
            NextFrame();
            values.push_back(op->GetFloat());
        }
        return values;
    }
};

}  // namespace

TEST_F(ValueOperatorTest, TypeRecordAndNewChannel) {
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_VALUE_OPERATOR_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type.name, "ValueOperator");
    EXPECT_EQ(item->type.baseType, KRO_FLOAT_CHANNEL_GUID);
    auto* op = MakeAs<Kro_ValueOperator>(KRO_VALUE_OPERATOR_GUID);
    EXPECT_STREQ(op->GetChannelName(), "ValueOperator");
    // A new operator has operation 0 and, with no links, evaluates to 0.0.
    EXPECT_EQ(op->GetOperationType(), 0);
    EXPECT_EQ(op->GetFloat(), 0.0f);
}

TEST_F(ValueOperatorTest, OperationsAgainstHandComputedValues) {
    std::string file = folder + "/five.bin";
    // The file holds five bytes, so operation 20 must give 5.
    std::ofstream(file) << "12345";
    // A named pipe with no writer: opening it to read must not wait for one.
    std::string pipe = folder + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* name;
        int operation;
        std::function<void(ValueOperatorTest*, Vek_Channel*)> operands;
        float result;
    };
    auto none = [](ValueOperatorTest*, Vek_Channel*) {};
    auto vectors = [](D3DXVECTOR3 a, D3DXVECTOR3 b) {
        return [=](ValueOperatorTest* f, Vek_Channel* op) {
            f->Vector(op, a);
            f->Vector(op, b);
        };
    };
    auto texts = [](const char* a, const char* b) {
        return [=](ValueOperatorTest* f, Vek_Channel* op) {
            f->Text(op, a);
            if (b) f->Text(op, b);
        };
    };
    auto range = [](float low, float high, float v) {
        return [=](ValueOperatorTest* f, Vek_Channel* op) {
            f->Float(op, low);
            f->Float(op, high);
            f->Float(op, v);
        };
    };
    // The results are worked by hand. The dot product of (1,2,3) and (4,-5,6) is 4 - 10 + 18 = 12.
    // From (1,2,3) to (4,6,3) the difference is (3,4,0), a distance of 5 and a squared distance of
    // 25. Operations 1 to 3 take x, y and z of the first vector.
    const std::vector<Case> cases = {
        {"0 dot", 0, vectors({1, 2, 3}, {4, -5, 6}), 12},
        {"0 one vector", 0,
         [](auto* f, auto* op) {
             f->Vector(op, {1, 2, 3});
         },
         0},
        {"1 x", 1, vectors({1, 2, 3}, {0, 0, 0}), 1},
        {"2 y", 2, vectors({1, 2, 3}, {0, 0, 0}), 2},
        {"3 z", 3, vectors({1, 2, 3}, {0, 0, 0}), 3},
        {"4 length", 4, vectors({3, 4, 0}, {0, 0, 0}), 5},
        {"5 distance", 5, vectors({1, 2, 3}, {4, 6, 3}), 5},
        {"6 squared distance", 6, vectors({1, 2, 3}, {4, 6, 3}), 25},
        {"8 matrix distance", 8,
         [](auto* f, auto* op) {
             // Operation 8 passes over the vector link and measures between the two matrix
             // translations, (1,2,3) to (4,6,3), which again gives 5.
             f->Matrix(op, Translation(1, 2, 3));
             f->Vector(op, {9, 9, 9});  // not a matrix
             f->Matrix(op, Translation(4, 6, 3));
         },
         5},
        {"11 above", 11, range(0, 10, 12), 10},
        {"11 below", 11, range(0, 10, -3), 0},
        {"11 inside", 11, range(0, 10, 4), 4},
        {"11 two values only", 11,
         [](auto* f, auto* op) {
             // With only low and high linked there is no value to clamp, and the result is 0.
             f->Float(op, 0);
             f->Float(op, 10);
         },
         0},
        {"12 length", 12, texts("hello", nullptr), 5},
        {"13 first offset", 13, texts("b", "abcb"), 1},
        {"13 not found", 13, texts("z", "abcb"), 0},
        {"13 at the start", 13, texts("a", "abc"), 0},
        {"14 last offset", 14, texts("b", "abcb"), 3},
        {"14 first at the start", 14, texts("b", "bcb"), 0},
        {"14 empty text sought", 14, texts("", "abc"), 0},
        {"15 int", 15, texts("42abc", nullptr), 42},
        {"15 beyond int", 15, texts("99999999999", nullptr), static_cast<float>(INT_MAX)},
        {"16 float", 16, texts("2.5", nullptr), 2.5f},
        {"17 without an object", 17, none, 0},
        {"19 equal ignoring case", 19, texts("ABC", "abc"), 1},
        {"19 different", 19, texts("ABC", "abd"), 0},
        {"19 one text", 19, texts("ABC", nullptr), 0},
        {"20 file size", 20, [&](auto* f, auto* op) { f->Text(op, file.c_str()); }, 5},
        {"20 missing file", 20, [&](auto* f, auto* op) { f->Text(op, (file + ".not").c_str()); }, 0},
        {"20 a folder", 20, [&](auto* f, auto* op) { f->Text(op, f->folder.c_str()); }, 0},
        {"20 a named pipe", 20, [&](auto* f, auto* op) { f->Text(op, pipe.c_str()); }, 0},
        {"21 first link no public call", 21, [](auto* f, auto* op) { f->Float(op, 3); }, 0},
        {"22 without a device", 22, [](auto* f, auto* op) { f->Matrix(op, Translation(3, 4, 0)); }, 0},
        {"23 gives 0", 23, range(0, 10, 4), 0},
        {"-1 gives 0", -1, range(0, 10, 4), 0},
    };
    // Operation 13 gives 0 both when the text is not found and when it is found at offset 0.
    // Operation 15 saturates at INT_MAX, and operation 19 compares ignoring case and needs two
    // texts. Operation 20 gives 0 for a missing file, a folder or a named pipe, and the numbers 23
    // and -1 give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kro_ValueOperator* op = NewOperator(c.operation);
        c.operands(this, op);
        EXPECT_FLOAT_EQ(op->GetFloat(), c.result);
    }
}

TEST_F(ValueOperatorTest, WrappingCounter) {
    struct Case {
        float low, high, step;
        std::vector<float> values;
    };
    // While the sum is above high, the range width is taken off; while it is below low, the width
    // is added. So 9 + 3 = 12 becomes 2, 0 - 3 becomes 7, and a step of 23 becomes 3. With a range
    // of 0 to 0.5 and a step of 0.75, 1.0 becomes 0.5, which stays because high is kept, and 1.25
    // becomes 0.75 and then 0.25.
    for (const Case& c : {Case{0, 10, 3, {3, 6, 9, 2}}, Case{0, 10, -3, {7, 4}}, Case{0, 10, 23, {3, 6, 9, 2}},
                          Case{0, 10, 23.5f, {3.5f, 7, 0.5f}}, Case{0, 0.5f, 0.75f, {0.25f, 0.5f, 0.25f}}}) {
        SCOPED_TRACE(c.step);
        Kro_ValueOperator* op = NewOperator(9);
        Float(op, c.low);
        Float(op, c.high);
        Float(op, c.step);
        EXPECT_EQ(Frames(op, static_cast<int>(c.values.size())), c.values);
    }
    // An empty range gives 0.0 and leaves the running value to the caller.
    Kro_ValueOperator* op = NewOperator(9);
    Float(op, 0);
    Kro_FloatChannel* high = Float(op, 10);
    Float(op, 3);
    // Two frames bring the running value to 3 and then 6, before high drops to 0.
    Frames(op, 2);
    high->SetFloat(0);
    // Called directly rather than through a frame, the calculation gives 0, and the stored old
    // value is still 6.
    EXPECT_EQ(op->CalculateValue(), 0.0f);
    EXPECT_EQ(op->GetOldFloat(), 6.0f);
}

TEST_F(ValueOperatorTest, RunningTotalSpeedAndToggleKeepTheirState) {
    Kro_ValueOperator* total = NewOperator(10);
    Float(total, 0);
    Float(total, 1);
    Float(total, 0.25f);
    // Operation 10 adds the step each frame and stops at high: 0.25, 0.5, 0.75, 1, then 1 again.
    EXPECT_EQ(Frames(total, 5), (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 1}));
    EXPECT_EQ(total->GetFloat(), 1.0f);  // once per frame

    // Two matrices moving apart by 0.04 per frame of 1/25 s: 1 unit per second.
    Kro_ValueOperator* speed = NewOperator(7);
    Kro_MatrixChannel* from = Matrix(speed, Translation(1, 0, 0));
    Kro_MatrixChannel* to = Matrix(speed, Translation(2, 0, 0));
    std::vector<float> speeds;
    for (int frame = 0; frame < 3; ++frame) {
        NextFrame();
        // Both matrices are set after the frame advances and before the read. The separation is
        // 1.00, 1.04 and 1.08, so each later frame adds 0.04 over 1/25 s.
        to->SetMatrix(Translation(2 + 0.04f * frame, 0, 0));
        from->SetMatrix(Translation(1, 0, 0));
        speeds.push_back(speed->GetFloat());
    }
    EXPECT_FLOAT_EQ(speeds[0], 0.0f);  // the first evaluation has nothing to compare
    EXPECT_NEAR(speeds[1], 1.0f, 1e-4f);
    EXPECT_NEAR(speeds[2], 1.0f, 1e-4f);

    Kro_ValueOperator* toggle = NewOperator(18);
    Kro_FloatChannel* trigger = Float(toggle, 1.0f);
    // A trigger of 1.0 flips the value each frame, starting from 0.
    EXPECT_EQ(Frames(toggle, 3), (std::vector<float>{1, 0, 1}));
    // A trigger of 0.5 does not flip, so the value holds at 1.
    trigger->SetFloat(0.5f);
    EXPECT_EQ(Frames(toggle, 2), (std::vector<float>{1, 1}));
    toggle->CallChannel();  // every call flips, in any frame
    toggle->CallChannel();
    toggle->CallChannel();
    // The three calls flip 1 → 0 → 1 → 0, and the frame with trigger 0.5 keeps 0.
    EXPECT_EQ(Frames(toggle, 1), (std::vector<float>{0}));
    toggle->SetOperationType(0);
    toggle->CallChannel();  // only operation 18 flips
    toggle->SetOperationType(18);
    EXPECT_EQ(Frames(toggle, 1), (std::vector<float>{0}));
}

TEST_F(ValueOperatorTest, PublishedValueOfAPublicCallLink) {
    Kro_ValueOperator* op = NewOperator(21);
    Vek_Channel* call = Make(KRO_FLOAT_CHANNEL_GUID);
    call->SetChannelInterfaceType(KRO_PUBLICCALL);
    PublicCallInfo info;
    std::string target = folder + "/levels/one.grp";
    std::snprintf(info.groupFile, sizeof info.groupFile, "%s", target.c_str());
    // The link becomes a public call whose group file is the target path.
    ASSERT_TRUE(channelInternal.SetPublicCallInfo(call, info));
    ASSERT_EQ(call->GetChannelInterfaceType(), KRO_PUBLICCALL);
    ASSERT_GE(op->SetChild(call, -1, 0), 0);

    FilePathFind paths;
    // The published channel is the unique float channel named by the group file's complete path.
    // Operation 21 reads it through the link, so the 4.5 set on it is what the operator gives.
    const char* name = paths.GetCompleteFilePath(target.c_str());
    auto* published = static_cast<Kro_FloatChannel*>(t.engine->GetUniqueChannel(KRO_FLOAT_CHANNEL_GUID, name));
    ASSERT_NE(published, nullptr);
    published->SetFloat(4.5f);
    EXPECT_FLOAT_EQ(op->GetFloat(), 4.5f);
}

TEST_F(ValueOperatorTest, OperationRoundTripsThroughAGroupFile) {
    Kro_ValueOperator* op = NewOperator(4);
    Vector(op, {0, 3, 4});
    // The vector link is saved with the operator, so the copy still computes the length of
    // (0,3,4), which is 5.
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_ValueOperator*>(loaded->GetChannel(op->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOperationType(), 4);
    EXPECT_FLOAT_EQ(copy->GetFloat(), 5.0f);
}

TEST_F(ValueOperatorTest, FileRecordBytesAndHostileRecords) {
    // The record is a tag, the length 4 and the operation as a little-endian int.
    EXPECT_EQ(OwnRecords(NewOperator(22)), (std::vector<uint8_t>{'V', 'E', 'O', 'T', 4, 0, 0, 0, 22, 0, 0, 0}));
    struct Case {
        const char* name;
        std::vector<uint8_t> records;
        int operation;
    };
    // A missing tag or a 1-byte block leaves the operation already set, 3, and loading still
    // succeeds.
    for (const Case& c : {Case{"no tag", {}, 3}, Case{"operation 12", {'V', 'E', 'O', 'T', 4, 0, 0, 0, 12, 0, 0, 0}, 12},
                          Case{"short block", {'V', 'E', 'O', 'T', 1, 0, 0, 0, 12}, 3}}) {
        SCOPED_TRACE(c.name);
        Kro_ValueOperator* into = NewOperator(3);
        EXPECT_TRUE(LoadOwnRecords(into, c.records));
        EXPECT_EQ(into->GetOperationType(), c.operation);
    }
}

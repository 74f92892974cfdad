// The matrix operator through the engine: its operations against matrices computed by hand
// with D3DX, operand lookup by type, the once-per-frame computation, the approach operations
// over frames, and its file record.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "logic/matrix_operator.h"
#include "logic/value_operator.h"
#include "logic_fixture.h"
#include "outside/indexed_matrix_source.h"

using namespace logic_test;

namespace {

// Fixture adding a helper that makes a matrix operator in the fixture's group with a given
// operation number.
class MatrixOperatorTest : public LogicEngine {
public:
    Kro_MatrixOperator* NewOperator(int operation) {
        auto* op = MakeAs<Kro_MatrixOperator>(KRO_MATRIX_OPERATOR_GUID);
        op->SetOperationType(operation);
        return op;
    }
};

// Rotation followed by the translation (1, -2, 3). Its upper 3x3 is orthonormal, so the inverse
// and rotation cases can be written by hand.
D3DXMATRIX RotatedMoved() {
    D3DXMATRIX r, m;
    D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -0.7f, 1.1f);
    D3DXMATRIX move = Translation(1, -2, 3);
    D3DXMatrixMultiply(&m, &r, &move);
    return m;
}

// Computes S times m, scaling along m's own axes before m applies and leaving m's translation row
// as it is. For example, Scaled(Translation(4, 5, 6), 2, 3, 4) has diagonal 2, 3, 4 and last row
// (4, 5, 6, 1).
D3DXMATRIX Scaled(const D3DXMATRIX& m, float x, float y, float z) {
    D3DXMATRIX s, out;
    D3DXMatrixScaling(&s, x, y, z);
    return *D3DXMatrixMultiply(&out, &s, &m);
}

}  // namespace

// The type as the engine lists it: its name, the matrix channel as base type, version 1 and flag
// 0, plus the name a new channel gets.
TEST_F(MatrixOperatorTest, TypeRecordAndLink) {
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_MATRIX_OPERATOR_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type.name, "MatrixOperator");
    EXPECT_EQ(item->type.baseType, KRO_MATRIX_CHANNEL_GUID);
    EXPECT_EQ(item->type.channelVersion, 1);
    EXPECT_EQ(item->type.flag, 0);
    Kro_MatrixOperator* op = NewOperator(1);
    EXPECT_STREQ(op->GetChannelName(), "MatrixOperator");
    EXPECT_EQ(op->GetOperationType(), 1);
    // One list link that takes channels of every type, a time base among them.
    Link(op, Make(KRO_FRAME_TIME_SOURCE_GUID));
    // The time source is linked into link 0 whatever its type, so that link then holds one
    // position.
    EXPECT_EQ(op->GetChildLinkPositionCount(0), 1);
    EXPECT_TRUE(Near(op->GetMatrix(), Identity()));  // nothing to work on
}

// Each case makes a fresh operator, links its operands in the listed order and compares the result
// with the hand-computed matrix within 2e-5. Unknown operations and missing or wrong operands are
// expected to give identity.
TEST_F(MatrixOperatorTest, OperationsAgainstHandComputedMatrices) {
    const D3DXMATRIX a = RotatedMoved(), b = Scaled(Translation(4, 5, 6), 2, 3, 4);
    D3DXMATRIX expected;
    struct Case {
        const char* name;
        int operation;
        std::function<void(MatrixOperatorTest*, Vek_Channel*)> operands;
        std::function<D3DXMATRIX()> result;
    };
    // Links no operands at all.
    auto none = [](MatrixOperatorTest*, Vek_Channel*) {};
    auto identity = [] { return Identity(); };
    const std::vector<Case> cases = {
        {"0 gives D", 0, [&](auto* f, auto* op) { f->Matrix(op, a); }, identity},
        {"12 gives D", 12, [&](auto* f, auto* op) { f->Matrix(op, a); }, identity},
        {"27 gives D", 27, [&](auto* f, auto* op) { f->Matrix(op, a); }, identity},
        {"-1 gives D", -1, [&](auto* f, auto* op) { f->Matrix(op, a); }, identity},
        {"1 without operands", 1, none, identity},
        {"1 one matrix", 1, [&](auto* f, auto* op) { f->Matrix(op, a); }, [&] { return a; }},
        {"1 product", 1, [&](auto* f, auto* op) { f->Matrix(op, a); f->Matrix(op, b); },
         [&] { return *D3DXMatrixMultiply(&expected, &a, &b); }},
        {"2 inverse", 2, [&](auto* f, auto* op) { f->Matrix(op, a); },
         [&] {
             // The inverse of rotation then translation: back by the translation, then the
             // transposed rotation.
             D3DXMATRIX r;
             // The inverse of R·T is T⁻¹·Rᵀ because R is orthonormal. The scale cases after it
             // follow the same rule: x' = 0.1x + 500 inverts to x = 10x' - 5000.
             D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -0.7f, 1.1f);
             D3DXMatrixTranspose(&r, &r);
             D3DXMATRIX back = Translation(-1, 2, -3);
             return *D3DXMatrixMultiply(&expected, &back, &r);
         }},
        {"2 camera far from the origin", 2, [&](auto* f, auto* op) { f->Matrix(op, Translation(0, 50, 4000)); },
         [] { return Translation(0, -50, -4000); }},
        {"2 scale 0.1 at x = 500", 2, [&](auto* f, auto* op) { f->Matrix(op, Scaled(Translation(500, 0, 0), 0.1f, 0.1f, 0.1f)); },
         [] { return Scaled(Translation(-5000, 0, 0), 10, 10, 10); }},
        {"2 scale 1/10000", 2, [&](auto* f, auto* op) { f->Matrix(op, Scaled(Identity(), 1e-4f, 1e-4f, 1e-4f)); },
         [] { return Scaled(Identity(), 1e4f, 1e4f, 1e4f); }},
        {"2 singular", 2, [&](auto* f, auto* op) { f->Matrix(op, Scaled(a, 1, 0, 1)); }, identity},
        {"2 first operand no matrix", 2, [&](auto* f, auto* op) { f->Float(op, 1); f->Matrix(op, a); }, identity},
        {"3 translation", 3, [&](auto* f, auto* op) { f->Matrix(op, b); }, [] { return Translation(4, 5, 6); }},
        {"4 rotation", 4, [&](auto* f, auto* op) { f->Matrix(op, Scaled(a, 2, 3, 4)); },
         [&] {
             // Operation 4 keeps only the rotation, so a scaled by 2, 3, 4 must give back the bare
             // rotation, with no translation and no scale.
             D3DXMATRIX r;
             return *D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -0.7f, 1.1f);
         }},
        {"5 view without device", 5, none, identity},
        {"11 projection without device", 11, none, identity},
        {"13 world without device", 13, none, identity},
        {"14 viewport without device", 14, none, identity},
        {"6 zoom 1", 6, none,
         [&] { return *D3DXMatrixOrthoLH(&expected, 1.0f / 1.611f, 1.0f / 2.1543333f, 200.0f, 10000.0f); }},
        {"6 zoom 2", 6, [&](auto* f, auto* op) { f->Float(op, 2.0f); },
         [&] { return *D3DXMatrixOrthoLH(&expected, 2.0f / 1.611f, 2.0f / 2.1543333f, 200.0f, 10000.0f); }},
        {"6 zoom 0", 6, [&](auto* f, auto* op) { f->Float(op, 0.0f); }, identity},
        {"7 look-at", 7, [&](auto* f, auto* op) { f->Vector(op, {0, 0, -5}); f->Vector(op, {0, 0, 0}); },
         [] { return Translation(0, 0, 5); }},
        {"8 reflect in y = 0", 8, none,
         [] {
             // With no operands, operation 8 reflects in y = 0, which negates y.
             D3DXMATRIX m = Identity();
             m._22 = -1;
             return m;
         }},
        {"8 reflect in M0's plane z = 5", 8, [&](auto* f, auto* op) { f->Matrix(op, Translation(7, 8, 5)); },
         [] {
             // The plane z = 5 runs through M0's translation. Reflection maps z to 10 - z, so z =
             // 5 stays put and z = 0 goes to 10.
             D3DXMATRIX m = Identity();
             m._33 = -1;
             m._43 = 10;
             return m;
         }},
        {"9 shadow from (0, 10, 0) onto y = 0", 9, [&](auto* f, auto* op) { f->Vector(op, {0, 10, 0}); },
         [&] {
             // The light as a point (w = 1) and the plane y = 0, in the form D3DXMatrixShadow
             // takes.
             D3DXVECTOR4 light(0, 10, 0, 1);
             D3DXPLANE plane{0, 1, 0, 0};
             return *D3DXMatrixShadow(&expected, &light, &plane);
         }},
        {"10 transpose", 10, [&](auto* f, auto* op) { f->Matrix(op, a); },
         [&] { return *D3DXMatrixTranspose(&expected, &a); }},
        {"15 scaling", 15, [&](auto* f, auto* op) { f->Vector(op, {2, 3, 4}); },
         [&] { return *D3DXMatrixScaling(&expected, 2, 3, 4); }},
        {"16 yaw pitch roll", 16, [&](auto* f, auto* op) { f->Vector(op, {0.3f, -0.7f, 1.1f}); },
         [&] { return *D3DXMatrixRotationYawPitchRoll(&expected, 0.3f, -0.7f, 1.1f); }},
        {"17 axis angle", 17, [&](auto* f, auto* op) { f->Float(op, 1.5707964f); f->Vector(op, {0, 0, 2}); },
         [&] { return *D3DXMatrixRotationZ(&expected, 1.5707964f); }},
        {"17 without angle", 17, [&](auto* f, auto* op) { f->Vector(op, {0, 0, 2}); }, identity},
        {"18 translation by a vector", 18, [&](auto* f, auto* op) { f->Vector(op, {1, 2, 3}); },
         [] { return Translation(1, 2, 3); }},
        {"18 first operand no vector", 18, [&](auto* f, auto* op) { f->Matrix(op, a); f->Vector(op, {1, 2, 3}); },
         identity},
        {"19 sizes", 19, [&](auto* f, auto* op) { f->Matrix(op, b); },
         [&] { return *D3DXMatrixScaling(&expected, 2, 3, 4); }},
        {"20 to 2D", 20, [&](auto* f, auto* op) { f->Matrix(op, b); },
         [&] {
             // This is b with its translation row cleared and the third row's first two elements
             // set to -4 and 5, which are b's translation x negated and its y.
             D3DXMATRIX m = b;
             m._31 = -4;
             m._32 = 5;
             m._41 = m._42 = m._43 = 0;
             return m;
         }},
        {"21 four vectors", 21,
         [&](auto* f, auto* op) {
             // Four vectors make a matrix. The first becomes the fourth row with w 1, and the next
             // three become rows one to three with w 0, as Rows lays out below.
             f->Vector(op, {7, 8, 9});
             f->Vector(op, {1, 2, 3});
             f->Vector(op, {4, 5, 6});
             f->Vector(op, {-1, -2, -3});
         },
         [] {
             return Rows({1, 2, 3, 0, 4, 5, 6, 0, -1, -2, -3, 0, 7, 8, 9, 1});
         }},
        {"21 three vectors", 21,
         [&](auto* f, auto* op) {
             // Only three vectors is not enough, so the result is identity.
             f->Vector(op, {7, 8, 9});
             f->Vector(op, {1, 2, 3});
             f->Vector(op, {4, 5, 6});
         },
         identity},
        {"23 straight up", 23, [&](auto* f, auto* op) { f->Vector(op, {1, 2, 3}); f->Vector(op, {0, 5, 0}); },
         [] { return Translation(1, 2, 3); }},
        {"23 straight down", 23, [&](auto* f, auto* op) { f->Vector(op, {1, 2, 3}); f->Vector(op, {0, -2, 0}); },
         [] { return Translation(1, 2, 3); }},
        {"23 along z", 23, [&](auto* f, auto* op) { f->Vector(op, {1, 2, 3}); f->Vector(op, {0, 0, 1}); },
         [] {
             // Position (1, 2, 3) with direction (0, 0, 1) negates the x and y axes and keeps z.
             // Straight up or straight down gives the plain translation.
             return Rows({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
         }},
        {"26 without M1", 26, [&](auto* f, auto* op) { f->Matrix(op, a); f->Float(op, 0.5f); }, [&] { return a; }},
        {"26 a quarter of the way", 26,
         [&](auto* f, auto* op) {
             // A quarter of the way from identity to scale 3 at (8, 0, -4) gives translation (2,
             // 0, -1) and scale 1 + 0.25 × 2 = 1.5.
             f->Matrix(op, Translation(0, 0, 0));
             f->Matrix(op, Scaled(Translation(8, 0, -4), 3, 3, 3));
             f->Float(op, 0.25f);
         },
         [] { return Scaled(Translation(2, 0, -1), 1.5f, 1.5f, 1.5f); }},
        {"26 fraction limited to 1", 26,
         [&](auto* f, auto* op) {
             // Fraction 3 is limited to 1, which gives M1 exactly whatever M0 is.
             f->Matrix(op, a);
             f->Matrix(op, Translation(8, 0, -4));
             f->Float(op, 3.0f);
         },
         [] { return Translation(8, 0, -4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kro_MatrixOperator* op = NewOperator(c.operation);
        c.operands(this, op);
        EXPECT_TRUE(Near(op->GetMatrix(), c.result(), 2e-5f));
    }
}

// Operation 1 multiplies the matrix operands in link order and passes over floats and vectors.
// Here that means inner (operation 3 on b, giving b's translation, which is b itself) times a, so
// b·a.
TEST_F(MatrixOperatorTest, OperandsAreFoundByTypeInLinkOrder) {
    Kro_MatrixOperator* op = NewOperator(1);
    const D3DXMATRIX a = RotatedMoved(), b = Translation(4, 5, 6);
    Float(op, 3.0f);
    Vector(op, {0, 0, -5});
    // A derived matrix channel counts as a matrix operand (this one gives b's translation).
    auto* inner = NewOperator(3);
    Matrix(inner, b);
    Link(op, inner);
    Vector(op, {0, 0, 0});
    Matrix(op, a);
    D3DXMATRIX expected;
    EXPECT_TRUE(Near(op->GetMatrix(), *D3DXMatrixMultiply(&expected, &b, &a)));

    // A new frame first, so the next GetMatrix computes again with operation 7. That operation
    // takes the first two vectors: the eye at (0, 0, -5) looking at the origin.
    NextFrame();
    op->SetOperationType(7);  // V0 and V1 behind other operands
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(0, 0, 5)));

    // F0 may be a derived float channel as well.
    auto* op2 = NewOperator(17);
    // Operation 11 limits F2 = π/2 to [0, 10], which leaves it unchanged. Operation 17 reads that
    // result as its angle and rotates about the z axis given by (0, 0, 1).
    auto* angle = MakeAs<Kro_ValueOperator>(KRO_VALUE_OPERATOR_GUID);
    angle->SetOperationType(11);  // F2 limited to [F0, F1]
    Float(angle, 0.0f);
    Float(angle, 10.0f);
    Float(angle, 1.5707964f);
    Link(op2, angle);
    Vector(op2, {0, 0, 1});
    EXPECT_TRUE(Near(op2->GetMatrix(), *D3DXMatrixRotationZ(&expected, 1.5707964f)));
}

// The first GetMatrix or CallChannel in a frame computes the result and later reads in that frame
// return it. Changes to operands or to the operation show only after NextFrame.
TEST_F(MatrixOperatorTest, ComputesOncePerFrameAndOnlyThen) {
    Kro_MatrixOperator* op = NewOperator(3);
    Kro_MatrixChannel* m = Matrix(op, Translation(1, 0, 0));
    op->CallChannel();  // computes
    m->SetMatrix(Translation(2, 0, 0));
    // m was changed after this frame's computation, so the old translation is still returned.
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(1, 0, 0)));
    NextFrame();
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(2, 0, 0)));
    // The operation changes with the next frame's computation.
    op->SetOperationType(0);
    // Operation 0 is set but not yet computed, so the last result stays until the next frame.
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(2, 0, 0)));
    NextFrame();
    EXPECT_TRUE(Near(op->GetMatrix(), Identity()));
}

// Operation 22 asks the indexed source for the float operand truncated toward zero. So 2.9 asks
// for 2 and -1.5 for -1, while 7 asks for 7 but finds no matrix there and gives identity.
TEST_F(MatrixOperatorTest, IndexedSourceIsAskedForTheTruncatedIndex) {
    auto* source = MakeAs<IndexedMatrixSourceChannel>(KRO_INDEXED_MATRIX_SOURCE_GUID);
    source->SetIndexedMatrix(2, Translation(0, 2, 0));
    source->SetIndexedMatrix(-1, Translation(0, -1, 0));
    Kro_MatrixOperator* op = NewOperator(22);
    Link(op, source);
    EXPECT_TRUE(Near(op->GetMatrix(), Identity()));  // no index
    Kro_FloatChannel* index = Float(op, 2.9f);
    struct Step {
        float index;
        int asked;
        D3DXMATRIX result;
    };
    for (const Step& s : {Step{2.9f, 2, Translation(0, 2, 0)}, Step{-1.5f, -1, Translation(0, -1, 0)},
                          Step{7.0f, 7, Identity()}}) {
        SCOPED_TRACE(s.index);
        // NextFrame comes before the index is set, so the following GetMatrix computes with the
        // new value.
        NextFrame();
        index->SetFloat(s.index);
        EXPECT_TRUE(Near(op->GetMatrix(), s.result));
        // GetLastIndex records which index the source was asked for.
        EXPECT_EQ(source->GetLastIndex(), s.asked);
    }
    // An index beyond int, or not a number, asks for nothing.
    for (float huge : {3e9f, -3e9f, std::nanf("")}) {
        NextFrame();
        index->SetFloat(huge);
        EXPECT_TRUE(Near(op->GetMatrix(), Identity()));
        // Indexes outside int's range and NaN are not asked for: the last index stays at 7 from
        // the step before and the result is identity.
        EXPECT_EQ(source->GetLastIndex(), 7);
    }
}

// Operation 24's first evaluation jumps to M0. After that, each frame moves a share of rate ×
// frame time (in units of 1/25 s) of what is left toward M0.
TEST_F(MatrixOperatorTest, ApproachJumpsFirstThenMovesByRateAndFrameTime) {
    Kro_MatrixOperator* op = NewOperator(24);
    Kro_MatrixChannel* target = Matrix(op, Translation(0, 0, 0));
    Kro_FloatChannel* rate = Float(op, 0.5f);
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(0, 0, 0)));  // the first evaluation takes M0
    target->SetMatrix(Scaled(Translation(8, 0, 0), 3, 3, 3));
    // Each frame (1/25 s at rate 0.5) moves half of what is left: translation and scale alike.
    for (float done : {0.5f, 0.75f, 0.875f}) {
        NextFrame();
        // done of 0.5, 0.75 and 0.875 gives scale 2, 2.5, 2.75 and x 4, 6, 7, so translation and
        // scale move alike.
        float size = 1.0f + 2.0f * done;
        EXPECT_TRUE(Near(op->GetMatrix(), Scaled(Translation(8 * done, 0, 0), size, size, size), 1e-4f)) << done;
    }
    // Rates are limited to 0..1; a rate that is not a number stands still.
    for (float stuck : {-2.0f, std::nanf("")}) {
        NextFrame();
        rate->SetFloat(stuck);
        // Rate -2 is limited to 0 and NaN also stands still, so the matrix stays at x 7 with scale
        // 2.75.
        EXPECT_TRUE(Near(op->GetMatrix(), Scaled(Translation(7, 0, 0), 2.75f, 2.75f, 2.75f), 1e-4f));
    }
    NextFrame();
    // Rate 5 is limited to 1, which takes the whole remaining way and lands on the target.
    rate->SetFloat(5.0f);
    EXPECT_TRUE(Near(op->GetMatrix(), Scaled(Translation(8, 0, 0), 3, 3, 3), 1e-4f));
}

TEST_F(MatrixOperatorTest, ApproachNeverPassesItsTarget) {
    // rate × frame time is the share of the way taken in a frame, at most all of it: a long frame
    // lands on the target instead of overshooting it (and, from frame to frame, flying off).
    struct Case {
        const char* frameTime;
        float rate;
        float share;
    };
    for (const Case& c : {Case{"1", 0.5f, 0.5f}, Case{"0.5", 0.5f, 0.25f}, Case{"2", 0.5f, 1.0f},
                          Case{"5", 0.5f, 1.0f}, Case{"1000", 0.001f, 1.0f}, Case{"1000", 1.0f, 1.0f}}) {
        SCOPED_TRACE(std::string("frame time ") + c.frameTime + ", rate " + std::to_string(c.rate));
        // The fixed frame time is read when a time base is made. It is set only around creating
        // this operator and then put back to 1 for the channels made after it.
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, c.frameTime);
        Kro_MatrixOperator* op = NewOperator(24);
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
        Kro_MatrixChannel* target = Matrix(op, Translation(0, 0, 0));
        Float(op, c.rate);
        // First evaluation: jumps to the origin before the target moves.
        op->GetMatrix();
        target->SetMatrix(Scaled(Translation(8, 0, 0), 3, 3, 3));
        for (int frame = 0; frame < 3; ++frame) {
            NextFrame();
            // After n frames, 1 - (1 - share)^n of the way is done. Share 0.25 gives 0.25, 0.4375,
            // 0.578; share 1 gives 1 on every frame, never beyond it.
            const float done = 1.0f - std::pow(1.0f - c.share, static_cast<float>(frame + 1));
            const float size = 1.0f + 2.0f * done;
            EXPECT_TRUE(Near(op->GetMatrix(), Scaled(Translation(8 * done, 0, 0), size, size, size), 1e-4f))
                << "frame " << frame;
        }
    }
}

TEST_F(MatrixOperatorTest, ApproachMeasuresTheFrameAfterItsFirstEvaluation) {
    // Measured time: the frame after the jump moves by the time that frame took, not by the
    // time base's first guess of 1/25 s.
    SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, nullptr);
    Kro_MatrixOperator* op = NewOperator(24);
    SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
    Kro_MatrixChannel* target = Matrix(op, Translation(0, 0, 0));
    Float(op, 0.01f);
    op->GetMatrix();
    target->SetMatrix(Translation(100, 0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // five frames of 1/25 s
    NextFrame();
    // Rate 0.01 over about five frame units is a share near 0.05 of 100 units. Requiring at least
    // 4.9 leaves room for timing.
    EXPECT_GE(op->GetMatrix()._41, 100 * 0.01f * 4.9f);
}

TEST_F(MatrixOperatorTest, PhysicsApproachKeepsItsMatrixWithoutSteps) {
    // The ODE World is not among the libraries here: no frame has physics steps.
    Kro_MatrixOperator* op = NewOperator(25);
    EXPECT_TRUE(Near(op->GetMatrix(), Identity()));  // no operands: D, the first evaluation waits
    Kro_MatrixChannel* target = Matrix(op, Translation(1, 0, 0));
    Float(op, 1.0f);
    NextFrame();
    // Once the operands exist, the first evaluation takes M0, which is (1, 0, 0).
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(1, 0, 0)));
    target->SetMatrix(Translation(5, 0, 0));
    for (int frame = 0; frame < 3; ++frame) {
        NextFrame();
        // Without a world no frame has physics steps, so the moved target is not approached.
        EXPECT_TRUE(Near(op->GetMatrix(), Translation(1, 0, 0)));
    }
}

// GetMatrixRotation normalises the first three rows and resets the fourth column and the
// translation row, so row (3, 0, 4), of length 5, becomes (0.6, 0, 0.8). GetMatrixSize gives the
// row lengths 0, 4 and 5.
TEST_F(MatrixOperatorTest, RotationAndSizeHelpers) {
    Kro_MatrixOperator* op = NewOperator(0);
    D3DXMATRIX m = Rows({0, 0, 0, 7, 0, 4, 0, 7, 3, 0, 4, 7, 1, 2, 3, 7});  // a zero row stays zero
    D3DXMATRIX expected = Rows({0, 0, 0, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, 0, 0, 0, 1});
    EXPECT_TRUE(Near(op->GetMatrixRotation(m), expected));
    D3DXVECTOR3 size = op->GetMatrixSize(m);
    EXPECT_FLOAT_EQ(size.x, 0);
    EXPECT_FLOAT_EQ(size.y, 4);
    EXPECT_FLOAT_EQ(size.z, 5);
    // This fixture has no device channel, so the device is not valid and the camera matrix falls
    // back to identity.
    EXPECT_FALSE(op->Valid3DDevice());
    EXPECT_TRUE(Near(op->GetCameraMatrix(), Identity()));
}

// Operation 17 and its operands survive saving and loading the group. The copy, found by the same
// channel ID index, rotates 0.5 about z.
TEST_F(MatrixOperatorTest, OperationRoundTripsThroughAGroupFile) {
    Kro_MatrixOperator* op = NewOperator(17);
    Vector(op, {0, 0, 1});
    Float(op, 0.5f);
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_MatrixOperator*>(loaded->GetChannel(op->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetChannelType().type, KRO_MATRIX_OPERATOR_GUID);
    EXPECT_EQ(copy->GetOperationType(), 17);
    D3DXMATRIX expected;
    EXPECT_TRUE(Near(copy->GetMatrix(), *D3DXMatrixRotationZ(&expected, 0.5f)));
}

TEST_F(MatrixOperatorTest, FileRecordBytesAndHostileRecords) {
    Kro_MatrixOperator* op = NewOperator(-7);
    // The operator's own record is the tag MAOT, a little-endian length 4, then the operation as a
    // little-endian 32-bit int, so -7 is F9 FF FF FF.
    std::vector<uint8_t> own = OwnRecords(op);
    EXPECT_EQ(own, (std::vector<uint8_t>{'M', 'A', 'O', 'T', 4, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF}));

    struct Case {
        const char* name;
        std::vector<uint8_t> records;
        int operation;
    };
    for (const Case& c : {Case{"no tag: the operation stays", {}, 1},
                          Case{"operation 9", {'M', 'A', 'O', 'T', 4, 0, 0, 0, 9, 0, 0, 0}, 9},
                          Case{"short block", {'M', 'A', 'O', 'T', 2, 0, 0, 0, 9, 0}, 1},
                          Case{"long block", {'M', 'A', 'O', 'T', 5, 0, 0, 0, 9, 0, 0, 0, 0}, 1}}) {
        // A block whose length is not 4 is not taken, yet the marker after it must still come
        // next, so the reader passes over the block.
        SCOPED_TRACE(c.name);
        Kro_MatrixOperator* into = NewOperator(1);
        EXPECT_TRUE(LoadOwnRecords(into, c.records));
        EXPECT_EQ(into->GetOperationType(), c.operation);
    }
    // A block that claims more than the file holds is skipped to the end, and nothing is taken.
    Kro_MatrixOperator* into = NewOperator(1);
    // The length 0x7FFFFFFF runs past the end of the buffer. The load still reports success and
    // the operation stays 1; the marker is not required because the skip reaches the end.
    EXPECT_TRUE(LoadOwnRecords(into, {'M', 'A', 'O', 'T', 0xFF, 0xFF, 0xFF, 0x7F, 9, 0, 0, 0}, false));
    EXPECT_EQ(into->GetOperationType(), 1);
}

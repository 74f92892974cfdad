// The motion channel through the engine: its type record and links, the matrix it composes from
// its position, rotation and size vectors, parent and look-at matrices and a begin matrix, its
// once-per-frame computation over frames, and its record in group files.
#include <cmath>
#include <numbers>

#include "morvane/channel_list.h"
#include "outside/matrix_channel.h"
#include "scene/motion_channel.h"
#include "scene_engine.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

D3DXVECTOR3 Apply(const D3DXMATRIX& m, D3DXVECTOR3 point) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &point, &m);
    return out;
}

D3DXMATRIX Translation(float x, float y, float z) {
    return D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

class Motion : public SceneEngine {
protected:
    void SetUp() override {
        SceneEngine::SetUp();
        motion = MakeAs<Kro_DX8_MotionChannel>(KRO_DX8_MOTION_GUID, true);
        ASSERT_NE(motion, nullptr);
    }
    // Sets position, rotation and size, starts a new frame and returns the frame's matrix.
    D3DXMATRIX Compose(D3DXVECTOR3 position, D3DXVECTOR3 rotation, D3DXVECTOR3 size = {1, 1, 1}) {
        motion->GetPosition()->SetVector(position);
        motion->GetRotation()->SetVector(rotation);
        motion->GetScale()->SetVector(size);
        NextFrame();
        return motion->GetMatrix();
    }
    Kro_MatrixChannel* MatrixChild(const D3DXMATRIX& m) {
        auto* child = MakeAs<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
        child->SetMatrix(m);
        return child;
    }

    Kro_DX8_MotionChannel* motion = nullptr;
};

}  // namespace

TEST_F(Motion, IsAMatrixChannelWithThreeNeutralVectorChildren) {
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_DX8_MOTION_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type.name, "DX8 Motion");
    EXPECT_EQ(item->type.baseType, KRO_MATRIX_CHANNEL_GUID);
    EXPECT_STREQ(motion->GetChannelName(), "DX8 Motion");

    ASSERT_NE(motion->GetPosition(), nullptr);
    ASSERT_NE(motion->GetRotation(), nullptr);
    ASSERT_NE(motion->GetScale(), nullptr);
    EXPECT_EQ(motion->GetLookAt(), nullptr);
    EXPECT_EQ(motion->GetParent(), nullptr);
    EXPECT_STREQ(motion->GetPosition()->GetChannelName(), "Position Vector");
    EXPECT_TRUE(VectorNear(motion->GetScale()->GetVector(), {1, 1, 1}));
    EXPECT_TRUE(VectorNear(motion->GetPosition()->GetVector(), {0, 0, 0}));
    EXPECT_TRUE(VectorNear(motion->GetRotation()->GetVector(), {0, 0, 0}));
    NextFrame();
    EXPECT_TRUE(MatrixNear(motion->GetMatrix(), Translation(0, 0, 0)));

    // Linked wherever a matrix is expected: a plain matrix channel takes it on its link.
    auto* reader = MakeAs<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
    EXPECT_EQ(reader->SetChild(motion, 0, 0), 0);
    // A vector link refuses a matrix channel.
    EXPECT_EQ(motion->SetChild(Make(KRO_MATRIX_CHANNEL_GUID), -1, Kro_DX8_MotionChannel::kPosition), -1);
}

TEST_F(Motion, ComposesSizeRotationAndPosition) {
    struct Case {
        const char* name;
        D3DXVECTOR3 position, rotation, size, point, expected;
    };
    const Case cases[] = {
        {"position only", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 2, 3}},
        {"x angle turns about y", {0, 0, 0}, {kHalfPi, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, 1}},
        {"y angle turns about x", {0, 0, 0}, {0, kHalfPi, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, -1}},
        {"z angle turns about z", {0, 0, 0}, {0, 0, kHalfPi}, {1, 1, 1}, {1, 0, 0}, {0, -1, 0}},
        {"size before position", {1, 0, 0}, {0, 0, 0}, {2, 2, 2}, {1, 0, 0}, {3, 0, 0}},
        // The z turn first: (1,0,0) -> (0,-1,0); the x turn: -> (0,0,1); the y turn: -> (-1,0,0); then
        // moved. Turning about y first would give (1,0,0).
        {"z, then x, then y", {0, 0, 5}, {kHalfPi, kHalfPi, kHalfPi}, {1, 1, 1}, {1, 0, 0}, {-1, 0, 5}},
        {"z, then x, then y (y axis)", {0, 0, 0}, {kHalfPi, kHalfPi, kHalfPi}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX m = Compose(c.position, c.rotation, c.size);
        EXPECT_TRUE(VectorNear(Apply(m, c.point), c.expected));
        EXPECT_EQ(m._14, 0.0f);
        EXPECT_EQ(m._44, 1.0f);
    }
    // Only a position: exactly a translation.
    EXPECT_TRUE(MatrixNear(Compose({1, 2, 3}, {0, 0, 0}), Translation(1, 2, 3), 0.0f));
}

TEST_F(Motion, ParentCarriesAndBeginMatrixActsFirst) {
    ASSERT_EQ(motion->SetChild(MatrixChild(Translation(0, 10, 0)), -1, Kro_DX8_MotionChannel::kParent),
              Kro_DX8_MotionChannel::kParent);
    EXPECT_TRUE(VectorNear(Apply(Compose({1, 0, 0}, {0, 0, 0}, {2, 2, 2}), {1, 0, 0}), {3, 10, 0}));

    motion->RemoveChild(Kro_DX8_MotionChannel::kParent);
    D3DXMATRIX doubling(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    motion->SetBeginMatrix(doubling);
    // (1,0,0) doubled, then turned by z (to (0,-2,0)), then moved.
    EXPECT_TRUE(VectorNear(Apply(Compose({0, 0, 7}, {0, 0, kHalfPi}), {1, 0, 0}), {0, -2, 7}));
    motion->SetBeginMatrix(Translation(1, 0, 0));  // replaces the first one
    EXPECT_TRUE(VectorNear(Apply(Compose({0, 0, 0}, {0, 0, kHalfPi}), {0, 0, 0}), {0, -1, 0}));
}

TEST_F(Motion, LooksAtTheTranslationOfItsLookAtMatrix) {
    Kro_MatrixChannel* target = MatrixChild(Translation(0, 0, 10));
    ASSERT_EQ(motion->SetChild(target, -1, Kro_DX8_MotionChannel::kLookAt), Kro_DX8_MotionChannel::kLookAt);
    // The rotation vector is not used.
    EXPECT_TRUE(MatrixNear(Compose({0, 0, 0}, {1, 2, 3}), Translation(0, 0, 0)));

    target->SetMatrix(Translation(10, 0, 0));
    D3DXMATRIX m = Compose({0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(VectorNear({m._31, m._32, m._33}, {1, 0, 0}));  // looking along +x
    EXPECT_TRUE(VectorNear({m._11, m._12, m._13}, {0, 0, -1}));
    EXPECT_TRUE(VectorNear({m._21, m._22, m._23}, {0, 1, 0}));

    // Size scales the axes; the eye is the position, moved by the parent.
    ASSERT_EQ(motion->SetChild(MatrixChild(Translation(0, 0, -10)), -1, Kro_DX8_MotionChannel::kParent),
              Kro_DX8_MotionChannel::kParent);
    target->SetMatrix(Translation(2, 0, 0));
    m = Compose({2, 0, 0}, {0, 0, 0}, {3, 3, 3});  // eye (2, 0, -10): looking along +z
    EXPECT_TRUE(MatrixNear(m, D3DXMATRIX(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 2, 0, -10, 1)));

    // An eye on the target, or a view straight up, has no look-at: the axes are the size's.
    for (D3DXVECTOR3 at : {D3DXVECTOR3(2, 0, -10), D3DXVECTOR3(2, 5, -10)}) {
        target->SetMatrix(Translation(at.x, at.y, at.z));
        m = Compose({2, 0, 0}, {0, 0, 0}, {3, 3, 3});
        EXPECT_TRUE(MatrixNear(m, D3DXMATRIX(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 2, 0, -10, 1)));
    }
}

TEST_F(Motion, ComputesOncePerFrameAndFollowsItsVectorsOverFrames) {
    Kro_VectorChannel* position = motion->GetPosition();
    for (int frame = 1; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        position->SetVector(D3DXVECTOR3(float(frame), 0, 0));
        NextFrame();
        EXPECT_TRUE(MatrixNear(motion->GetMatrix(), Translation(float(frame), 0, 0)));
        position->SetVector(D3DXVECTOR3(100, 100, 100));  // too late for this frame
        EXPECT_TRUE(MatrixNear(motion->GetMatrix(), Translation(float(frame), 0, 0)));
    }
    // A set matrix is this frame's, replaced by the next computation.
    motion->SetMatrix(Translation(0, 0, 9));
    EXPECT_TRUE(MatrixNear(motion->GetMatrix(), Translation(0, 0, 9)));
    position->SetVector(D3DXVECTOR3(4, 0, 0));
    NextFrame();
    motion->CallChannel();  // calling computes as reading does
    position->SetVector(D3DXVECTOR3(5, 0, 0));
    EXPECT_TRUE(MatrixNear(motion->GetMatrix(), Translation(4, 0, 0)));
}

TEST_F(Motion, EmptyLinksGiveNeutralValues) {
    auto* bare = MakeAs<Kro_DX8_MotionChannel>(KRO_DX8_MOTION_GUID, false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetPosition(), nullptr);
    NextFrame();
    EXPECT_TRUE(MatrixNear(bare->GetMatrix(), Translation(0, 0, 0), 0.0f));
    ASSERT_EQ(bare->SetChild(motion->GetScale(), -1, Kro_DX8_MotionChannel::kSize), Kro_DX8_MotionChannel::kSize);
    motion->GetScale()->SetVector(D3DXVECTOR3(2, 3, 4));
    NextFrame();
    EXPECT_TRUE(MatrixNear(bare->GetMatrix(), D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), 0.0f));
}

TEST_F(Motion, RoundTripsThroughAGroupFileAsItsMatrixRecord) {
    motion->GetPosition()->SetVector(D3DXVECTOR3(1, 2, 3));
    motion->GetRotation()->SetVector(D3DXVECTOR3(0, 0, kHalfPi));
    NextFrame();
    D3DXMATRIX before = motion->GetMatrix();

    // The record is the matrix channel's: the base record, then the stored matrix.
    ByteBuilder expected;
    expected.Raw(SavedBase(motion)).Tag("MTXV").Block(&before, sizeof before);
    EXPECT_EQ(Saved(motion), expected.Bytes());

    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    Kro_DX8_MotionChannel* copy = nullptr;
    for (int i = 0; i < loaded->GetChannelCount(); ++i)
        if (loaded->GetChannel(i) && loaded->GetChannel(i)->GetChannelType().type == KRO_DX8_MOTION_GUID)
            copy = static_cast<Kro_DX8_MotionChannel*>(loaded->GetChannel(i));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetPosition(), nullptr);
    ASSERT_NE(copy->GetRotation(), nullptr);
    NextFrame();
    EXPECT_TRUE(MatrixNear(copy->GetMatrix(), before));
}

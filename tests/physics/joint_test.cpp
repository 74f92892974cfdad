// The ODE Joint through the engine: a joint holding two bodies together, rebuilding when a body is
// rebuilt, its motors, and its file record.
#include <cmath>

#include "byte_builder.h"
#include "physics/ode_joint.h"
#include "physics_fixture.h"

using namespace physics_test;

// Fixture for the joint tests; its helpers build a joint between two bodies and measure how far a
// body lies from a point.
class OdeJoint : public PhysicsEngine {
protected:
    // Makes a joint channel that the start channel pulls every frame, with body a on link 0 and
    // body b on link 1. A negative SetChild result fails the test, but the joint is still
    // returned.
    Kro_ODE_Hinge* Joint(Kro_ODE_BodyCollision* a, Kro_ODE_BodyCollision* b) {
        auto* joint = static_cast<Kro_ODE_Hinge*>(Make(KRO_ODE_JOINT_GUID, true));
        EXPECT_GE(joint->SetChild(a, -1, 0), 0);
        EXPECT_GE(joint->SetChild(b, -1, 1), 0);
        return joint;
    }
    // Takes the translation row of the body's matrix. For example, a body at (2, 5, 0) measured
    // against (0, 5, 0) gives 2.
    static float Distance(Kro_ODE_BodyCollision* body, const D3DXVECTOR3& point) {
        D3DXVECTOR3 d = Position(body->GetMatrix()) - point;
        return D3DXVec3Length(&d);
    }
};

// The anchor is pinned and the hanging body starts 2 units along x, joined at the anchor's centre.
// The free body drops alongside as a reference. The ball joint type is the one the tests see when
// no type is set.
TEST_F(OdeJoint, BallJointHoldsAHangingBodyAtItsDistance) {
    Kro_ODE_BodyCollision* anchor = Body(Placement(0, 5, 0));
    anchor->SetIfDisableForces(true);  // pinned to its start each frame
    Kro_ODE_BodyCollision* hanging = Body(Placement(2, 5, 0));
    Kro_ODE_BodyCollision* free = Body(Placement(20, 5, 0));
    Kro_ODE_Hinge* joint = Joint(anchor, hanging);
    joint->SetPositionVector(D3DXVECTOR3(0, 5, 0));
    Frames(40);
    ASSERT_NE(joint->GetHingeJointID(), nullptr);
    EXPECT_EQ(dJointGetType(joint->GetHingeJointID()), dJointTypeBall);
    EXPECT_NEAR(Distance(hanging, D3DXVECTOR3(0, 5, 0)), 2.0f, 0.15f);  // the anchor is re-placed each frame
    EXPECT_LT(hanging->GetMatrix()._42, 4.5f);  // it swung down
    // Forty frames of 1/25 s are 1.6 s of fall, about 0.5 · 9.81 · 1.6² ≈ 12.6 units from y = 5.
    // The swinging body must stay far above that.
    EXPECT_LT(free->GetMatrix()._42, -5.0f);    // the same time in free fall
}

// A world at a fixed frequency takes many steps in a long frame, and a pinned body is put back
// only once a frame: in the steps between it neither falls nor is dragged down by what hangs on it.
TEST_F(OdeJoint, PinnedBodyHoldsInEveryStepOfAFrame) {
    // At 100 Hz each world call takes several steps, 40 steps over ten calls per the comment
    // below.
    World()->SetFrameFrequency(100);
    Kro_ODE_BodyCollision* anchor = Body(Placement(0, 5, 0));
    anchor->SetIfDisableForces(true);
    Kro_ODE_BodyCollision* hanging = Body(Placement(2, 5, 0));
    Joint(anchor, hanging)->SetPositionVector(D3DXVECTOR3(0, 5, 0));
    Frames(2);
    // CallChannel on the world alone skips the start channel's pull, so nothing re-places the
    // anchor between these steps.
    for (int frame = 0; frame < 10; ++frame) World()->CallChannel();  // 0.4 s in 40 steps, no frame
    const dReal* at = dBodyGetPosition(anchor->GetBodyID());
    // Exact equality: the pinned anchor may not drift even by rounding.
    EXPECT_EQ(at[0], 0.0);
    EXPECT_EQ(at[1], 5.0);
    const dReal* end = dBodyGetPosition(hanging->GetBodyID());
    // Distance in the x-y plane from the anchor at (0, 5), which must stay the joint's length of
    // 2.
    EXPECT_NEAR(std::hypot(end[0], end[1] - 5.0), 2.0, 0.05);
    EXPECT_LT(end[1], 4.0);  // it swung down
    // Let go, it falls with the other.
    anchor->SetIfDisableForces(false);
    Frames(1);
    for (int frame = 0; frame < 10; ++frame) World()->CallChannel();
    EXPECT_LT(dBodyGetPosition(anchor->GetBodyID())[1], 4.5);
}

TEST_F(OdeJoint, HingeAxisAndAnchorFollowTheFrameAndTheJointRebuildsWithItsBodies) {
    Kro_ODE_BodyCollision* a = Body(Placement(0, 0, 0));
    Kro_ODE_BodyCollision* b = Body(Placement(1, 0, 0));
    auto* enable = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    enable->SetFloat(1.0f);
    // The float on body b's link 1 switches the body on and off.
    ASSERT_GE(b->SetChild(enable, -1, 1), 0);
    Kro_ODE_Hinge* joint = Joint(a, b);
    joint->SetHingeType(KRO_JOINT_HINGE);
    joint->SetHingeUseAngle(true);
    joint->SetRotation1Vector(D3DXVECTOR3(0, 0, 1.5707963f));  // turns the y axis about z
    Frames(1);
    dJointID built = joint->GetHingeJointID();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(dJointGetType(built), dJointTypeHinge);
    dVector3 axis;
    dJointGetHingeAxis(built, axis);
    // A quarter turn about z carries the y axis onto x, so only |axis x| is checked and either
    // sign passes.
    EXPECT_NEAR(std::fabs(axis[0]), 1.0, 1e-5);
    // With use-angle on and no stops set, the stops are ±3.141592.
    EXPECT_NEAR(dJointGetHingeParam(built, dParamLoStop), -3.141592f, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(built, dParamHiStop), 3.141592f, 1e-6);

    enable->SetFloat(0.0f);  // body b goes: the joint goes with the next frame
    Frames(1);
    EXPECT_EQ(joint->GetHingeJointID(), nullptr);
    enable->SetFloat(1.0f);
    // Two frames are needed before the body and then the joint are built again; dAreConnected
    // confirms the new joint attaches the same pair.
    Frames(2);
    EXPECT_NE(joint->GetHingeJointID(), nullptr);
    EXPECT_TRUE(dAreConnected(a->GetBodyID(), b->GetBodyID()));
}

TEST_F(OdeJoint, Hinge2SteersTowardTheLinkedAngle) {
    Kro_ODE_BodyCollision* chassis = Body(Placement(0, 0, 0));
    chassis->SetIfDisableForces(true);
    Kro_ODE_BodyCollision* wheel = Body(Placement(0, 0, 1));
    Kro_ODE_Hinge* joint = Joint(chassis, wheel);
    joint->SetHingeType(KRO_JOINT_HINGE2);
    joint->SetHingeUseMotor(true);
    joint->SetPositionVector(D3DXVECTOR3(0, 0, 1));
    auto* target = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    target->SetFloat(0.5f);
    // Link 4 carries the steering target and link 2 the wheel's spin velocity.
    ASSERT_GE(joint->SetChild(target, -1, 4), 0);
    auto* velocity = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    velocity->SetFloat(2.0f);
    ASSERT_GE(joint->SetChild(velocity, -1, 2), 0);
    Frames(1);
    dJointID hinge2 = joint->GetHingeJointID();
    ASSERT_NE(hinge2, nullptr);
    EXPECT_EQ(dJointGetHinge2Param(hinge2, dParamVel2), 2.0);
    // The steering velocity is the angle error times 10. At angle 0 the target of 0.5 gives 5.
    EXPECT_NEAR(dJointGetHinge2Param(hinge2, dParamVel), (0.5 - dJointGetHinge2Angle1(hinge2)) * 10.0, 1e-3);
    // The test expects the maximum motor forces 50 (steer) and 80 (spin).
    EXPECT_EQ(dJointGetHinge2Param(hinge2, dParamFMax), 50.0);
    EXPECT_EQ(dJointGetHinge2Param(hinge2, dParamFMax2), 80.0);
    Frames(60);
    EXPECT_NEAR(dJointGetHinge2Angle1(joint->GetHingeJointID()), 0.5, 0.1);
}

TEST_F(OdeJoint, RecordRoundTripsAndOlderTagsAreSkipped) {
    auto* joint = static_cast<Kro_ODE_Hinge*>(Make(KRO_ODE_JOINT_GUID));
    joint->SetHingeType(KRO_JOINT_SLIDER);
    joint->SetHingeHiAngle(1.5f);
    joint->SetHingeLowAngle(-0.5f);
    joint->SetHingeUseAngle(true);
    joint->SetHingeUseMotor(true);
    joint->SetPositionVector(D3DXVECTOR3(1, 2, 3));
    joint->SetRotation1Vector(D3DXVECTOR3(0.1f, 0.2f, 0.3f));
    joint->SetRotation2Vector(D3DXVECTOR3(0.4f, 0.5f, 0.6f));
    joint->SetHinge2ERP(0.5f);
    joint->SetHinge2CFM(0.01f);
    joint->SetBounceStop(0.3f);
    // The fudge factor is left out of the record, so the loaded copy holds 1.0 instead.
    joint->SetHingeFudgeFactor(0.5f);  // not saved
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_ODE_Hinge*>(loaded->GetChannel(joint->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHingeType(), KRO_JOINT_SLIDER);
    EXPECT_EQ(copy->GetHingeHiAngle(), 1.5f);
    EXPECT_EQ(copy->GetHingeLowAngle(), -0.5f);
    EXPECT_TRUE(copy->GetHingeUseAngle());
    EXPECT_TRUE(copy->GetHingeUseMotor());
    EXPECT_EQ(copy->GetPositionVector(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(copy->GetRotation1Vector(), D3DXVECTOR3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(copy->GetRotation2Vector(), D3DXVECTOR3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(copy->GetHinge2ERP(), 0.5f);
    EXPECT_EQ(copy->GetHinge2CFM(), 0.01f);
    EXPECT_EQ(copy->GetBounceStop(), 0.3f);
    EXPECT_EQ(copy->GetHingeFudgeFactor(), 1.0f);

    // A fresh joint's base record is followed by hand-made tagged records, and the whole must be
    // read to its end.
    auto* fresh = static_cast<Kro_ODE_Hinge*>(Make(KRO_ODE_JOINT_GUID));
    std::vector<uint8_t> big(5000, 7);
    ByteBuilder records;
    // Type 3 reads back as Hinge2 and a one-byte block of 1 turns the motor on. The 5000-byte and
    // 64-byte blocks under older tags must be stepped over whole.
    records.Tag("HSHT").Int32(3).Tag("HSUM").Block("\1", 1)
        .Tag("HSHM").Block(big.data(), big.size())  // older tags: dropped, their blocks skipped
        .Tag("HSH2").Block(big.data(), 64)
        .Tag("HSHP").Block("\0\0\0\0", 4);           // short: the position stays
    ASSERT_TRUE(LoadRecord(fresh, Saved(fresh, true), records.Bytes()));
    EXPECT_EQ(fresh->GetHingeType(), KRO_JOINT_HINGE2);
    EXPECT_TRUE(fresh->GetHingeUseMotor());
    // The 4-byte position block is too short for a vector, so the position stays zero and the low
    // stop keeps its default.
    EXPECT_EQ(fresh->GetPositionVector(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(fresh->GetHingeLowAngle(), -3.141592f);
}

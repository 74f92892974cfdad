// Building the ODE joint between the two linked bodies, placing it, and driving its motors.
#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "physics/ode_body.h"
#include "physics/ode_joint.h"
#include "physics/ode_values.h"
#include "physics/ode_world.h"

namespace {
// The hinge-2 steering gain: the first axis turns toward the target angle at 10 x the difference.
constexpr double kSteeringGain = 10.0;
// These are the motor force limits written when the joint is built with the motor on. Linked
// values 3 and 6 overwrite them later in CallChannel.
constexpr double kSliderMotorForce = 100.0;
constexpr double kHinge2MotorForce = 50.0;
constexpr double kHinge2WheelMotorForce = 80.0;

// This compares the squared cross product with 1e-8 times the product of the squared lengths, i.e.
// the squared sine of the angle against 1e-8, about 1e-4 radians. For (1,0,0) and (1,0.00005,0)
// the cross is 2.5e-9 squared, under the bound, so they count as parallel. A zero vector counts as
// parallel to anything.
bool Parallel(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &a, &b);
    return D3DXVec3LengthSq(&cross) <= 1e-8f * D3DXVec3LengthSq(&a) * D3DXVec3LengthSq(&b);
}
}  // namespace

Kro_ODE_BodyCollision* Kro_ODE_Hinge::LinkedBody(int link) {
    return GetChildOfType<Kro_ODE_BodyCollision>(link, KRO_ODE_BODY_GUID);
}

dBodyID Kro_ODE_Hinge::LinkedBodyID(int link) {
    Kro_ODE_BodyCollision* body = LinkedBody(link);
    return body ? body->GetBodyID() : nullptr;
}

bool Kro_ODE_Hinge::LinkedValue(int link, float& value) {
    auto* channel = GetChildOfType<Kro_FloatChannel>(link, KRO_FLOAT_CHANNEL_GUID);
    if (!channel) return false;
    value = channel->GetFloat();
    return true;
}

bool Kro_ODE_Hinge::UsableAnchor(const D3DXMATRIX& frame) {
    // The frame's fourth row (_41, _42, _43) is the translation, so it is the anchor point.
    if (physics::UsableAnchor(joint, frame._41, frame._42, frame._43)) return true;
    if (engine) engine->showErrorMessage("ODE Joint: no usable anchor in", GetChannelName());
    return false;
}

bool Kro_ODE_Hinge::UsableAxis(const D3DXVECTOR3& axis) {
    if (physics::UsableAxis(axis.x, axis.y, axis.z)) return true;
    if (engine) engine->showErrorMessage("ODE Joint: no usable axis in", GetChannelName());
    return false;
}

// D3DX multiplies row vectors, so Z is applied first, then X, then Y. The rotation vector's z
// turns about Z, its y about X and its x about Y, each negated. The position follows, then the
// parent matrix.
D3DXMATRIX Kro_ODE_Hinge::FrameMatrix(const D3DXVECTOR3& rotation, bool withTranslation, bool withoutParent) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, -rotation.z);
    D3DXMatrixRotationX(&x, -rotation.y);
    D3DXMatrixRotationY(&y, -rotation.x);
    D3DXMATRIX frame = z * x * y;
    if (withTranslation) {
        D3DXMATRIX t;
        D3DXMatrixTranslation(&t, position.x, position.y, position.z);
        frame = frame * t;
    }
    if (!withoutParent)
        if (auto* parent = GetChildOfType<Kro_MatrixChannel>(5, KRO_MATRIX_CHANNEL_GUID))
            frame = frame * parent->GetMatrix();
    return frame;
}

D3DXMATRIX Kro_ODE_Hinge::GetHingeMatrix(bool withoutParent) { return FrameMatrix(rotation1, true, withoutParent); }
// The second frame has no translation because only an axis is taken from it.
D3DXMATRIX Kro_ODE_Hinge::GetHinge2Matrix(bool withoutParent) { return FrameMatrix(rotation2, false, withoutParent); }

void Kro_ODE_Hinge::Release() {
    if (joint && world) world->JointDestroy(joint);
    joint = nullptr;
    // Clearing the last applied values makes the next CallChannel push every linked value to the
    // new joint, even unchanged ones.
    lastVelocity = lastMotorForce = lastSteeringForce = lastRotation = kNotApplied;
}

void Kro_ODE_Hinge::CheckHingeUpdate() {
    Kro_ODE_BodyCollision* body1 = LinkedBody(0);
    Kro_ODE_BodyCollision* body2 = LinkedBody(1);
    if (!body1 || !body2) return;
    // Only a missing ODE body or a changed stamp clears the flag. A missing link leaves it as it
    // is.
    if (!body1->GetBodyID() || !body2->GetBodyID() || body1->GetTimeStamp() != body1Stamp ||
        body2->GetTimeStamp() != body2Stamp)
        initialized = false;
}

void Kro_ODE_Hinge::InitializeHinge() {
    Kro_ODE_BodyCollision* body1 = LinkedBody(0);
    Kro_ODE_BodyCollision* body2 = LinkedBody(1);
    if (!body1 || !body2 || !world) return;
    // The old joint is destroyed before the ids are checked, so a body without an ODE body leaves
    // no joint at all. The flag stays false then, and every later call tries again.
    Release();
    dBodyID id1 = body1->GetBodyID(), id2 = body2->GetBodyID();
    if (!id1 || !id2) return;
    // The stamps are recorded before the refusals below, so a refused joint is retried only after
    // a body changes.
    body1Stamp = body1->GetTimeStamp();
    body2Stamp = body2->GetTimeStamp();
    // ODE cannot join a body to itself: the joint counts as built, with none, until a body changes.
    if (id1 == id2) {
        if (engine) engine->showErrorMessage("ODE Joint: both bodies are the same ODE Body in", GetChannelName());
        initialized = true;
        return;
    }
    // Nor join bodies farther apart than a joint reaches: ODE's solver cannot work with the lever
    // between them (physics/ode_values.h). The same rule: built, with none, until a body changes.
    const dReal* p1 = dBodyGetPosition(id1);
    const dReal* p2 = dBodyGetPosition(id2);
    if (!physics::Within(p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2], physics::kMaxJointReach)) {
        if (engine) engine->showErrorMessage("ODE Joint: the bodies are too far apart to be joined in", GetChannelName());
        initialized = true;
        return;
    }
    dWorldID w = world->GetWorldID();
    // An unknown type builds no joint yet still counts as built.
    switch (jointType) {
        case KRO_JOINT_BALL:
            joint = world->JointCreateBall(w, nullptr);
            world->JointAttach(joint, id1, id2);
            SetBallAndAnchorMatrix();
            break;
        case KRO_JOINT_HINGE:
            joint = world->JointCreateHinge(w, nullptr);
            world->JointAttach(joint, id1, id2);
            // Stops are set only when enabled. ODE keeps its own defaults otherwise.
            if (useAngle) {
                world->JointSetHingeParam(joint, dParamLoStop, lowAngle);
                world->JointSetHingeParam(joint, dParamHiStop, highAngle);
            }
            world->JointSetHingeParam(joint, dParamBounce, bounceStop);
            SetHingMatrix();
            break;
        case KRO_JOINT_SLIDER:
            joint = world->JointCreateSlider(w, nullptr);
            world->JointAttach(joint, id1, id2);
            if (useAngle) {
                world->JointSetSliderParam(joint, dParamLoStop, lowAngle);
                world->JointSetSliderParam(joint, dParamHiStop, highAngle);
            }
            // The slider's and the hinge-2's motor forces are set only with the motor on. The
            // plain hinge gets no motor or fudge factor here.
            if (useMotor) world->JointSetSliderParam(joint, dParamFMax, kSliderMotorForce);
            world->JointSetSliderParam(joint, dParamFudgeFactor, fudgeFactor);
            world->JointSetSliderParam(joint, dParamBounce, bounceStop);
            SetSliderMatrix();
            break;
        case KRO_JOINT_HINGE2:
            joint = world->JointCreateHinge2(w, nullptr);
            world->JointAttach(joint, id1, id2);
            if (useAngle) {
                world->JointSetHinge2Param(joint, dParamLoStop, lowAngle);
                world->JointSetHinge2Param(joint, dParamHiStop, highAngle);
            }
            if (useMotor) {
                world->JointSetHinge2Param(joint, dParamFMax, kHinge2MotorForce);
                world->JointSetHinge2Param(joint, dParamFMax2, kHinge2WheelMotorForce);
            }
            world->JointSetHinge2Param(joint, dParamSuspensionERP, hinge2ERP);
            world->JointSetHinge2Param(joint, dParamSuspensionCFM, hinge2CFM);
            world->JointSetHinge2Param(joint, dParamFudgeFactor, fudgeFactor);
            world->JointSetHinge2Param(joint, dParamBounce, bounceStop);
            SetHinge2Matrix();
            break;
        default:
            break;
    }
    initialized = true;
}

// A frame that gives no anchor or axis ODE can take (a zero-scaled parent, a value that is not
// finite, an anchor beyond the length bound from a body) leaves that anchor or axis as it was,
// with a report.
void Kro_ODE_Hinge::SetBallAndAnchorMatrix() {
    if (!world) return;
    D3DXMATRIX m = GetHingeMatrix(false);
    if (UsableAnchor(m)) world->JointSetBallAnchor(joint, m._41, m._42, m._43);
}

void Kro_ODE_Hinge::SetHingMatrix() {
    if (!world) return;
    D3DXMATRIX m = GetHingeMatrix(false);
    if (UsableAnchor(m)) world->JointSetHingeAnchor(joint, m._41, m._42, m._43);
    D3DXVECTOR3 axis(0.0f, 1.0f, 0.0f);
    // TransformNormal ignores the translation, so the hinge turns about the joint frame's local Y
    // axis.
    D3DXVec3TransformNormal(&axis, &axis, &m);
    if (UsableAxis(axis)) world->JointSetHingeAxis(joint, axis.x, axis.y, axis.z);
}

void Kro_ODE_Hinge::SetSliderMatrix() {
    if (!world) return;
    D3DXMATRIX m = GetHingeMatrix(false);
    // The slider takes only an axis, the frame's local X, and has no anchor.
    D3DXVECTOR3 axis(1.0f, 0.0f, 0.0f);
    D3DXVec3TransformNormal(&axis, &axis, &m);
    if (UsableAxis(axis)) world->JointSetSliderAxis(joint, axis.x, axis.y, axis.z);
}

void Kro_ODE_Hinge::SetHinge2Matrix() {
    if (!world) return;
    D3DXMATRIX m = GetHingeMatrix(false);
    if (UsableAnchor(m)) world->JointSetHinge2Anchor(joint, m._41, m._42, m._43);
    // Axis 1 is the joint frame's local Y. Axis 2 is the local X of the rotation-2 frame, both
    // carried by the parent matrix.
    D3DXVECTOR3 axis1(0.0f, 1.0f, 0.0f), axis2(1.0f, 0.0f, 0.0f);
    D3DXVec3TransformNormal(&axis1, &axis1, &m);
    D3DXMATRIX second = GetHinge2Matrix(false);
    D3DXVec3TransformNormal(&axis2, &axis2, &second);
    // If either axis is unusable, neither is set, so a good axis 1 is not written alone.
    if (!UsableAxis(axis1) || !UsableAxis(axis2)) return;
    // ODE aborts when a hinge-2's two axes are parallel, also for a moment between the two
    // calls: parallel axes are not set, and the order of the calls (or a passing third axis)
    // keeps every state between them valid.
    if (Parallel(axis1, axis2)) {
        if (engine) engine->showErrorMessage("ODE Joint: parallel hinge-2 axes ignored in", GetChannelName());
        return;
    }
    double current1[4] = {0, 0, 0, 0}, current2[4] = {0, 0, 0, 0};
    world->JointGetHinge2Axis1(joint, current1);
    world->JointGetHinge2Axis2(joint, current2);
    auto vector = [](const double* v) { return D3DXVECTOR3(float(v[0]), float(v[1]), float(v[2])); };
    // Setting axis 1 first would make it parallel to the current axis 2, so axis 2 must change
    // first. If the new axis 2 is itself parallel to the current axis 1, a passing axis
    // perpendicular to both is set first. Example: current axes Y and X, new axes X and Y. The
    // passing axis is X cross Y = Z, then axis 1 becomes X and axis 2 becomes Y.
    if (Parallel(axis1, vector(current2))) {
        if (Parallel(vector(current1), axis2)) {
            D3DXVECTOR3 passing;
            D3DXVec3Cross(&passing, &axis1, &axis2);
            world->JointSetHinge2Axis2(joint, passing.x, passing.y, passing.z);
        } else {
            world->JointSetHinge2Axis2(joint, axis2.x, axis2.y, axis2.z);
        }
    }
    world->JointSetHinge2Axis1(joint, axis1.x, axis1.y, axis1.z);
    world->JointSetHinge2Axis2(joint, axis2.x, axis2.y, axis2.z);
}

void Kro_ODE_Hinge::CallChannel() {
    CheckHingeUpdate();
    // A build that returns early leaves the flag false, and the motors are left alone until a
    // build succeeds.
    if (!initialized) {
        InitializeHinge();
        if (!initialized) return;
    }
    const bool slider = jointType == KRO_JOINT_SLIDER, hinge2 = jointType == KRO_JOINT_HINGE2;
    float v = 0.0f;
    // Each value is written only when it differs from the last one applied. Velocity goes to the
    // slider only with its motor on, but to the hinge-2's second axis always.
    if (LinkedValue(2, v) && v != lastVelocity) {
        lastVelocity = v;
        if (slider && useMotor) world->JointSetSliderParam(joint, dParamVel, v);
        if (hinge2) world->JointSetHinge2Param(joint, dParamVel2, v);
    }
    if (LinkedValue(3, v) && v != lastMotorForce) {
        lastMotorForce = v;
        if (useMotor && slider) world->JointSetSliderParam(joint, dParamFMax, v);
        if (useMotor && hinge2) world->JointSetHinge2Param(joint, dParamFMax2, v);
    }
    if (LinkedValue(6, v) && v != lastSteeringForce) {
        lastSteeringForce = v;
        if (hinge2 && useMotor) world->JointSetHinge2Param(joint, dParamFMax, v);
    }
    // Without link 4 the steering step is skipped entirely.
    if (!LinkedValue(4, v)) return;
    // As a velocity, the steering value is written only when it changes.
    if (v != lastRotation) {
        lastRotation = v;
        if (hinge2 && steeringAsVelocity) world->JointSetHinge2Param(joint, dParamVel, v);
    }
    if (steeringAsVelocity) return;
    // Otherwise the steering acts as a position servo: velocity is the angle error times the gain.
    // A target of 0.5 with the axis at 0.3 gives 2.0. It is written on every call because the
    // angle keeps moving.
    if (hinge2 && useMotor)
        world->JointSetHinge2Param(joint, dParamVel, (v - world->JointGetHinge2Angle1(joint)) * kSteeringGain);
}

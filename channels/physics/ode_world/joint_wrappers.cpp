// The ODE joint calls the ODE Body and ODE Joint channels make through the world. Every wrapper
// ignores a null joint, and every setter a value ODE would abort on or that is not finite: an
// axis it cannot normalise, an anchor or parameter that is not finite, an anchor beyond the
// length bound from a body it joins, a body joined to itself. Parameters are brought into the
// range ODE documents for them (physics/ode_values.h).
#include <cmath>

#include "morvane/engine_interface.h"
#include "physics/ode_values.h"
#include "physics/ode_world.h"

namespace {
// Reads a joint vector into the caller's three doubles.
void ReadVector(dJointID joint, void (*get)(dJointID, dVector3), double* result) {
    if (!joint || !result) return;
    dVector3 v;
    get(joint, v);
    result[0] = v[0];
    result[1] = v[1];
    result[2] = v[2];
}
}  // namespace

dJointID Kro_ODE_World::Made(dJointID joint, dWorldID inWorld, dJointGroupID group) {
    // A joint in a group goes when its group is emptied, and one of another world is not stepped
    // here: neither is kept.
    if (joint && inWorld == world && !group) madeJoints.push_back({joint, false});
    return joint;
}

void Kro_ODE_World::JointDestroy(dJointID joint) {
    if (!joint) return;
    for (MadeJoint& made : madeJoints)
        if (made.joint == joint) {
            made = madeJoints.back();
            madeJoints.pop_back();
            break;
        }
    dJointDestroy(joint);
}
void Kro_ODE_World::JointSetSliderParam(dJointID joint, int parameter, double value) {
    if (joint && std::isfinite(value)) dJointSetSliderParam(joint, parameter, physics::JointParameter(parameter, value));
}
void Kro_ODE_World::JointSetHinge2Param(dJointID joint, int parameter, double value) {
    if (joint && std::isfinite(value)) dJointSetHinge2Param(joint, parameter, physics::JointParameter(parameter, value));
}
void Kro_ODE_World::JointSetBallAnchor(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAnchor(joint, x, y, z)) dJointSetBallAnchor(joint, x, y, z);
}
void Kro_ODE_World::JointSetSliderAxis(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAxis(x, y, z)) dJointSetSliderAxis(joint, x, y, z);
}
void Kro_ODE_World::JointSetHingeAxis(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAxis(x, y, z)) dJointSetHingeAxis(joint, x, y, z);
}
void Kro_ODE_World::JointSetHinge2Anchor(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAnchor(joint, x, y, z)) dJointSetHinge2Anchor(joint, x, y, z);
}
void Kro_ODE_World::JointSetHinge2Axis1(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAxis(x, y, z)) dJointSetHinge2Axis1(joint, x, y, z);
}
void Kro_ODE_World::JointSetHinge2Axis2(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAxis(x, y, z)) dJointSetHinge2Axis2(joint, x, y, z);
}
void Kro_ODE_World::JointAttach(dJointID joint, dBodyID body1, dBodyID body2) {
    if (!joint) return;
    if (body1 && body1 == body2) {
        if (engine) engine->showErrorMessage("ODE World: a joint cannot join a body to itself");
        return;
    }
    dJointAttach(joint, body1, body2);
}
void Kro_ODE_World::JointSetHingeAnchor(dJointID joint, double x, double y, double z) {
    if (joint && physics::UsableAnchor(joint, x, y, z)) dJointSetHingeAnchor(joint, x, y, z);
}
dJointID Kro_ODE_World::JointCreateHinge2(dWorldID inWorld, dJointGroupID group) {
    return Made(dJointCreateHinge2(inWorld, group), inWorld, group);
}
dJointID Kro_ODE_World::JointCreateSlider(dWorldID inWorld, dJointGroupID group) {
    return Made(dJointCreateSlider(inWorld, group), inWorld, group);
}
dJointID Kro_ODE_World::JointCreateHinge(dWorldID inWorld, dJointGroupID group) {
    return Made(dJointCreateHinge(inWorld, group), inWorld, group);
}
dJointID Kro_ODE_World::JointCreateBall(dWorldID, dJointGroupID) { return Made(dJointCreateBall(world, nullptr), world, nullptr); }
void Kro_ODE_World::JointSetHingeParam(dJointID joint, int parameter, double value) {
    if (joint && std::isfinite(value)) dJointSetHingeParam(joint, parameter, physics::JointParameter(parameter, value));
}
void Kro_ODE_World::JointGetHingeAxis(dJointID joint, double* result) { ReadVector(joint, dJointGetHingeAxis, result); }
void Kro_ODE_World::JointGetHingeAnchor(dJointID joint, double* result) { ReadVector(joint, dJointGetHingeAnchor, result); }
void Kro_ODE_World::JointGetBallAnchor(dJointID joint, double* result) { ReadVector(joint, dJointGetBallAnchor, result); }
void Kro_ODE_World::JointGetSliderAxis(dJointID joint, double* result) { ReadVector(joint, dJointGetSliderAxis, result); }
void Kro_ODE_World::JointGetHinge2Axis2(dJointID joint, double* result) { ReadVector(joint, dJointGetHinge2Axis2, result); }
void Kro_ODE_World::JointGetHinge2Axis1(dJointID joint, double* result) { ReadVector(joint, dJointGetHinge2Axis1, result); }
void Kro_ODE_World::JointGetHinge2Anchor(dJointID joint, double* result) { ReadVector(joint, dJointGetHinge2Anchor, result); }
double Kro_ODE_World::JointGetHinge2Angle1(dJointID joint) { return joint ? dJointGetHinge2Angle1(joint) : 0.0; }
double Kro_ODE_World::JointGetHinge2Angle1Rate(dJointID joint) {
    return joint ? dJointGetHinge2Angle1Rate(joint) : 0.0;
}
double Kro_ODE_World::JointGetHinge2Angle2Rate(dJointID joint) {
    return joint ? dJointGetHinge2Angle2Rate(joint) : 0.0;
}

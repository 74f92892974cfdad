#pragma once
// Kro_ODE_World ("ODE World", type 589743B6-5C3C-000C-7557-31F3EA2E45EC): the one physics world
// of a running application, a unique channel. It owns an ODE world, a hash collision space and
// the joint group of the contact joints, and on engine event 0 (once per frame, before the start
// channel runs) collides the space and steps the world: once with the frame's elapsed time, or,
// with a frame frequency set, at that fixed rate.
//
// Other channels fetch it with EngineInterface::GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr)
// and call it by slot through this header (link physics_interface; never the library itself).
//
// Virtual operations: the twelve of Vek_Channel, then from slot 12 on GetNewBody ...
// GetFrameCalculateCount, in the order below. Keep the order; append only.
//
// Contacts: only geometries whose data pointer names an ODE_GeometryItem collide; each pair gives
// at most 6 contacts, with the items' bounce (the mean when both bounce), the smaller mu and the
// larger slip, and the world's soft ERP and CFM when neither item bounces.
// Mesh collision: CreateCollisionObject makes a geometry of the world's own geometry class that
// stands for the triangle meshes of one ODE Body; spheres and boxes meeting it are handed to that
// body's CollideSphere and CollideBox.
// Safety: values ODE cannot take (not finite, zero-length axes, a joint between a body and itself)
// are refused before they reach it, with a report where a caller gave them; ODE's own messages
// and errors go to the engine's output. A joint that closes a loop of joints through a body whose
// constraint rows are beyond what the world's constraint mixing holds, and one whose bodies have
// moved beyond a joint's reach, is left out of the step, with a report, until that has passed.
// A step that fails one of ODE's own checks all the same (its solver cannot solve every system it
// is given) is abandoned, with a report: every body with a shape in the space or a joint made
// through the world goes back to where it was before it.
// Steps: ODE's exact step (dWorldStep) solves each island (bodies joined through contacts and
// joints) at once, in time growing with the cube of its constraint rows and memory with their
// square. A step whose largest island holds more than kMaxExactStepRows rows is taken with ODE's
// iterative step (dWorldQuickStep, kQuickStepIterations iterations, bodies left sunk
// kIterativeSurfaceLayer into what they rest on) instead, with one report the first time.
#include <memory>
#include <vector>

#include <ode/ode.h>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"
#include "physics/physics_types.h"

class FrameTimeSource;
class Kro_ODE_BodyCollision;
namespace world_contacts {
struct Collide;
}
namespace world_islands {
class Islands;
}

class KRO_PHYSICS_API Kro_ODE_World : public Vek_Channel {
public:
    // The most contacts one pair of geometries gives in a step; a pair with a triangle mesh may
    // give more (a box in a corner of a mesh meets three faces, and a box collider keeps at most
    // four contacts on each).
    static constexpr int kMaxContacts = 6;
    static constexpr int kMaxMeshContacts = 12;
    // The highest frame frequency (steps per second).
    static constexpr int kMaxFrameFrequency = 200;
    // The most seconds of frame time the fixed-rate mode catches up on.
    static constexpr float kMaxCatchUp = 2.0f;
    // The most constraint rows an island may hold for a step to be taken exactly: ODE's exact
    // step takes about 4 ms for an island of 300 rows (a column of 25 boxes, three rows a contact),
    // 10 ms for 360 and half a second for 960.
    static constexpr int kMaxExactStepRows = 300;
    // The iterations of a step taken with ODE's iterative step, and how far bodies may sink into
    // each other in it before their contacts push them apart.
    static constexpr int kQuickStepIterations = 50;
    static constexpr double kIterativeSurfaceLayer = 0.01;

    Kro_ODE_World();
    ~Kro_ODE_World() override;

    // Runs one frame of simulation (every call steps again).
    void CallChannel() override;
    // Registers the world for event 0.
    void OneTimeInitialize() override;
    // Event 0 runs CallChannel; other events are ignored.
    void DoEvent(int event, unsigned long value) override;

    // Slot 12 on. The caller owns what the factories return.
    virtual dBodyID GetNewBody();
    virtual dSpaceID GetSpaceID();
    virtual dWorldID GetWorldID();
    virtual dJointGroupID GetContactGroupID();
    // A geometry transform, always in the space.
    virtual dGeomID CreateGeomTransform();
    virtual dGeomID CreateBox(float lx, float ly, float lz, bool inSpace);
    // A radius of 0 gives radius 1.
    virtual dGeomID CreateSphere(float radius, bool inSpace);
    // Always in the space.
    virtual dGeomID CreatePlane(float a, float b, float c, float d);
    // A geometry standing for the triangle meshes of `body`, placed in the space.
    virtual dGeomID CreateCollisionObject(Kro_ODE_BodyCollision* body);
    // ODE time per 1/25 s of frame time (default 0.05).
    virtual void SetTimeFrameStep(float step);
    virtual void SetGravityVector(D3DXVECTOR3 gravity);
    // Steps per second, clamped to 0..200; 0 steps once per frame with the frame's time.
    virtual void SetFrameFrequency(int frequency);
    virtual void SetSoftERP(float erp);
    virtual float GetSoftERP();
    virtual void SetSoftCFM(float cfm);
    virtual float GetSoftCFM();
    virtual void SetWorldERP(float erp);
    virtual void SetWorldCFM(float cfm);

    // ODE's joint calls. A null joint is ignored (angle and rate getters then return 0, the other
    // getters leave the result untouched).
    virtual void JointDestroy(dJointID joint);
    virtual void JointSetSliderParam(dJointID joint, int parameter, double value);
    virtual void JointSetHinge2Param(dJointID joint, int parameter, double value);
    virtual void JointSetBallAnchor(dJointID joint, double x, double y, double z);
    virtual void JointSetSliderAxis(dJointID joint, double x, double y, double z);
    virtual void JointSetHingeAxis(dJointID joint, double x, double y, double z);
    virtual void JointSetHinge2Anchor(dJointID joint, double x, double y, double z);
    virtual void JointSetHinge2Axis1(dJointID joint, double x, double y, double z);
    virtual void JointSetHinge2Axis2(dJointID joint, double x, double y, double z);
    virtual void JointAttach(dJointID joint, dBodyID body1, dBodyID body2);
    virtual void JointSetHingeAnchor(dJointID joint, double x, double y, double z);
    virtual dJointID JointCreateHinge2(dWorldID world, dJointGroupID group);
    virtual dJointID JointCreateSlider(dWorldID world, dJointGroupID group);
    virtual dJointID JointCreateHinge(dWorldID world, dJointGroupID group);
    // Ignores both arguments: the ball joint is made in this channel's world, in no group.
    virtual dJointID JointCreateBall(dWorldID world, dJointGroupID group);
    virtual void JointSetHingeParam(dJointID joint, int parameter, double value);
    virtual void JointGetHingeAxis(dJointID joint, double* result);
    virtual void JointGetHingeAnchor(dJointID joint, double* result);
    virtual void JointGetBallAnchor(dJointID joint, double* result);
    virtual void JointGetSliderAxis(dJointID joint, double* result);
    virtual void JointGetHinge2Axis2(dJointID joint, double* result);
    virtual void JointGetHinge2Axis1(dJointID joint, double* result);
    virtual void JointGetHinge2Anchor(dJointID joint, double* result);
    virtual double JointGetHinge2Angle1(dJointID joint);
    virtual double JointGetHinge2Angle1Rate(dJointID joint);
    virtual double JointGetHinge2Angle2Rate(dJointID joint);
    // ODE steps taken by the last CallChannel.
    virtual int GetFrameCalculateCount();
    // True while the world collides its space: no geometry may then be moved, made or destroyed,
    // and the ODE Bodies leave their geometries as they are until the collide is over.
    virtual bool GetIfColliding();

private:
    // Collides the space, steps the world by `seconds` of ODE time and empties the contact group.
    void Step(dReal seconds);
    // Before a collide: the meshes' 3D objects compute their world matrices (their placing bodies
    // move or build their geometries now, not inside the collide), and geometries whose bounds
    // left the range the space can collide are left out of it (and taken back once within it);
    // the state of every body with a geometry is kept for the step.
    void PrepareCollide();
    // Reports a value a caller gave that ODE cannot take; false when `ok` is false.
    bool Accepted(bool ok, const char* what);
    // Steps the world by `seconds`, exactly or, for an island beyond kMaxExactStepRows, iteratively;
    // a step ODE fails is abandoned (see the header's top).
    void TakeStep(dReal seconds);
    // The constraint rows of the largest island the coming step solves: the contacts of the last
    // collide and the joints the step takes (counted at six rows, the most a joint has).
    int64_t LargestIslandRows();
    // Notes `body`'s state before the step (null is ignored).
    void KeepBodyState(dBodyID body);
    // Notes a joint made through this world in `inWorld` and `group` (null is ignored), and
    // returns it.
    dJointID Made(dJointID joint, dWorldID inWorld, dJointGroupID group);
    // Before a step of `seconds`: leaves out the joints whose bodies are beyond a joint's reach
    // and those that close loops ODE's solver cannot solve, and takes back those that can be
    // solved again (joint_checks.cpp).
    void CheckJoints(dReal seconds);

    // A body as it was before a step.
    struct BodyState {
        dBodyID body;
        dVector3 position, linear, angular;
        dQuaternion rotation;
    };
    // A joint made for an ODE Joint channel, and whether the step leaves it out.
    struct MadeJoint {
        dJointID joint;
        bool leftOut;
    };

    FrameTimeSource* timeBase = nullptr;
    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contactGroup = nullptr;
    int collisionObjectClass = -1;
    float timeFrameStep = 0.05f;
    int frameFrequency = 0;
    float accumulator = 0.0f;
    float softERP = 0.1f;
    float softCFM = 0.1f;
    int frameCalculateCount = 0;
    bool colliding = false;
    std::vector<MadeJoint> madeJoints;
    std::vector<BodyState> beforeStep;
    bool lastStepFailed = false;
    // Whether CreateCollisionObject has made a geometry in the space.
    bool collisionObjectsMade = false;
    bool iterativeStepReported = false;
    // The contacts made in a collide, kept from one step to the next (none while a step uses it).
    std::unique_ptr<world_contacts::Collide> contacts;
    std::unique_ptr<world_islands::Islands> islands;
};

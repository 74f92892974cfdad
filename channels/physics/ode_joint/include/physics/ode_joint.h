#pragma once
// Kro_ODE_Hinge ("ODE Joint", type F684F19A-1F01-8E42-B856-1BF0F20E0782): one ODE joint (ball,
// hinge, slider or hinge-2) between the bodies of two linked ODE Body channels. The joint frame
// is a position and two rotation vectors, carried by an optional parent matrix; stops, bounce,
// fudge factor, hinge-2 suspension and motors driven by linked values apply when the joint is
// built, and motor values again whenever they change. A body that is rebuilt (its time stamp
// changes) or loses its ODE body makes the joint rebuild. All ODE calls go through the ODE World.
// A joint whose two links name the same body, and an anchor or axis ODE cannot take, are refused
// with a report.
//
// Links: 0 "ODE Body 1", 1 "ODE Body 2", 2 "Velocity", 3 "Maximum motor force",
// 4 "Velocity2/Rotation (Hinge2)", 5 "Parent matrix", 6 "Maximum force steering motor".
//
// Virtual operations: the twelve of Vek_Channel, then Release ... SetBounceStop in the order
// below. Keep the order; append only.
//
// File record: the channel base record, then "HSHT" (int32 type), "HSHA" (float high stop),
// "HSLA" (float low stop), "HSUA" (1 byte use stops), "HSUM" (1 byte use motor), "HSHP", "HSHR",
// "HSR2" (three floats each: position, rotation 1, rotation 2), "HS2R", "HS2C" (floats: hinge-2
// suspension ERP and CFM), "HSBS" (float bounce at the stops). Older files may hold "HSHM" and
// "HSH2" after "HSUM"; they are skipped.
#include <ode/ode.h>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"
#include "physics/physics_types.h"

class Kro_ODE_BodyCollision;
class Kro_ODE_World;

// Joint types.
constexpr int KRO_JOINT_BALL = 0;
constexpr int KRO_JOINT_HINGE = 1;
constexpr int KRO_JOINT_SLIDER = 2;
constexpr int KRO_JOINT_HINGE2 = 3;

class KRO_PHYSICS_API Kro_ODE_Hinge : public Vek_Channel {
public:
    // The default stops.
    static constexpr float kDefaultStop = 3.141592f;
    // The "nothing applied yet" mark of the last linked values.
    static constexpr float kNotApplied = -10000000.0f;

    Kro_ODE_Hinge();
    ~Kro_ODE_Hinge() override;

    // Builds the joint when needed and applies the linked motor values.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;

    // Slot 12 on.
    virtual void Release();
    virtual void InitializeHinge();
    virtual void CheckHingeUpdate();
    virtual int GetHingeType();
    virtual void SetHingeType(int type);
    virtual void SetBallAndAnchorMatrix();
    virtual void SetSliderMatrix();
    virtual void SetHingMatrix();
    virtual void SetHinge2Matrix();
    virtual float GetHingeLowAngle();
    virtual void SetHingeLowAngle(float angle);
    virtual float GetHingeHiAngle();
    virtual void SetHingeHiAngle(float angle);
    virtual bool GetHingeUseAngle();
    virtual void SetHingeUseAngle(bool use);
    virtual float GetHingeFudgeFactor();
    virtual void SetHingeFudgeFactor(float factor);
    virtual float GetHinge2ERP();
    virtual void SetHinge2ERP(float erp);
    virtual float GetHinge2CFM();
    virtual void SetHinge2CFM(float cfm);
    virtual bool GetHingeUseMotor();
    virtual void SetHingeUseMotor(bool use);
    // The joint frame: rotation 1 and the position, then the parent matrix unless withoutParent.
    virtual D3DXMATRIX GetHingeMatrix(bool withoutParent);
    // The hinge-2 second-axis frame: rotation 2, then the parent matrix unless withoutParent.
    virtual D3DXMATRIX GetHinge2Matrix(bool withoutParent);
    virtual dJointID GetHingeJointID();
    virtual D3DXVECTOR3 GetPositionVector();
    // The three frame setters rebuild the joint at once.
    virtual void SetPositionVector(D3DXVECTOR3 position);
    virtual D3DXVECTOR3 GetRotation1Vector();
    virtual void SetRotation1Vector(D3DXVECTOR3 rotation);
    virtual D3DXVECTOR3 GetRotation2Vector();
    virtual void SetRotation2Vector(D3DXVECTOR3 rotation);
    virtual bool GetHingeUseSteeringAsVelocity();
    virtual void SetHingeUseSteeringAsVelocity(bool use);
    virtual float GetBounceStop();
    virtual void SetBounceStop(float bounce);

private:
    // The ODE Body channel linked at `link`, or null.
    Kro_ODE_BodyCollision* LinkedBody(int link);
    // The ODE body of the body linked at `link`, or null.
    dBodyID LinkedBodyID(int link);
    // False, with a report, when the frame's origin or the axis cannot be given to ODE.
    bool UsableAnchor(const D3DXMATRIX& frame);
    bool UsableAxis(const D3DXVECTOR3& axis);
    // Reads link `link`'s value into `value`; false when nothing is linked.
    bool LinkedValue(int link, float& value);
    D3DXMATRIX FrameMatrix(const D3DXVECTOR3& rotation, bool withTranslation, bool withoutParent);

    unsigned long body1Stamp = 0;
    unsigned long body2Stamp = 0;
    bool initialized = false;
    dJointID joint = nullptr;
    Kro_ODE_World* world = nullptr;
    int jointType = KRO_JOINT_BALL;
    float lowAngle = -kDefaultStop;
    float highAngle = kDefaultStop;
    bool useAngle = false;
    float lastVelocity = kNotApplied;
    float lastMotorForce = kNotApplied;
    float lastSteeringForce = kNotApplied;
    float fudgeFactor = 1.0f;
    bool useMotor = false;
    float hinge2ERP = 0.25f;
    float hinge2CFM = 0.004f;
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 rotation1{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 rotation2{0.0f, 0.0f, 0.0f};
    bool steeringAsVelocity = false;
    float lastRotation = kNotApplied;
    float bounceStop = 0.0f;
};

// The ODE Joint channel: links, settings and the file record.
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "physics/ode_joint.h"
#include "physics/ode_world.h"

namespace {
// Each tag names one record of the channel's block. LoadChannel asks for them in the same order
// that SaveChannel writes them, and the two old tags come between the flags and the position.
constexpr const char* kTypeTag = "HSHT";
constexpr const char* kHighTag = "HSHA";
constexpr const char* kLowTag = "HSLA";
constexpr const char* kUseAngleTag = "HSUA";
constexpr const char* kUseMotorTag = "HSUM";
// SaveChannel never writes these two tags. LoadChannel reads past any it finds and drops their
// contents.
constexpr const char* kOldTags[] = {"HSHM", "HSH2"};
constexpr const char* kPositionTag = "HSHP";
constexpr const char* kRotation1Tag = "HSHR";
constexpr const char* kRotation2Tag = "HSR2";
constexpr const char* kERPTag = "HS2R";
constexpr const char* kCFMTag = "HS2C";
constexpr const char* kBounceTag = "HSBS";
// The most an older block gives.
constexpr size_t kOldBlockLimit = 64;

// Leaves `flag` as it was when the tag is absent. The byte starts out as the current value, so if
// nothing is read into it the flag stays unchanged. Any nonzero byte reads as true, so 2 gives
// true.
void LoadFlag(VekIntakor& loader, const char* tag, bool& flag) {
    if (!loader.NextTag(tag)) return;
    uint8_t value = flag ? 1 : 0;
    loader.ReadBlock(&value, 1);
    flag = value != 0;
}

// Sets the vector only when the whole 12 bytes arrive. With only 8 bytes, x and y are read into
// `values` but dropped, and `vector` keeps all three of its old components.
void LoadVector(VekIntakor& loader, const char* tag, D3DXVECTOR3& vector) {
    if (!loader.NextTag(tag)) return;
    float values[3] = {vector.x, vector.y, vector.z};
    // A short block keeps the values it does not reach.
    unsigned long size = loader.ReadBlock(values, sizeof values);
    if (size < sizeof values) return;
    vector = D3DXVECTOR3(values[0], values[1], values[2]);
}
}  // namespace

// Sets up seven child link slots. Slots 0 and 1 are the two bodies, slots 2, 3, 4 and 6 are float
// values, and slot 5 is the parent matrix.
Kro_ODE_Hinge::Kro_ODE_Hinge() {
    SetChannelName("ODE Joint");
    SetChildCreationCount(0);
    SetChildCreateType(physics::MakeLink("ODE Body 1", "ODE Body", KRO_ODE_BODY_GUID, 0), 0);
    SetChildCreateType(physics::MakeLink("ODE Body 2", "ODE Body", KRO_ODE_BODY_GUID, 1), 1);
    SetChildCreateType(physics::MakeLink("Velocity", "Value", KRO_FLOAT_CHANNEL_GUID, 2), 2);
    SetChildCreateType(physics::MakeLink("Maximum motor force", "Value", KRO_FLOAT_CHANNEL_GUID, 3), 3);
    SetChildCreateType(physics::MakeLink("Velocity2/Rotation (Hinge2)", "Value", KRO_FLOAT_CHANNEL_GUID, 4), 4);
    SetChildCreateType(physics::MakeLink("Parent matrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, 5), 5);
    SetChildCreateType(physics::MakeLink("Maximum force steering motor", "Value", KRO_FLOAT_CHANNEL_GUID, 6), 6);
    // Without an engine the world channel is not looked up here.
    if (engine) world = static_cast<Kro_ODE_World*>(engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
}

// The joint goes with the channel, so it no longer ties the bodies together.
Kro_ODE_Hinge::~Kro_ODE_Hinge() { Release(); }

int Kro_ODE_Hinge::GetHingeType() { return jointType; }
void Kro_ODE_Hinge::SetHingeType(int type) { jointType = type; }
float Kro_ODE_Hinge::GetHingeLowAngle() { return lowAngle; }
void Kro_ODE_Hinge::SetHingeLowAngle(float angle) { lowAngle = angle; }
float Kro_ODE_Hinge::GetHingeHiAngle() { return highAngle; }
void Kro_ODE_Hinge::SetHingeHiAngle(float angle) { highAngle = angle; }
bool Kro_ODE_Hinge::GetHingeUseAngle() { return useAngle; }
void Kro_ODE_Hinge::SetHingeUseAngle(bool use) { useAngle = use; }
float Kro_ODE_Hinge::GetHingeFudgeFactor() { return fudgeFactor; }
void Kro_ODE_Hinge::SetHingeFudgeFactor(float factor) { fudgeFactor = factor; }
float Kro_ODE_Hinge::GetHinge2ERP() { return hinge2ERP; }
void Kro_ODE_Hinge::SetHinge2ERP(float erp) { hinge2ERP = erp; }
float Kro_ODE_Hinge::GetHinge2CFM() { return hinge2CFM; }
void Kro_ODE_Hinge::SetHinge2CFM(float cfm) { hinge2CFM = cfm; }
bool Kro_ODE_Hinge::GetHingeUseMotor() { return useMotor; }
void Kro_ODE_Hinge::SetHingeUseMotor(bool use) { useMotor = use; }
dJointID Kro_ODE_Hinge::GetHingeJointID() { return joint; }
D3DXVECTOR3 Kro_ODE_Hinge::GetPositionVector() { return position; }
D3DXVECTOR3 Kro_ODE_Hinge::GetRotation1Vector() { return rotation1; }
D3DXVECTOR3 Kro_ODE_Hinge::GetRotation2Vector() { return rotation2; }
bool Kro_ODE_Hinge::GetHingeUseSteeringAsVelocity() { return steeringAsVelocity; }
void Kro_ODE_Hinge::SetHingeUseSteeringAsVelocity(bool use) { steeringAsVelocity = use; }
float Kro_ODE_Hinge::GetBounceStop() { return bounceStop; }
void Kro_ODE_Hinge::SetBounceStop(float bounce) { bounceStop = bounce; }

// Unlike the other setters, which only store the value, the position and rotation setters rebuild
// the joint at once through InitializeHinge.
void Kro_ODE_Hinge::SetPositionVector(D3DXVECTOR3 value) {
    position = value;
    InitializeHinge();
}
void Kro_ODE_Hinge::SetRotation1Vector(D3DXVECTOR3 value) {
    rotation1 = value;
    InitializeHinge();
}
void Kro_ODE_Hinge::SetRotation2Vector(D3DXVECTOR3 value) {
    rotation2 = value;
    InitializeHinge();
}

// Writes the base channel's record first and stops with false if that fails. The joint's records
// follow, in the order the tags are declared except for the two old ones.
bool Kro_ODE_Hinge::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt(kTypeTag, jointType);
    saver.SaveTagFloat(kHighTag, highAngle);
    saver.SaveTagFloat(kLowTag, lowAngle);
    // Flags are stored as a single byte, 1 or 0, which LoadFlag reads back.
    uint8_t flag = useAngle ? 1 : 0;
    saver.SaveTagBlock(kUseAngleTag, &flag, 1);
    flag = useMotor ? 1 : 0;
    saver.SaveTagBlock(kUseMotorTag, &flag, 1);
    // The 12 bytes are x, y and z, the three floats of D3DXVECTOR3, taken in order from `&x`.
    saver.SaveTagBlock(kPositionTag, &position.x, 12);
    saver.SaveTagBlock(kRotation1Tag, &rotation1.x, 12);
    saver.SaveTagBlock(kRotation2Tag, &rotation2.x, 12);
    saver.SaveTagFloat(kERPTag, hinge2ERP);
    saver.SaveTagFloat(kCFMTag, hinge2CFM);
    saver.SaveTagFloat(kBounceTag, bounceStop);
    return true;
}

// Reads the base record first and returns false if that fails. Every record after it is optional,
// and a missing tag leaves the current setting in place.
bool Kro_ODE_Hinge::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    int32_t type = 0;
    // The type is read into a 32-bit local and copied into `jointType` only when the read
    // succeeds.
    if (loader.ReadTagInt(kTypeTag, &type)) jointType = type;
    loader.ReadTagFloat(kHighTag, &highAngle);
    loader.ReadTagFloat(kLowTag, &lowAngle);
    LoadFlag(loader, kUseAngleTag, useAngle);
    LoadFlag(loader, kUseMotorTag, useMotor);
    // Each old record present is read into a 64-byte scratch buffer and thrown away, so reading
    // then goes on to the position record.
    for (const char* tag : kOldTags) {
        if (!loader.NextTag(tag)) continue;
        uint8_t dropped[kOldBlockLimit];
        loader.ReadBlock(dropped, sizeof dropped);
    }
    // The position and rotations are stored straight into the fields. Unlike the vector setters,
    // this path does not call InitializeHinge.
    LoadVector(loader, kPositionTag, position);
    LoadVector(loader, kRotation1Tag, rotation1);
    LoadVector(loader, kRotation2Tag, rotation2);
    loader.ReadTagFloat(kERPTag, &hinge2ERP);
    loader.ReadTagFloat(kCFMTag, &hinge2CFM);
    loader.ReadTagFloat(kBounceTag, &bounceStop);
    return true;
}

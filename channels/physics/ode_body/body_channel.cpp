// The ODE Body channel: construction, links, the shape list and the body's state.
#include <cmath>
#include <cstdio>
#include <new>

#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "physics/ode_body.h"
#include "physics/ode_world.h"
#include "mesh_lists.h"
#include "shape_record.h"

// The links are set up in slot order: 0 takes the start matrix, 1 the enable value read by
// GetIfRunningDynamics, and 2 the collision objects. The world and the frame time source are
// looked up only when an engine is present, so both stay unset without one.
Kro_ODE_BodyCollision::Kro_ODE_BodyCollision() {
    D3DXMatrixIdentity(&lastMatrix);
    SetChannelName("ODE Body");
    SetChildCreationCount(0);
    SetChildCreateType(physics::MakeLink("Start position", "Matrix", KRO_MATRIX_CHANNEL_GUID, 0), 0);
    SetChildCreateType(physics::MakeLink("Enable Body", "Value", KRO_FLOAT_CHANNEL_GUID, 1), 1);
    SetChildCreateType(physics::MakeLink("Collision object", "DX8 CollisionObject", KRO_DX8_COLLISION_OBJECT_GUID, -1), 2);
    if (engine) {
        world = static_cast<Kro_ODE_World*>(engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
        timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
    }
    // Creates shape record 0 from a default item, so a new body starts with one shape, or with
    // none if the allocation or the list's growth fails.
    SetGeometryItem(ODE_GeometryItem(), 0);
}

Kro_ODE_BodyCollision::~Kro_ODE_BodyCollision() {
    if (body) dBodyDestroy(body);
    body = nullptr;
    DeleteShapes();
    // The time source was created for this channel in the constructor, so the channel deletes it
    // here.
    delete timeBase;
}

// The list holds only pointers to records that SetGeometryItem allocated with new, so each record
// is deleted before the list lets go of its items.
void Kro_ODE_BodyCollision::DeleteShapes() {
    for (int i = 0; i < shapes.GetItemCount(); ++i) delete static_cast<ODE_GeometryItem*>(shapes.GetItem(i));
    shapes.ReleaseItems();
}

void Kro_ODE_BodyCollision::CallChannel() { GetMatrix(); }

// Declares a dependency on the ODE World channel, the unique channel the constructor fetches into
// world.
void Kro_ODE_BodyCollision::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_ODE_WORLD_GUID, dependencies);
}

int Kro_ODE_BodyCollision::GetGeometryCount() { return shapes.GetItemCount(); }

ODE_GeometryItem* Kro_ODE_BodyCollision::GetGeometryItem(int index) {
    return static_cast<ODE_GeometryItem*>(shapes.GetItem(index));
}

// A record that already exists is overwritten in place. A missing one is allocated and marked as
// owning its geometries. A negative index or a failed allocation leaves the list untouched.
void Kro_ODE_BodyCollision::SetGeometryItem(ODE_GeometryItem item, int index) {
    if (index < 0) return;
    ODE_GeometryItem* record = GetGeometryItem(index);
    if (!record) {
        record = new (std::nothrow) ODE_GeometryItem;
        if (!record) return;
        record->ownsGeometry = true;
        shapes.SetItem(record, index);
        if (shapes.GetItem(index) != record) {  // the list could not grow that far
            delete record;
            return;
        }
    }
    // Values that are not finite would reach ODE when the body is built: the record keeps its own.
    shape_record::KeepFinite(item, *record);
    // The record keeps the geometries it owns: a copy names another record's geometries, and
    // taking them over would destroy them twice.
    record->CopyFields(item, false);
}

// Appends at the current count, which also numbers the name. With three shapes the new one is "New
// shape (3)" at index 3. snprintf cuts the name to its buffer.
void Kro_ODE_BodyCollision::AddGeometryItem() {
    int n = shapes.GetItemCount();
    ODE_GeometryItem item;
    std::snprintf(item.name, sizeof item.name, "New shape (%d)", n);
    SetGeometryItem(item, n);
}

void Kro_ODE_BodyCollision::RemoveGeometryItem(int index) {
    // Nothing is removed while the space is locked, and nothing when the index is out of range.
    // The record is freed before its slot is dropped.
    if (shapes.GetItemCount() == 0 || index < 0 || index >= shapes.GetItemCount() || SpaceLocked()) return;
    delete GetGeometryItem(index);
    shapes.RemoveItem(index);
}

dBodyID Kro_ODE_BodyCollision::GetBodyID() { return body; }
void Kro_ODE_BodyCollision::SetIfUseDynamics(bool use) { useDynamics = use; }
bool Kro_ODE_BodyCollision::GetIfUseDynamics() { return useDynamics; }
D3DXMATRIX Kro_ODE_BodyCollision::GetOldMatrix() { return lastMatrix; }
// A NaN or infinite value is ignored, and the previous dampening stays.
void Kro_ODE_BodyCollision::SetAngularVelocityDampenValue(float value) {
    if (std::isfinite(value)) angularDampen = value;
}
float Kro_ODE_BodyCollision::GetAngularVelocityDampenValue() { return angularDampen; }
void Kro_ODE_BodyCollision::SetIfDisableForces(bool disable) { disableForces = disable; }
bool Kro_ODE_BodyCollision::GetIfDisableForces() { return disableForces; }

// Both the dynamics flag and the enable value in link slot 1 must be on. A missing enable channel
// counts as off.
bool Kro_ODE_BodyCollision::GetIfRunningDynamics() {
    if (!useDynamics) return false;
    auto* enable = GetChildOfType<Kro_FloatChannel>(1, KRO_FLOAT_CHANNEL_GUID);
    return enable && outside::IsSwitchOn(enable->GetFloat());
}

namespace {
// A null array gives a zero vector, so each getter below reports zero while no ODE body exists.
D3DXVECTOR3 ToVector(const dReal* v) {
    return v ? D3DXVECTOR3(float(v[0]), float(v[1]), float(v[2])) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}
}  // namespace

D3DXVECTOR3 Kro_ODE_BodyCollision::GetLinearVelocityVector() { return ToVector(body ? dBodyGetLinearVel(body) : nullptr); }
D3DXVECTOR3 Kro_ODE_BodyCollision::GetAngularVelocityVector() {
    return ToVector(body ? dBodyGetAngularVel(body) : nullptr);
}
D3DXVECTOR3 Kro_ODE_BodyCollision::GetForceVector() { return ToVector(body ? dBodyGetForce(body) : nullptr); }
D3DXVECTOR3 Kro_ODE_BodyCollision::GetTorqueVector() { return ToVector(body ? dBodyGetTorque(body) : nullptr); }

// ODE measures relative points from the body's origin, which is its centre of mass. For example,
// with massCentre at (0,1,0), a point at (0,1,0) becomes (0,0,0), and the result is the body's
// linear velocity alone.
D3DXVECTOR3 Kro_ODE_BodyCollision::GetBodyGetRelPointVel(D3DXVECTOR3 point) {
    if (!body) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    dVector3 result;
    // The ODE body sits at the centre of mass.
    dBodyGetRelPointVel(body, point.x - massCentre.x, point.y - massCentre.y, point.z - massCentre.z, result);
    return ToVector(result);
}

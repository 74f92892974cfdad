#include "physics/ode_world.h"

#include "morvane/engine_interface.h"
#include "outside/frame_time_source.h"
#include "win32/process_values.h"
#include "world_contacts.h"

namespace {
// ODE is initialised once for the process and stays so, and the collision-object geometry class
// is registered once: ODE allows only a few user classes, while worlds come and go and this
// library may be loaded from more than one folder. The number is kept process-wide.
int CollisionObjectClass() {
    intptr_t* registered = win32::ProcessValue("ODE collision object class");
    if (*registered == 0) {
        dInitODE2(0);
        *registered = world_contacts::RegisterCollisionObjectClass() + 1;
    }
    return static_cast<int>(*registered - 1);
}
}  // namespace

Kro_ODE_World::Kro_ODE_World() {
    collisionObjectClass = CollisionObjectClass();
    dAllocateODEDataForThread(dAllocateMaskAll);
    world = dWorldCreate();
    space = dHashSpaceCreate(nullptr);
    contactGroup = dJointGroupCreate(0);
    dWorldSetGravity(world, 0, -9.81, 0);
    dWorldSetCFM(world, 0.00001);
    SetChannelName("ODE World");
    if (engine)
        timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
}

Kro_ODE_World::~Kro_ODE_World() {
    dJointGroupDestroy(contactGroup);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    if (engine) engine->RemoveChannelFromEvent(this, 0);
    delete timeBase;
}

void Kro_ODE_World::OneTimeInitialize() {
    if (engine) engine->AddChannelToEvent(this, 0);
}

void Kro_ODE_World::DoEvent(int event, unsigned long value) {
    if (event == 0) CallChannel();
}

void Kro_ODE_World::Step(dReal seconds) {
    dSpaceCollide(space, this, world_contacts::NearCallback);
    // ODE refuses (and aborts on) a step that is not positive: a paused frame takes none.
    if (seconds > 0 && seconds < dInfinity) dWorldStep(world, seconds);
    dJointGroupEmpty(contactGroup);
}

void Kro_ODE_World::CallChannel() {
    float frameTime = timeBase ? timeBase->GetFrameTime() : 1.0f;
    if (frameFrequency == 0) {
        Step(dReal(frameTime * timeFrameStep));
        frameCalculateCount = 1;
        return;
    }
    const float step = 1.0f / float(frameFrequency);
    accumulator += frameTime * 0.04f;
    // Also catches a NaN time, which would otherwise stop stepping for good.
    if (!(accumulator <= kMaxCatchUp)) accumulator = accumulator > kMaxCatchUp ? kMaxCatchUp : 0.0f;
    frameCalculateCount = 0;
    while (accumulator > step) {
        accumulator -= step;
        Step(dReal(step * timeFrameStep * 25.0f));
        ++frameCalculateCount;
    }
}

dBodyID Kro_ODE_World::GetNewBody() { return dBodyCreate(world); }
dSpaceID Kro_ODE_World::GetSpaceID() { return space; }
dWorldID Kro_ODE_World::GetWorldID() { return world; }
dJointGroupID Kro_ODE_World::GetContactGroupID() { return contactGroup; }

dGeomID Kro_ODE_World::CreateGeomTransform() { return dCreateGeomTransform(space); }

// ODE aborts on a negative length or radius: a box's length is 0 or more (NaN counts as 0), a
// sphere's radius above 0 (0, a negative radius and NaN give 1).
dGeomID Kro_ODE_World::CreateBox(float lx, float ly, float lz, bool inSpace) {
    auto length = [](float l) { return l >= 0.0f ? dReal(l) : dReal(0); };
    return dCreateBox(inSpace ? space : nullptr, length(lx), length(ly), length(lz));
}

dGeomID Kro_ODE_World::CreateSphere(float radius, bool inSpace) {
    return dCreateSphere(inSpace ? space : nullptr, radius > 0.0f ? dReal(radius) : dReal(1));
}

dGeomID Kro_ODE_World::CreatePlane(float a, float b, float c, float d) { return dCreatePlane(space, a, b, c, d); }

dGeomID Kro_ODE_World::CreateCollisionObject(Kro_ODE_BodyCollision* body) {
    if (collisionObjectClass < 0) return nullptr;
    dGeomID geometry = dCreateGeom(collisionObjectClass);
    *static_cast<Kro_ODE_BodyCollision**>(dGeomGetClassData(geometry)) = body;
    dSpaceAdd(space, geometry);
    return geometry;
}

void Kro_ODE_World::SetTimeFrameStep(float step) { timeFrameStep = step; }

void Kro_ODE_World::SetGravityVector(D3DXVECTOR3 gravity) { dWorldSetGravity(world, gravity.x, gravity.y, gravity.z); }

void Kro_ODE_World::SetFrameFrequency(int frequency) {
    frameFrequency = frequency < 0 ? 0 : frequency > kMaxFrameFrequency ? kMaxFrameFrequency : frequency;
}

void Kro_ODE_World::SetSoftERP(float erp) { softERP = erp; }
float Kro_ODE_World::GetSoftERP() { return softERP; }
void Kro_ODE_World::SetSoftCFM(float cfm) { softCFM = cfm; }
float Kro_ODE_World::GetSoftCFM() { return softCFM; }
void Kro_ODE_World::SetWorldERP(float erp) { dWorldSetERP(world, erp); }
void Kro_ODE_World::SetWorldCFM(float cfm) { dWorldSetCFM(world, cfm); }
int Kro_ODE_World::GetFrameCalculateCount() { return frameCalculateCount; }

#include "physics/ode_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "morvane/engine_interface.h"
#include "ode_messages.h"
#include "outside/frame_time_source.h"
#include "physics/ode_body.h"
#include "physics/ode_values.h"
#include "win32/process_values.h"
#include "world_contacts.h"
#include "world_islands.h"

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

// Bounds the hash space can collide: without NaN, and either reaching to infinity on some side
// (the space keeps such geometries apart and never numbers their cells) or all within reach.
bool Collidable(dGeomID geometry) {
    dReal bounds[6];
    dGeomGetAABB(geometry, bounds);
    // The common case first: every bound within reach (which no NaN is).
    const double reach = physics::kMaxCollisionReach;
    if (std::fabs(bounds[0]) < reach && std::fabs(bounds[1]) < reach && std::fabs(bounds[2]) < reach &&
        std::fabs(bounds[3]) < reach && std::fabs(bounds[4]) < reach && std::fabs(bounds[5]) < reach)
        return true;
    bool unbounded = false, within = true;
    for (int i = 0; i < 6; ++i) {
        if (std::isnan(bounds[i])) return false;
        unbounded = unbounded || ((i % 2 == 0) ? bounds[i] <= -dInfinity : bounds[i] >= dInfinity);
        within = within && std::fabs(bounds[i]) < physics::kMaxCollisionReach;
    }
    return unbounded || within;
}
}  // namespace

Kro_ODE_World::Kro_ODE_World() {
    collisionObjectClass = CollisionObjectClass();
    ode_messages::RouteToOutput();
    dAllocateODEDataForThread(dAllocateMaskAll);
    world = dWorldCreate();
    space = dHashSpaceCreate(nullptr);
    contactGroup = dJointGroupCreate(0);
    dWorldSetGravity(world, 0, -9.81, 0);
    dWorldSetCFM(world, 0.00001);
    dWorldSetQuickStepNumIterations(world, kQuickStepIterations);
    SetChannelName("ODE World");
    if (engine)
        timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
}

Kro_ODE_World::~Kro_ODE_World() {
    dJointGroupDestroy(contactGroup);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    ode_messages::Unroute();
    if (engine) engine->RemoveChannelFromEvent(this, 0);
    delete timeBase;
}

void Kro_ODE_World::OneTimeInitialize() {
    if (engine) engine->AddChannelToEvent(this, 0);
}

void Kro_ODE_World::DoEvent(int event, unsigned long value) {
    if (event == 0) CallChannel();
}

bool Kro_ODE_World::Accepted(bool ok, const char* what) {
    if (!ok && engine) engine->showErrorMessage("ODE World: ignored a value ODE cannot take for", what);
    return ok;
}

void Kro_ODE_World::PrepareCollide() {
    // Only this world makes geometries of the collision-object class in its space: until it has
    // made one, there is none to look for.
    if (collisionObjectsMade) {
        std::vector<Kro_ODE_BodyCollision*> meshBodies;
        for (int i = 0; i < dSpaceGetNumGeoms(space); ++i) {
            dGeomID geometry = dSpaceGetGeom(space, i);
            if (dGeomGetClass(geometry) != collisionObjectClass) continue;
            if (auto* owner = *static_cast<Kro_ODE_BodyCollision**>(dGeomGetClassData(geometry)))
                meshBodies.push_back(owner);
        }
        // Their bodies may build, move or release geometries here, while the space is open to it.
        for (Kro_ODE_BodyCollision* body : meshBodies) body->UpdateCollisionObjectWorlds();
    }
    // Nothing moves the bodies from here to the step, which goes back to their states if it fails.
    beforeStep.clear();
    for (int i = 0, count = dSpaceGetNumGeoms(space); i < count; ++i) {
        dGeomID geometry = dSpaceGetGeom(space, i);
        KeepBodyState(dGeomGetBody(geometry));
        const bool collidable = Collidable(geometry);
        if (collidable == (dGeomIsEnabled(geometry) != 0)) continue;
        if (collidable) {
            dGeomEnable(geometry);
            continue;
        }
        dGeomDisable(geometry);
        auto* item = static_cast<ODE_GeometryItem*>(dGeomGetData(geometry));
        if (engine) engine->showErrorMessage("ODE World: a shape left the range collisions reach:", item ? item->name : "");
    }
}

void Kro_ODE_World::Step(dReal seconds) {
    PrepareCollide();
    colliding = true;
    std::unique_ptr<world_contacts::Collide> collide = std::move(contacts);
    if (!collide) collide = std::make_unique<world_contacts::Collide>(this);
    // A world that never made a collision object has no mesh pair to look for.
    collide->meshClass = collisionObjectsMade ? collisionObjectClass : -1;
    collide->Begin();
    dSpaceCollide(space, collide.get(), world_contacts::NearCallback);
    contacts = std::move(collide);
    colliding = false;
    // ODE refuses (and aborts on) a step that is not positive: a paused frame, or one shorter than
    // the shortest step, takes none. A frame after a long stall takes at most the longest step.
    if (seconds >= physics::kMinStep) {
        const dReal step = std::min(seconds, dReal(physics::kMaxStep));
        CheckJoints(step);
        TakeStep(step);
    }
    dJointGroupEmpty(contactGroup);
}

void Kro_ODE_World::KeepBodyState(dBodyID body) {
    if (!body) return;
    BodyState state;
    state.body = body;
    std::memcpy(state.position, dBodyGetPosition(body), sizeof state.position);
    std::memcpy(state.rotation, dBodyGetQuaternion(body), sizeof state.rotation);
    std::memcpy(state.linear, dBodyGetLinearVel(body), sizeof state.linear);
    std::memcpy(state.angular, dBodyGetAngularVel(body), sizeof state.angular);
    beforeStep.push_back(state);
}

void Kro_ODE_World::TakeStep(dReal seconds) {
    // The bodies with a geometry in the space were kept before the collide; those held only by
    // joints are kept here (a body of several shapes or joints is kept more than once).
    for (const MadeJoint& made : madeJoints)
        for (int end = 0; end < 2; ++end) KeepBodyState(dJointGetBody(made.joint, end));
    const bool exact = LargestIslandRows() <= kMaxExactStepRows;
    if (!exact && !iterativeStepReported && engine) {
        engine->showErrorMessage("ODE World: bodies touching or joined in one group hold more constraint rows than an "
                                 "exact step solves in a few milliseconds; such steps are taken with ODE's iterative step");
        iterativeStepReported = true;
    }
    // Contacts exist only while shapes overlap. The iterative step pushes resting bodies all the
    // way out of what they rest on (and beyond), so their contacts were gone in the next collide,
    // they fell a step freely and landed again: a pile never came to rest. Bodies are left sunk
    // into each other by the surface layer, so that their contacts stay from one step to the next.
    dWorldSetContactSurfaceLayer(world, exact ? 0.0 : kIterativeSurfaceLayer);
    ode_messages::RouteToOutput();
    try {
        ode_messages::Stepping stepping;
        if (exact)
            dWorldStep(world, seconds);
        else
            dWorldQuickStep(world, seconds);
        lastStepFailed = false;
        return;
    } catch (const ode_messages::StepFailed&) {
        // ODE left the step's working memory in use: released, it is made anew by the next step.
        dWorldCleanupWorkingMemory(world);
    }
    for (const BodyState& state : beforeStep) {
        dBodySetPosition(state.body, state.position[0], state.position[1], state.position[2]);
        dBodySetQuaternion(state.body, state.rotation);
        dBodySetLinearVel(state.body, state.linear[0], state.linear[1], state.linear[2]);
        dBodySetAngularVel(state.body, state.angular[0], state.angular[1], state.angular[2]);
        dBodySetForce(state.body, 0, 0, 0);
        dBodySetTorque(state.body, 0, 0, 0);
    }
    if (engine && !lastStepFailed)
        engine->showErrorMessage("ODE World: a step ODE could not take was left out; the bodies stay where they were");
    lastStepFailed = true;
}

int64_t Kro_ODE_World::LargestIslandRows() {
    // Where no contact joins two bodies and no joint holds one, each island is a body on the
    // static world (or alone) with the rows of its contacts there.
    bool joined = contacts && contacts->joinsBodies;
    for (const MadeJoint& made : madeJoints) joined = joined || (!made.leftOut && dJointIsEnabled(made.joint));
    if (!joined) return contacts ? contacts->mostStaticRows : 0;
    if (!islands) islands = std::make_unique<world_islands::Islands>();
    islands->Begin();
    if (contacts)
        contacts->pairs.ForEach([&](const world_tables::BodyPair& bodies, const world_contacts::Collide::Pair& pair) {
            if (pair.rows > 0) islands->Join(bodies.first, bodies.second, pair.rows);
        });
    for (const MadeJoint& made : madeJoints)
        if (!made.leftOut && dJointIsEnabled(made.joint))
            islands->Join(dJointGetBody(made.joint, 0), dJointGetBody(made.joint, 1), 6);
    return islands->Largest();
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

// ODE aborts on a negative length or radius, and its arithmetic overflows on huge ones: lengths
// and radii are taken within the bounds of physics/ode_values.h.
dGeomID Kro_ODE_World::CreateBox(float lx, float ly, float lz, bool inSpace) {
    using physics::BoxLength;
    return dCreateBox(inSpace ? space : nullptr, BoxLength(lx), BoxLength(ly), BoxLength(lz));
}

dGeomID Kro_ODE_World::CreateSphere(float radius, bool inSpace) {
    return dCreateSphere(inSpace ? space : nullptr, physics::SphereRadius(radius));
}

// A plane whose values are not finite is the ground plane y = 0.
dGeomID Kro_ODE_World::CreatePlane(float a, float b, float c, float d) {
    if (!physics::Finite(a, b, c) || !std::isfinite(d)) a = 0, b = 1, c = 0, d = 0;
    return dCreatePlane(space, a, b, c, d);
}

dGeomID Kro_ODE_World::CreateCollisionObject(Kro_ODE_BodyCollision* body) {
    if (collisionObjectClass < 0) return nullptr;
    dGeomID geometry = dCreateGeom(collisionObjectClass);
    collisionObjectsMade = true;
    *static_cast<Kro_ODE_BodyCollision**>(dGeomGetClassData(geometry)) = body;
    dSpaceAdd(space, geometry);
    return geometry;
}

// A step of 0 or less is taken as no step; one beyond the longest step is refused.
void Kro_ODE_World::SetTimeFrameStep(float step) {
    if (Accepted(physics::Within(step, physics::kMaxStep), "time frame step")) timeFrameStep = step;
}

void Kro_ODE_World::SetGravityVector(D3DXVECTOR3 gravity) {
    if (Accepted(physics::Within(gravity, physics::kMaxAcceleration), "gravity"))
        dWorldSetGravity(world, gravity.x, gravity.y, gravity.z);
}

void Kro_ODE_World::SetFrameFrequency(int frequency) {
    frameFrequency = frequency < 0 ? 0 : frequency > kMaxFrameFrequency ? kMaxFrameFrequency : frequency;
}

// ERPs are taken from 0 to 1, as ODE documents them, and CFMs within the CFM bounds; a soft CFM
// of 0 turns soft contacts off.
void Kro_ODE_World::SetSoftERP(float erp) {
    if (Accepted(physics::UsableERP(erp), "soft ERP")) softERP = erp;
}
float Kro_ODE_World::GetSoftERP() { return softERP; }
void Kro_ODE_World::SetSoftCFM(float cfm) {
    if (Accepted(cfm == 0.0f || physics::UsableCFM(cfm), "soft CFM")) softCFM = cfm;
}
float Kro_ODE_World::GetSoftCFM() { return softCFM; }
void Kro_ODE_World::SetWorldERP(float erp) {
    if (Accepted(physics::UsableERP(erp), "world ERP")) dWorldSetERP(world, erp);
}
void Kro_ODE_World::SetWorldCFM(float cfm) {
    if (Accepted(physics::UsableCFM(cfm), "world CFM")) dWorldSetCFM(world, cfm);
}
int Kro_ODE_World::GetFrameCalculateCount() { return frameCalculateCount; }
bool Kro_ODE_World::GetIfColliding() { return colliding; }

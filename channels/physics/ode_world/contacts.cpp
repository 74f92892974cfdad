// Contact generation of the ODE World: the near callback that turns geometry pairs into contact
// joints with the shapes' surface settings, and the geometry class of ODE Body triangle meshes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "physics/ode_body.h"
#include "physics/ode_geometry_item.h"
#include "physics/ode_values.h"
#include "physics/ode_world.h"
#include "world_contacts.h"

namespace {

// A contact ODE can take: within collision reach, with a normal of about unit length and a depth
// within the length bound (the mesh colliders give what the meshes' vertex data gives).
bool UsableContact(const dContactGeom& contact) {
    const dReal* n = contact.normal;
    const double length = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    return physics::Within(contact.pos[0], contact.pos[1], contact.pos[2], physics::kMaxCollisionReach) &&
           physics::Within(contact.depth, physics::kMaxLength) && length > 0.5 && length < 2.0;
}

// Whether a contact at `pos` along `normal` (from the pair's first body) repeats a contact
// already made between the pair's bodies in this collide; if not, it is noted as made. Called from
// one place, so that it is inlined there.
bool Repeated(world_contacts::Collide& collide, world_contacts::Collide::Pair& pair, const dReal* pos,
              const dReal* normal) {
    for (int32_t i = pair.last; i >= 0; i = collide.made[size_t(i)].previous) {
        const world_contacts::Collide::Made& made = collide.made[size_t(i)];
        if (physics::SameContact(made.pos, made.normal, pos, normal)) return true;
    }
    world_contacts::Collide::Made made{{pos[0], pos[1], pos[2]}, {normal[0], normal[1], normal[2]}, pair.last};
    collide.made.push_back(made);
    pair.last = int32_t(collide.made.size() - 1);
    return false;
}

// Whether the geometry is a triangle mesh's (of class `meshClass`), itself or in a transform.
bool IsMesh(dGeomID geometry, int meshClass) {
    if (meshClass < 0) return false;
    const int geometryClass = dGeomGetClass(geometry);
    if (geometryClass == dGeomTransformClass) {
        dGeomID inner = dGeomTransformGetGeom(geometry);
        return inner && dGeomGetClass(inner) == meshClass;
    }
    return geometryClass == meshClass;
}

Kro_ODE_BodyCollision* OwnerOf(dGeomID collisionObject) {
    return *static_cast<Kro_ODE_BodyCollision**>(dGeomGetClassData(collisionObject));
}

// The contacts a mesh collider may fill, zeroed first: it need not set every field (ODE's own
// colliders do). As many as the world asks a pair with a mesh for, not the other pairs' six.
void ZeroContacts(int flags, dContactGeom* contacts, int skip) {
    const int count = std::min(flags & 0xffff, Kro_ODE_World::kMaxMeshContacts);
    for (int i = 0; i < count; ++i)
        std::memset(reinterpret_cast<char*>(contacts) + size_t(i) * size_t(skip), 0, sizeof(dContactGeom));
}

int SphereCollider(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
    ZeroContacts(flags, contacts, skip);
    Kro_ODE_BodyCollision* body = OwnerOf(o1);
    if (!body) return 0;
    return int(body->CollideSphere(o2, static_cast<unsigned long>(flags), contacts, static_cast<unsigned long>(skip)));
}

int BoxCollider(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
    ZeroContacts(flags, contacts, skip);
    Kro_ODE_BodyCollision* body = OwnerOf(o1);
    if (!body) return 0;
    return int(body->CollideBox(o2, static_cast<unsigned long>(flags), contacts, static_cast<unsigned long>(skip), o1));
}

dColliderFn* ColliderGetter(int classNumber) {
    if (classNumber == dSphereClass) return SphereCollider;
    if (classNumber == dBoxClass) return BoxCollider;
    return nullptr;
}

}  // namespace

namespace world_contacts {

int RegisterCollisionObjectClass() {
    dGeomClass geometryClass{};
    geometryClass.bytes = int(sizeof(Kro_ODE_BodyCollision*));
    geometryClass.collider = ColliderGetter;
    geometryClass.aabb = dInfiniteAABB;
    geometryClass.aabb_test = nullptr;
    geometryClass.dtor = nullptr;
    return dCreateGeomClass(&geometryClass);
}

dSurfaceParameters ContactSurface(Kro_ODE_World* world, const ODE_GeometryItem& item1,
                                  const ODE_GeometryItem& item2) {
    dSurfaceParameters surface{};
    dReal bounce = 0, bounceVelocity = 0;
    surface.mode = dContactApprox1 | dContactSlip1 | dContactSlip2;
    if (item1.useBounce) {
        surface.mode |= dContactBounce;
        bounce = item1.bounce;
        bounceVelocity = item1.bounceVelocity;
        if (item2.useBounce) {
            bounce = 0.5 * (dReal(item1.bounce) + item2.bounce);
            bounceVelocity = 0.5 * (dReal(item1.bounceVelocity) + item2.bounceVelocity);
        }
    } else if (item2.useBounce) {
        surface.mode |= dContactBounce;
        bounce = item2.bounce;
        bounceVelocity = item2.bounceVelocity;
    } else if (world->GetSoftERP() != 0.0f && world->GetSoftCFM() != 0.0f) {
        surface.mode |= dContactSoftERP | dContactSoftCFM;
    }
    // Within the ranges ODE documents: friction from 0 (up to infinity), bounce from 0 to 1, and
    // the slip (a constraint force mixing) and the bounce velocity from 0 to their bounds.
    surface.mu = std::max(0.0f, std::min(item1.mu, item2.mu));
    surface.mu2 = 0;
    surface.soft_erp = world->GetSoftERP();
    surface.soft_cfm = world->GetSoftCFM();
    surface.slip1 = surface.slip2 = physics::Clamped(std::max(item1.slip, item2.slip), 0.0, physics::kMaxCFM);
    surface.bounce = physics::Clamped(bounce, 0.0, 1.0);
    surface.bounce_vel = physics::Clamped(bounceVelocity, 0.0, physics::kMaxSpeed);
    return surface;
}

void Collide::Begin() {
    made.clear();
    lastSurfaceKept = false;
    joinsBodies = false;
    mostStaticRows = 0;
    pairs.Begin();
}

Collide::SurfaceSettings Collide::SettingsOf(const ODE_GeometryItem& item1, const ODE_GeometryItem& item2) {
    return {{item1.bounce, item1.bounceVelocity, item1.mu, item1.slip, item2.bounce, item2.bounceVelocity, item2.mu,
             item2.slip, world->GetSoftERP(), world->GetSoftCFM()},
            {item1.useBounce, item2.useBounce}};
}

const dSurfaceParameters& Collide::Surface(const ODE_GeometryItem& item1, const ODE_GeometryItem& item2) {
    const SurfaceSettings settings = SettingsOf(item1, item2);
    if (!lastSurfaceKept || std::memcmp(settings.values, lastSettings.values, sizeof settings.values) != 0 ||
        settings.useBounce[0] != lastSettings.useBounce[0] || settings.useBounce[1] != lastSettings.useBounce[1]) {
        lastSurface = ContactSurface(world, item1, item2);
        lastSettings = settings;
        lastSurfaceKept = true;
    }
    return lastSurface;
}

Collide::Pair& Collide::Find(dBodyID first, dBodyID second) {
    bool added = false;
    return pairs.Find({first, second}, added);
}

void NearCallback(void* data, dGeomID o1, dGeomID o2) {
    auto& collide = *static_cast<Collide*>(data);
    Kro_ODE_World* world = collide.world;
    auto* item1 = static_cast<ODE_GeometryItem*>(dGeomGetData(o1));
    auto* item2 = static_cast<ODE_GeometryItem*>(dGeomGetData(o2));
    dBodyID body1 = dGeomGetBody(o1);
    dBodyID body2 = dGeomGetBody(o2);
    // Two static geometries move nothing: a contact joint between them would be in ODE's limbo
    // (and would only lengthen the list a repeated contact is looked up in).
    if (!body1 && !body2) return;
    // Bodies held by a joint do not collide; the contact joints this step has already made
    // between them (from another pair of their shapes) do not count.
    if (body1 && body2 && dAreConnectedExcluding(body1, body2, dJointTypeContact)) return;
    if (!item1 || !item2) return;

    dContactGeom found[Kro_ODE_World::kMaxMeshContacts];
    const bool mesh = IsMesh(o1, collide.meshClass) || IsMesh(o2, collide.meshClass);
    int n = dCollide(o1, o2, mesh ? Kro_ODE_World::kMaxMeshContacts : Kro_ODE_World::kMaxContacts, found,
                     sizeof(dContactGeom));
    if (n <= 0) return;
    const physics::ContactRows rows1(body1), rows2(body2);
    // The pair's entry and the contacts' surface, taken at the first contact that is made.
    Collide::Pair* pair = nullptr;
    dContact made;  // its surface is set at the first contact made, its point at each
    made.fdir1[0] = made.fdir1[1] = made.fdir1[2] = made.fdir1[3] = 0;
    dReal worldCFM = 0;
    dWorldID worldID = nullptr;
    dJointGroupID contactGroup = nullptr;
    // Repeated contacts are looked up with the lower body first and the normal pointing from it.
    const bool swapped = std::less<dBodyID>()(body2, body1);
    const bool onStatic = !body1 || !body2;
    for (int i = 0; i < n; ++i) {
        const dContactGeom& geom = found[i];
        if (!UsableContact(geom)) continue;
        // A bound on every row of the contact (along its normal and across it) from each body's
        // mass and reach: where it shows that no row can be refused or raise the surface's
        // mixing, the exact rows are not worked out.
        const double most1 = rows1.Most(geom.pos), most2 = rows2.Most(geom.pos);
        const bool bounded = rows1.Takes(most1) && rows2.Takes(most2);
        double row = 0.0;
        if (!bounded && (!rows1.Add(geom.pos, geom.normal, row) || !rows2.Add(geom.pos, geom.normal, row))) continue;
        if (!pair) {
            pair = swapped ? &collide.Find(body2, body1) : &collide.Find(body1, body2);
            made.surface = collide.Surface(*item1, *item2);
            worldID = world->GetWorldID();
            contactGroup = world->GetContactGroupID();
            worldCFM = dWorldGetCFM(worldID);
        }
        dReal flipped[3];
        const dReal* normal = geom.normal;
        if (swapped) {
            flipped[0] = -geom.normal[0], flipped[1] = -geom.normal[1], flipped[2] = -geom.normal[2];
            normal = flipped;
        }
        if (Repeated(collide, *pair, geom.pos, normal)) continue;
        made.geom = geom;
        dContact exact;
        const dContact* joined = &made;
        if (!bounded || !physics::MixingHolds(made.surface, worldCFM, most1 + most2)) {
            if (bounded) {  // the normal row, left out above (Add surely takes the contact)
                rows1.Add(geom.pos, geom.normal, row);
                rows2.Add(geom.pos, geom.normal, row);
            }
            exact = made;
            // The friction rows run along the directions ODE takes for a contact without its own
            // (of squared length below 2 with the normal's below 2); worked out only where they
            // may raise the slip.
            double friction = 0.0;
            if (!physics::SlipHolds(exact.surface, most1 + most2)) {
                dVector3 along1, along2;
                dPlaneSpace(geom.normal, along1, along2);
                friction = std::max(rows1.Row(geom.pos, along1) + rows2.Row(geom.pos, along1),
                                    rows1.Row(geom.pos, along2) + rows2.Row(geom.pos, along2));
            }
            physics::BoundContactMixing(exact.surface, worldCFM, row, friction);
            joined = &exact;
        }
        dJointID joint = dJointCreateContact(worldID, contactGroup, joined);
        dJointAttach(joint, body1, body2);
        // A contact with friction holds its bodies along the normal and two directions across it.
        pair->rows += joined->surface.mu > 0 ? 3 : 1;
        // A pair's rows only grow, so the most of the final rows is the most seen along the way.
        if (onStatic)
            collide.mostStaticRows = std::max(collide.mostStaticRows, pair->rows);
        else
            collide.joinsBodies = true;
    }
}

}  // namespace world_contacts

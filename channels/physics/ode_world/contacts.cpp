// Contact generation of the ODE World: the near callback that turns geometry pairs into contact
// joints with the shapes' surface settings, and the geometry class of ODE Body triangle meshes.
#include <algorithm>
#include <cmath>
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
// already made between the pair's bodies in this collide; if not, it is noted as made.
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

Kro_ODE_BodyCollision* OwnerOf(dGeomID collisionObject) {
    return *static_cast<Kro_ODE_BodyCollision**>(dGeomGetClassData(collisionObject));
}

int SphereCollider(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
    Kro_ODE_BodyCollision* body = OwnerOf(o1);
    if (!body) return 0;
    return int(body->CollideSphere(o2, static_cast<unsigned long>(flags), contacts, static_cast<unsigned long>(skip)));
}

int BoxCollider(dGeomID o1, dGeomID o2, int flags, dContactGeom* contacts, int skip) {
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
    pairCount = 0;
    if (++stamp == 0) {  // after four billion collides: every slot freed for good
        for (Pair& pair : pairs) pair.stamp = 0;
        stamp = 1;
    }
}

Collide::Pair& Collide::Slot(dBodyID first, dBodyID second) {
    const uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(first)), b = uint64_t(reinterpret_cast<uintptr_t>(second));
    const size_t mask = pairs.size() - 1;
    size_t i = size_t(((a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full)) >> 32) & mask;
    while (pairs[i].stamp == stamp && !(pairs[i].first == first && pairs[i].second == second)) i = (i + 1) & mask;
    return pairs[i];
}

Collide::Pair& Collide::Find(dBodyID first, dBodyID second) {
    if (2 * (pairCount + 1) > pairs.size()) {
        if (pairs.empty()) made.reserve(1024);
        std::vector<Pair> old(pairs.empty() ? 1024 : 2 * pairs.size());
        old.swap(pairs);
        for (const Pair& kept : old)
            if (kept.stamp == stamp) Slot(kept.first, kept.second) = kept;
    }
    Pair& pair = Slot(first, second);
    if (pair.stamp != stamp) {
        pair = {first, second, -1, stamp, 0};
        ++pairCount;
    }
    return pair;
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

    dContactGeom found[Kro_ODE_World::kMaxContacts] = {};
    int n = dCollide(o1, o2, Kro_ODE_World::kMaxContacts, found, sizeof(dContactGeom));
    if (n <= 0) return;
    const physics::ContactRows rows1(body1), rows2(body2);
    // The pair's entry and the contacts' surface, taken at the first contact that is made.
    Collide::Pair* pair = nullptr;
    dContact contact{};
    dReal worldCFM = 0;
    // Repeated contacts are looked up with the lower body first and the normal pointing from it.
    const bool swapped = std::less<dBodyID>()(body2, body1);
    for (int i = 0; i < n; ++i) {
        const dContactGeom& geom = found[i];
        double row = 0.0;
        if (!UsableContact(geom) || !rows1.Add(geom.pos, geom.normal, row) || !rows2.Add(geom.pos, geom.normal, row))
            continue;
        if (!pair) {
            pair = swapped ? &collide.Find(body2, body1) : &collide.Find(body1, body2);
            contact.surface = ContactSurface(world, *item1, *item2);
            worldCFM = dWorldGetCFM(world->GetWorldID());
        }
        const dReal flipped[3] = {-geom.normal[0], -geom.normal[1], -geom.normal[2]};
        if (Repeated(collide, *pair, geom.pos, swapped ? flipped : geom.normal)) continue;
        dContact made = contact;
        made.geom = geom;
        // The friction rows run along the directions ODE takes for a contact without its own (of
        // squared length below 2 with the normal's below 2); worked out only where they may raise
        // the slip.
        double friction = 0.0;
        if (!physics::SlipHolds(made.surface, rows1.Most(geom.pos) + rows2.Most(geom.pos))) {
            dVector3 along1, along2;
            dPlaneSpace(geom.normal, along1, along2);
            friction = std::max(rows1.Row(geom.pos, along1) + rows2.Row(geom.pos, along1),
                                rows1.Row(geom.pos, along2) + rows2.Row(geom.pos, along2));
        }
        physics::BoundContactMixing(made.surface, worldCFM, row, friction);
        dJointID joint = dJointCreateContact(world->GetWorldID(), world->GetContactGroupID(), &made);
        dJointAttach(joint, body1, body2);
        // A contact with friction holds its bodies along the normal and two directions across it.
        pair->rows += made.surface.mu > 0 ? 3 : 1;
    }
}

}  // namespace world_contacts

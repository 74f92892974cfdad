#pragma once
// The ODE World's collision callbacks: the contact callback of dSpaceCollide and the geometry
// class through which the triangle meshes of ODE Bodies collide.
#include <ode/ode.h>

class Kro_ODE_World;
class ODE_GeometryItem;

namespace world_contacts {
// Registers the collision-object geometry class; its class number, or -1.
int RegisterCollisionObjectClass();
// The surface of the contacts between two shapes: bounce (the mean when both bounce), the smaller
// mu, the larger slip, and the world's soft ERP and CFM (in the mode only when neither bounces).
dSurfaceParameters ContactSurface(Kro_ODE_World* world, const ODE_GeometryItem& item1, const ODE_GeometryItem& item2);
// dSpaceCollide's callback; `data` is the Kro_ODE_World.
void NearCallback(void* data, dGeomID o1, dGeomID o2);
}  // namespace world_contacts

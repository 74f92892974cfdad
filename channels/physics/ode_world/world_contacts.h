#pragma once
// The ODE World's collision callbacks: the contact callback of dSpaceCollide and the geometry
// class through which the triangle meshes of ODE Bodies collide.
#include <cstdint>
#include <vector>

#include <ode/ode.h>

#include "stamped_table.h"

class Kro_ODE_World;
class ODE_GeometryItem;

namespace world_contacts {
// Registers the collision-object geometry class; its class number, or -1.
int RegisterCollisionObjectClass();
// The surface of the contacts between two shapes: bounce (the mean when both bounce), the smaller
// mu, the larger slip, and the world's soft ERP and CFM (in the mode only when neither bounces).
dSurfaceParameters ContactSurface(Kro_ODE_World* world, const ODE_GeometryItem& item1, const ODE_GeometryItem& item2);
// The contacts made so far in one collide of a world's space, by pair of bodies (the lower body
// first, with normals pointing from it). The world keeps one for all its steps: each collide
// starts it anew without giving its memory back.
struct Collide {
    explicit Collide(Kro_ODE_World* world) : world(world) { made.reserve(1024); }
    // A new collide: no pair met, no contact made.
    void Begin();
    // A contact made: its point and normal, and the one made before it between the same pair (-1
    // for none).
    struct Made {
        dReal pos[3];
        dReal normal[3];
        int32_t previous;
    };
    // A pair of bodies met in this collide: the last contact made between them (-1 for none) and
    // the constraint rows of their contacts.
    struct Pair {
        int32_t last = -1;
        int32_t rows = 0;
    };
    // The pair's entry, added when the pair is new in this collide. It stays where it is until the
    // next pair is added.
    Pair& Find(dBodyID first, dBodyID second);
    // ContactSurface of two shapes, worked out again only where their settings or the world's
    // differ (bit for bit) from those of the pair asked for before in this collide: most shapes
    // of a scene share theirs. It stays as it is until the next call.
    const dSurfaceParameters& Surface(const ODE_GeometryItem& item1, const ODE_GeometryItem& item2);

    Kro_ODE_World* world;
    // The class number of the geometries that stand for triangle meshes (-1 for none).
    int meshClass = -1;
    std::vector<Made> made;
    world_tables::StampedTable<world_tables::BodyPair, Pair> pairs;
    // Whether a contact made joins two bodies, and the most rows a pair of a body and the static
    // world holds (its island's rows where no contact or joint joins it to another body).
    bool joinsBodies = false;
    int32_t mostStaticRows = 0;

private:
    // What ContactSurface reads: each shape's bounce, bounce velocity, mu and slip, the world's
    // soft ERP and CFM, and whether each shape bounces.
    struct SurfaceSettings {
        float values[10];
        bool useBounce[2];
    };
    SurfaceSettings SettingsOf(const ODE_GeometryItem& item1, const ODE_GeometryItem& item2);
    SurfaceSettings lastSettings{};
    dSurfaceParameters lastSurface{};
    bool lastSurfaceKept = false;
};
// dSpaceCollide's callback; `data` is a Collide. A contact that repeats one already made between
// the same two bodies (two shapes of a body in one place give the same contacts twice) is not
// made again: ODE's solver cannot always solve a system of repeated rows.
void NearCallback(void* data, dGeomID o1, dGeomID o2);
}  // namespace world_contacts

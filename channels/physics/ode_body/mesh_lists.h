#pragma once
// The lists the mesh colliders of an ODE Body fill during one call. The body keeps them from call
// to call, so that a collide allocates nothing once they have grown to its largest call.
#include <vector>

#include "physics/collision_object.h"
#include "physics/ode_body.h"

// A face push on a sphere: one per distinct face normal, as deep as its deepest triangle.
struct MeshFacePush {
    D3DXVECTOR3 normal;
    float depth;
};

struct Kro_ODE_BodyCollision::MeshLists {
    std::vector<CollisionTriangle> triangles;  // the query's triangles, in its order
    std::vector<dContactGeom> found;           // the box's contacts before the deepest are kept
    std::vector<double> foundX;                // each contact's x, beside it
    std::vector<double> nearest;               // each contact's distance to the nearest kept one
    std::vector<int> face;                     // each contact's face: the first contact of its normal
    std::vector<int> faceFirsts;               // the first contact of each face, in the order met
    std::vector<int> onFace;                   // how many contacts of each face are kept so far
    std::vector<MeshFacePush> faces;           // the sphere's face pushes
};

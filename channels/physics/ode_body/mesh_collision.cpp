// What the mesh colliders of an ODE Body keep from call to call: the lists they fill, the inverse
// of the last object matrix asked for, and the query box of a shape carried into object space.
#include <cstring>

#include "mesh_lists.h"
#include "mesh_triangles.h"

using mesh_collision::TransformCoord;

Kro_ODE_BodyCollision::MeshLists& Kro_ODE_BodyCollision::Lists() {
    if (!meshLists) meshLists = std::make_unique<MeshLists>();
    return *meshLists;
}

const D3DXMATRIX* Kro_ODE_BodyCollision::InverseOf(const D3DXMATRIX& m) {
    // Colliders ask for the same few object matrices over and over: the last one is kept.
    if (!inverseKept || std::memcmp(&m, &keptMatrix, sizeof m) != 0) {
        keptMatrix = m;
        keptInvertible = D3DXMatrixInverse(&keptInverse, nullptr, &m) != nullptr;
        inverseKept = true;
    }
    return keptInvertible ? &keptInverse : nullptr;
}

void Kro_ODE_BodyCollision::SetQueryBoxFromCorners(const D3DXVECTOR3& min, const D3DXVECTOR3& max,
                                                   const D3DXMATRIX& m) {
    for (int corner = 0; corner < 8; ++corner) {
        D3DXVECTOR3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z);
        p = TransformCoord(p, m);
        if (corner == 0) {
            queryBoxMin = queryBoxMax = p;
            continue;
        }
        D3DXVec3Minimize(&queryBoxMin, &queryBoxMin, &p);
        D3DXVec3Maximize(&queryBoxMax, &queryBoxMax, &p);
    }
}

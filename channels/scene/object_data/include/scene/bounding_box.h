#pragma once
// BoundingBox: an axis-aligned box (minimum corner, then maximum corner), returned by value by the
// object data channel and built by the 3D object from its surfaces' boxes; and the two box
// operations both need.
#include "d3dx8/d3dx8math.h"

struct BoundingBox {
    D3DXVECTOR3 min;
    D3DXVECTOR3 max;
};
static_assert(sizeof(BoundingBox) == 24);

namespace scene {

// The box around the eight corners of `box` transformed by `matrix` (D3DXVec3TransformCoord).
inline BoundingBox TransformBox(const BoundingBox& box, const D3DXMATRIX& matrix) {
    BoundingBox out;
    for (int corner = 0; corner < 8; ++corner) {
        D3DXVECTOR3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                      (corner & 4) ? box.max.z : box.min.z);
        D3DXVec3TransformCoord(&p, &p, &matrix);
        if (corner == 0) {
            out.min = out.max = p;
        } else {
            D3DXVec3Minimize(&out.min, &out.min, &p);
            D3DXVec3Maximize(&out.max, &out.max, &p);
        }
    }
    return out;
}

// The smallest box holding both.
inline BoundingBox UniteBoxes(const BoundingBox& a, const BoundingBox& b) {
    BoundingBox out;
    D3DXVec3Minimize(&out.min, &a.min, &b.min);
    D3DXVec3Maximize(&out.max, &a.max, &b.max);
    return out;
}

}  // namespace scene

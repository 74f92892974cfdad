#pragma once
// The texture-coordinate formulas of the object data channel, one vertex at a time. All
// arithmetic is in float. A box extent of 0 along an axis a formula divides by counts as 1, so a
// flat mesh maps to the middle of that axis instead of to infinities.
#include "d3dx8/d3dx8math.h"

namespace object_data {

// The mesh's box as the planar formulas use it: minimum, size (zero extents as 1) and centre.
struct MappingBox {
    D3DXVECTOR3 min;
    D3DXVECTOR3 size;
    D3DXVECTOR3 centre;
};
MappingBox MakeMappingBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max);

// 0 (x), 1 (y) or 2 (z): x when |x| is not below the others, else y when |y| > |z|, else z.
int DominantAxis(const D3DXVECTOR3& v);

// Planar projection along an axis (0, 1, 2): the box spread over 0..1, v = 1 at the minimum.
D3DXVECTOR2 PlanarUV(const D3DXVECTOR3& p, const MappingBox& box, int axis);
// Projection along the dominant axis of the normal: u from 0 to 1, v from 0 down to -1.
D3DXVECTOR2 CubicUV(const D3DXVECTOR3& p, const D3DXVECTOR3& normal, const MappingBox& box);
// u: the angle of the normal about y over a full turn; v: acos(ny) / pi (ny clamped to -1..1).
D3DXVECTOR2 SphereUV(const D3DXVECTOR3& normal);
// u as for the sphere; v the height within the box as in planar mapping.
D3DXVECTOR2 CylinderUV(const D3DXVECTOR3& p, const D3DXVECTOR3& normal, const MappingBox& box);

}  // namespace object_data

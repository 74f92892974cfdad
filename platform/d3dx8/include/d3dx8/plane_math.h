#pragma once
// Plane functions. Each writes to `out` and returns it; `out` may alias an input.
#include "d3dx8/export.h"
#include "d3dx8/matrix_type.h"
#include "d3dx8/plane_type.h"
#include "d3dx8/vector_types.h"

D3DX8_API float D3DXPlaneDot(const D3DXPLANE* p, const D3DXVECTOR4* v);
// Signed distance-like value a*x + b*y + c*z + d.
D3DX8_API float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v);
D3DX8_API float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v);
// Scales so that (a, b, c) has unit length; a zero normal gives the zero plane.
D3DX8_API D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p);
D3DX8_API D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal);
// Normal = normalise((p2 - p1) × (p3 - p1)): clockwise points seen from the front face the viewer.
D3DX8_API D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                                         const D3DXVECTOR3* p3);
// Where the line through a and b meets the plane; null when it is parallel to it.
D3DX8_API D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* a,
                                              const D3DXVECTOR3* b);
// Transforms a plane by m given as the inverse transpose of the point transform.
D3DX8_API D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m);

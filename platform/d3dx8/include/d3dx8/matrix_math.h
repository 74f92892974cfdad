#pragma once
// Matrix functions. Each writes to `out` and returns it; `out` may alias an input. All builders are
// for row vectors and a left-handed space (x right, y up, z into the screen, depth 0 to 1).
#include "d3dx8/export.h"
#include "d3dx8/matrix_type.h"
#include "d3dx8/plane_type.h"
#include "d3dx8/quaternion_type.h"
#include "d3dx8/vector_types.h"

D3DX8_API D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
D3DX8_API BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m);
D3DX8_API float D3DXMatrixDeterminant(const D3DXMATRIX* m);
// D3DXMatrixMultiply is declared with D3DXMATRIX (a × b: a acts first).
D3DX8_API D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// Null, with `out` untouched, when det(m) is 0 or the inverse does not fit a float; `determinant`
// (optional) receives det(m).
D3DX8_API D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);

D3DX8_API D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz);
D3DX8_API D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
// Rotations by `angle` radians, clockwise when looking along the axis towards the origin.
D3DX8_API D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle);
D3DX8_API D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);
D3DX8_API D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle);
// The axis need not be unit length; a zero axis gives the identity.
D3DX8_API D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);
D3DX8_API D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q);
// Roll about z first, then pitch about x, then yaw about y.
D3DX8_API D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);

D3DX8_API D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                                         const D3DXVECTOR3* up);
D3DX8_API D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zn, float zf);
D3DX8_API D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf);
D3DX8_API D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                                       float top, float zn, float zf);
D3DX8_API D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zn, float zf);
D3DX8_API D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                                 float top, float zn, float zf);

// Mirror in a plane (normalised first).
D3DX8_API D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane);
// Flattens geometry onto a plane (normalised first) as seen from a light: w = 0 is a direction
// light shining along -(x, y, z), w = 1 a point light at (x, y, z).
D3DX8_API D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane);

#pragma once
// Quaternion functions. Each writes to `out` and returns it; `out` may alias an input.
#include "d3dx8/export.h"
#include "d3dx8/matrix_type.h"
#include "d3dx8/quaternion_type.h"
#include "d3dx8/vector_types.h"

D3DX8_API D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out);
D3DX8_API float D3DXQuaternionLength(const D3DXQUATERNION* q);
D3DX8_API float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b);
// A zero quaternion stays zero.
D3DX8_API D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q);
D3DX8_API D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* out, const D3DXQUATERNION* q);
// The rotation that undoes q; a zero quaternion stays zero.
D3DX8_API D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q);
// D3DXQuaternionMultiply is declared with D3DXQUATERNION (a × b: a's rotation first).
D3DX8_API D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle);
// The rotation part of m (assumed orthonormal).
D3DX8_API D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m);
D3DX8_API D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll);
D3DX8_API void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle);
// Spherical interpolation along the shorter arc; t = 0 gives a, t = 1 gives b (or -b).
D3DX8_API D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                              const D3DXQUATERNION* b, float t);

#pragma once
// Vector functions. Each writes its result to `out` and returns `out`; `out` may alias an input.
// Normalising a zero vector gives the zero vector.
#include "d3dx8/export.h"
#include "d3dx8/matrix_type.h"
#include "d3dx8/vector_types.h"

D3DX8_API float D3DXVec2Length(const D3DXVECTOR2* v);
D3DX8_API float D3DXVec2Dot(const D3DXVECTOR2* a, const D3DXVECTOR2* b);
D3DX8_API D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v);
D3DX8_API D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* out, const D3DXVECTOR2* a, const D3DXVECTOR2* b, float s);
// (x, y, 0, 1) × m, divided by w.
D3DX8_API D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m);

D3DX8_API float D3DXVec3Length(const D3DXVECTOR3* v);
D3DX8_API float D3DXVec3LengthSq(const D3DXVECTOR3* v);
D3DX8_API float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DX8_API D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DX8_API D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DX8_API D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DX8_API D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s);
D3DX8_API D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s);
D3DX8_API D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DX8_API D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b);
D3DX8_API D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);
// (x, y, z, 1) × m, divided by w (left undivided when w is 0).
D3DX8_API D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 0) × m: direction only, no translation.
D3DX8_API D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (x, y, z, 1) × m, all four components.
D3DX8_API D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

D3DX8_API float D3DXVec4Length(const D3DXVECTOR4* v);
D3DX8_API float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b);
D3DX8_API D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v);
D3DX8_API D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m);

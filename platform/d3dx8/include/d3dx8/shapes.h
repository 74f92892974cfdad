#pragma once
// Shape builders. Every shape is centred on the origin with its main axis along z; vertices are a
// position and a normal (D3DFVF_XYZ | D3DFVF_NORMAL, 24 bytes); indices are a 16-bit triangle
// list, each face clockwise seen from the side its normal points to. `adjacency` (optional)
// receives three DWORDs per face: the face across each edge, or 0xFFFFFFFF.
// Invalid sizes or counts give D3DERR_INVALIDCALL, as does a shape of more than 65,535 vertices.
#include "d3dx8/mesh.h"

// Width along x, height along y, depth along z; four vertices per side with the side's normal.
D3DX8_API HRESULT D3DXCreateBox(IDirect3DDevice8* device, float width, float height, float depth,
                                ID3DXMesh** mesh, ID3DXBuffer** adjacency);
// Poles on ±z; slices around the axis (at least 2), stacks from pole to pole (at least 2).
D3DX8_API HRESULT D3DXCreateSphere(IDirect3DDevice8* device, float radius, UINT slices, UINT stacks,
                                   ID3DXMesh** mesh, ID3DXBuffer** adjacency);
// radius1 at z = -length/2, radius2 at +length/2 (0 makes a cone), closed by caps.
D3DX8_API HRESULT D3DXCreateCylinder(IDirect3DDevice8* device, float radius1, float radius2, float length,
                                     UINT slices, UINT stacks, ID3DXMesh** mesh, ID3DXBuffer** adjacency);
// A tube of radius `innerRadius` around a circle of radius `outerRadius` in the xy plane.
D3DX8_API HRESULT D3DXCreateTorus(IDirect3DDevice8* device, float innerRadius, float outerRadius, UINT sides,
                                  UINT rings, ID3DXMesh** mesh, ID3DXBuffer** adjacency);
// A regular polygon in the xy plane facing +z, sides of `length`, its centre the first vertex.
D3DX8_API HRESULT D3DXCreatePolygon(IDirect3DDevice8* device, float length, UINT sides, ID3DXMesh** mesh,
                                    ID3DXBuffer** adjacency);

#pragma once
// Building meshes from vertex and index lists, and the buffer object for adjacency.
#include <vector>

#include "d3dx8/mesh.h"
#include "d3dx8/vector_types.h"

namespace d3dx8 {

struct MeshVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
};
static_assert(sizeof(MeshVertex) == 24);

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<WORD> indices;  // 3 per face
};

// A managed-pool mesh on `device` holding `data`; adjacency too when asked for.
HRESULT CreateMesh(IDirect3DDevice8* device, const MeshData& data, ID3DXMesh** mesh, ID3DXBuffer** adjacency);

}  // namespace d3dx8

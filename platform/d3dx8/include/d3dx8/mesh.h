#pragma once
// D3DX meshes and buffers: a mesh is a vertex buffer and a 16-bit index buffer (a triangle list)
// made on a device; a buffer is a block of bytes.
#include "d3d8/d3d8.h"
#include "d3dx8/export.h"

struct ID3DXBuffer : public IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

constexpr DWORD D3DXMESH_MANAGED = 0x220;  // vertex and index buffers in the managed pool

struct ID3DXMesh : public IUnknown {
    // Draws the mesh's only subset (0) with the device's current states.
    virtual HRESULT DrawSubset(DWORD attribute) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** out) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** out) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** out) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;

protected:
    ~ID3DXMesh() = default;
};

using LPD3DXBUFFER = ID3DXBuffer*;
using LPD3DXMESH = ID3DXMesh*;

/*
 * Turns vertex and index lists into a drawable COM mesh. CreateMesh creates a managed-pool vertex
 * buffer of position-normal vertices and a 16-bit index buffer, and copies the data in through
 * Fill. It then hands both buffers to a Mesh, whose destructor releases them along with its own
 * device reference. Mesh draws everything as a single triangle-list subset, attribute 0. When
 * asked, CreateMesh also returns each face's neighbours across its three edges, computed by
 * Adjacency and wrapped in a Buffer.
 */
#include "mesh.h"

#include <cstring>
#include <map>
#include <new>

namespace d3dx8 {

namespace {

// Exposes an owned DWORD vector as an ID3DXBuffer; the reported size is in bytes.
class Buffer final : public win32::ComObject<ID3DXBuffer> {
public:
    explicit Buffer(std::vector<DWORD> data) : data_(std::move(data)) {}
    void* GetBufferPointer() override { return data_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(data_.size() * sizeof(DWORD)); }

private:
    std::vector<DWORD> data_;
};

class Mesh final : public win32::ComObject<ID3DXMesh> {
public:
    // Only the device gets a new reference; vb and ib arrive with the caller's reference, which
    // the mesh takes over.
    Mesh(IDirect3DDevice8* device, IDirect3DVertexBuffer8* vb, IDirect3DIndexBuffer8* ib, DWORD vertices, DWORD faces)
        : device_(device), vb_(vb), ib_(ib), vertices_(vertices), faces_(faces) {
        device_->AddRef();
    }
    ~Mesh() {
        vb_->Release();
        ib_->Release();
        device_->Release();
    }


    // Binds the buffers and draws faces_ triangles starting at index 0. The FVF code goes to
    // SetVertexShader, and the stride is the 24-byte MeshVertex.
    HRESULT DrawSubset(DWORD attribute) override {
        if (attribute != 0) return D3D_OK;  // no other subset: nothing to draw
        device_->SetVertexShader(GetFVF());
        device_->SetStreamSource(0, vb_, sizeof(MeshVertex));
        device_->SetIndices(ib_, 0);
        return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices_, 0, faces_);
    }
    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return D3DFVF_XYZ | D3DFVF_NORMAL; }
    DWORD GetOptions() override { return D3DXMESH_MANAGED; }
    HRESULT GetDevice(IDirect3DDevice8** out) override { return Hand(device_, out); }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** out) override { return Hand(vb_, out); }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** out) override { return Hand(ib_, out); }
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override { return vb_->Lock(0, 0, data, flags); }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override { return ib_->Lock(0, 0, data, flags); }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

private:
    // Adds a reference before handing the object out, so the caller owns and must release it.
    template <class T>
    static HRESULT Hand(T* object, T** out) {
        if (!out) return D3DERR_INVALIDCALL;
        object->AddRef();
        *out = object;
        return D3D_OK;
    }

    IDirect3DDevice8* device_;
    IDirect3DVertexBuffer8* vb_;
    IDirect3DIndexBuffer8* ib_;
    DWORD vertices_, faces_;
};

// For each face edge (a, b), the face holding the same edge the other way round.
std::vector<DWORD> Adjacency(const std::vector<WORD>& indices) {
    // Keys each directed edge by (from, to); a later face with the same directed edge overwrites
    // an earlier one. The second pass looks up each edge reversed, and entry e covers the edge
    // from corner e to corner e+1. Edges with no partner, or whose partner is the face itself,
    // keep 0xFFFFFFFF. Example: faces (0, 1, 2) and (2, 1, 3) share edge 1–2, so entry 1 of face 0
    // is 1 and entry 0 of face 1 is 0.
    std::map<std::pair<WORD, WORD>, DWORD> faceOfEdge;
    size_t faces = indices.size() / 3;
    for (size_t f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) faceOfEdge[{indices[f * 3 + e], indices[f * 3 + (e + 1) % 3]}] = static_cast<DWORD>(f);
    std::vector<DWORD> adjacency(faces * 3, 0xFFFFFFFF);
    for (size_t f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) {
            auto it = faceOfEdge.find({indices[f * 3 + (e + 1) % 3], indices[f * 3 + e]});
            if (it != faceOfEdge.end() && it->second != f) adjacency[f * 3 + e] = it->second;
        }
    return adjacency;
}

template <class Buffer8>
HRESULT Fill(Buffer8* buffer, const void* data, size_t bytes) {
    BYTE* p = nullptr;
    HRESULT hr = buffer->Lock(0, 0, &p, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(p, data, bytes);
    return buffer->Unlock();
}

}  // namespace

HRESULT CreateMesh(IDirect3DDevice8* device, const MeshData& data, ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
    // Cleared first so that a failed call leaves null here.
    if (adjacency) *adjacency = nullptr;
    const UINT vbBytes = static_cast<UINT>(data.vertices.size() * sizeof(MeshVertex));
    const UINT ibBytes = static_cast<UINT>(data.indices.size() * sizeof(WORD));
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    HRESULT hr = device->CreateVertexBuffer(vbBytes, 0, D3DFVF_XYZ | D3DFVF_NORMAL, D3DPOOL_MANAGED, &vb);
    // Each step runs only if all earlier ones succeeded, so hr ends up holding the first failure.
    if (SUCCEEDED(hr)) hr = device->CreateIndexBuffer(ibBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    if (SUCCEEDED(hr)) hr = Fill(vb, data.vertices.data(), vbBytes);
    if (SUCCEEDED(hr)) hr = Fill(ib, data.indices.data(), ibBytes);
    Mesh* made = nullptr;
    if (SUCCEEDED(hr)) {
        made = new (std::nothrow) Mesh(device, vb, ib, static_cast<DWORD>(data.vertices.size()),
                                       static_cast<DWORD>(data.indices.size() / 3));
        if (!made) hr = E_OUTOFMEMORY;
    }
    // Before a Mesh exists, the buffers are released here and *mesh is left unwritten.
    if (FAILED(hr)) {
        if (vb) vb->Release();
        if (ib) ib->Release();
        return hr;
    }
    if (adjacency) {
        *adjacency = new (std::nothrow) Buffer(Adjacency(data.indices));
        if (!*adjacency) {
            // The mesh now holds vb and ib, so releasing it takes the place of releasing them one
            // by one.
            made->Release();
            return E_OUTOFMEMORY;
        }
    }
    *mesh = made;
    return D3D_OK;
}

}  // namespace d3dx8

/*
 * Builds box, sphere, cylinder, torus and regular-polygon meshes. Each creator first calls Check,
 * which nulls *mesh and rejects a missing device or output, bad arguments, or a vertex count that
 * 16-bit indices cannot reach. It then appends vertices to a Builder and passes the finished lists
 * to CreateMesh through Finish. Builder's Add returns the new vertex's index, and its Face orients
 * each triangle by its vertex normals. Vertex counts are computed in 64 bits before the check, so
 * large slice or stack counts cannot wrap.
 */
#include "d3dx8/shapes.h"

#include <cmath>

#include "d3dx8/vector_math.h"
#include "mesh.h"

namespace {

using d3dx8::MeshData;
using d3dx8::MeshVertex;

constexpr float kPi = 3.14159265358979f;
constexpr uint64_t kMaxVertices = 65535;

struct Builder {
    MeshData data;

    // The WORD cast keeps every bit only because Check has already capped the vertex count.
    WORD Add(const D3DXVECTOR3& position, const D3DXVECTOR3& normal) {
        data.vertices.push_back({position, normal});
        return static_cast<WORD>(data.vertices.size() - 1);
    }

    // Emits the face clockwise seen from the side its vertex normals point to.
    void Face(WORD a, WORD b, WORD c) {
        const auto& v = data.vertices;
        // Compares the geometric normal (b − a) × (c − a) with the sum of the vertex normals and
        // swaps b and c when they disagree. Example: a = origin, b = +x, c = +y with normals +z
        // keeps a, b, c; with normals −z it emits a, c, b.
        D3DXVECTOR3 e1 = v[b].position - v[a].position, e2 = v[c].position - v[a].position, cross;
        D3DXVec3Cross(&cross, &e1, &e2);
        D3DXVECTOR3 n = v[a].normal + v[b].normal + v[c].normal;
        if (D3DXVec3Dot(&cross, &n) < 0) std::swap(b, c);
        data.indices.insert(data.indices.end(), {a, b, c});
    }

    // Split along the diagonal a–c.
    void Quad(WORD a, WORD b, WORD c, WORD d) {  // a b / d c around the quad
        Face(a, b, c);
        Face(a, c, d);
    }
};

D3DXVECTOR3 Around(float radius, float angle, float z) {
    return {radius * std::cos(angle), radius * std::sin(angle), z};
}

HRESULT Finish(IDirect3DDevice8* device, const Builder& b, ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
    return d3dx8::CreateMesh(device, b.data, mesh, adjacency);
}

// Common checks: a device, somewhere to put the mesh, and a vertex count 16-bit indices reach.
HRESULT Check(IDirect3DDevice8* device, ID3DXMesh** mesh, bool argumentsValid, uint64_t vertices) {
    if (mesh) *mesh = nullptr;
    if (!device || !mesh || !argumentsValid || vertices > kMaxVertices) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateBox(IDirect3DDevice8* device, float width, float height, float depth, ID3DXMesh** mesh,
                      ID3DXBuffer** adjacency) {
    // 24 vertices: each of the 6 sides gets its own 4 corners so that it carries a flat normal.
    // For axis 0 with sign +1, the normal is +x, u is +y and v is +z, and the corners are centre ±
    // u·half ± v·half.
    if (HRESULT hr = Check(device, mesh, width >= 0 && height >= 0 && depth >= 0, 24); FAILED(hr)) return hr;
    const D3DXVECTOR3 half(width / 2, height / 2, depth / 2);
    Builder b;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            // The side's normal along `axis`; u and v span the side.
            float n[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
            n[axis] = sign;
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            D3DXVECTOR3 normal(n), du(u), dv(v);
            D3DXVECTOR3 centre(n[0] * half.x, n[1] * half.y, n[2] * half.z);
            D3DXVECTOR3 hu(du.x * half.x, du.y * half.y, du.z * half.z), hv(dv.x * half.x, dv.y * half.y, dv.z * half.z);
            WORD first = b.Add(centre - hu - hv, normal);
            b.Add(centre + hu - hv, normal);
            b.Add(centre + hu + hv, normal);
            b.Add(centre - hu + hv, normal);
            b.Quad(first, first + 1, first + 2, first + 3);
        }
    return Finish(device, b, mesh, adjacency);
}

HRESULT D3DXCreateSphere(IDirect3DDevice8* device, float radius, UINT slices, UINT stacks, ID3DXMesh** mesh,
                         ID3DXBuffer** adjacency) {
    // Two poles plus stacks − 1 rings of slices vertices each; the guard keeps stacks − 1 from
    // wrapping before Check rejects stacks < 2. Example: 4 slices and 2 stacks give 6 vertices.
    uint64_t count = static_cast<uint64_t>(slices) * (stacks > 0 ? stacks - 1 : 0) + 2;
    if (HRESULT hr = Check(device, mesh, radius >= 0 && slices >= 2 && stacks >= 2, count); FAILED(hr)) return hr;
    Builder b;
    WORD top = b.Add({0, 0, radius}, {0, 0, 1});
    for (UINT i = 1; i < stacks; ++i) {
        float phi = kPi * i / stacks;
        for (UINT j = 0; j < slices; ++j) {
            D3DXVECTOR3 n = Around(std::sin(phi), 2 * kPi * j / slices, std::cos(phi));
            b.Add(n * radius, n);
        }
    }
    WORD bottom = b.Add({0, 0, -radius}, {0, 0, -1});
    // Ring vertices start at index 1, after the top pole, and slice % slices makes slice = slices
    // wrap to 0, which closes the ring.
    auto ring = [&](UINT stack, UINT slice) { return static_cast<WORD>(1 + (stack - 1) * slices + slice % slices); };
    for (UINT j = 0; j < slices; ++j) b.Face(top, ring(1, j), ring(1, j + 1));
    for (UINT i = 1; i + 1 < stacks; ++i)
        for (UINT j = 0; j < slices; ++j) b.Quad(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j));
    for (UINT j = 0; j < slices; ++j) b.Face(bottom, ring(stacks - 1, j), ring(stacks - 1, j + 1));
    return Finish(device, b, mesh, adjacency);
}

HRESULT D3DXCreateCylinder(IDirect3DDevice8* device, float radius1, float radius2, float length, UINT slices,
                           UINT stacks, ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
    // Side rows 0..stacks hold slices vertices each, and each end cap adds a centre plus its own
    // rim: slices·(stacks + 1) + 2·(slices + 1) = slices·(stacks + 3) + 2.
    uint64_t count = static_cast<uint64_t>(slices) * (static_cast<uint64_t>(stacks) + 3) + 2;
    bool valid = radius1 >= 0 && radius2 >= 0 && length >= 0 && slices >= 2 && stacks >= 1;
    if (HRESULT hr = Check(device, mesh, valid, count); FAILED(hr)) return hr;
    Builder b;
    // radius1 sits at z = −length/2 and radius2 at +length/2. Example: radius1 1, radius2 0 and
    // length 1 give lean 1, so the side normals tilt 45° towards +z, matching the cone's slope.
    const float z0 = -length / 2;
    // Side normals lean towards the narrower end.
    const float lean = length > 0 ? (radius1 - radius2) / length : 0.0f;
    auto angle = [&](UINT j) { return 2 * kPi * (j % slices) / slices; };

    WORD sideStart = static_cast<WORD>(b.data.vertices.size());
    for (UINT i = 0; i <= stacks; ++i) {
        float t = static_cast<float>(i) / stacks;
        float r = radius1 + (radius2 - radius1) * t;
        for (UINT j = 0; j < slices; ++j) {
            D3DXVECTOR3 n = Around(1, angle(j), lean);
            D3DXVec3Normalize(&n, &n);
            b.Add(Around(r, angle(j), z0 + length * t), n);
        }
    }
    auto side = [&](UINT i, UINT j) { return static_cast<WORD>(sideStart + i * slices + j % slices); };
    for (UINT i = 0; i < stacks; ++i)
        for (UINT j = 0; j < slices; ++j) b.Quad(side(i, j), side(i, j + 1), side(i + 1, j + 1), side(i + 1, j));

    // The caps reuse no side vertices, so their normals can point straight along ±z.
    for (float end : {-1.0f, 1.0f}) {
        float r = end < 0 ? radius1 : radius2;
        D3DXVECTOR3 normal(0, 0, end);
        WORD centre = b.Add({0, 0, end * length / 2}, normal);
        for (UINT j = 0; j < slices; ++j) b.Add(Around(r, angle(j), end * length / 2), normal);
        for (UINT j = 0; j < slices; ++j)
            b.Face(centre, static_cast<WORD>(centre + 1 + j), static_cast<WORD>(centre + 1 + (j + 1) % slices));
    }
    return Finish(device, b, mesh, adjacency);
}

HRESULT D3DXCreateTorus(IDirect3DDevice8* device, float innerRadius, float outerRadius, UINT sides, UINT rings,
                        ID3DXMesh** mesh, ID3DXBuffer** adjacency) {
    // The at lambda wraps both ring and side indices, so sides·rings vertices cover the surface
    // with no duplicated seam.
    uint64_t count = static_cast<uint64_t>(sides) * rings;
    bool valid = innerRadius >= 0 && outerRadius >= 0 && sides >= 3 && rings >= 3;
    if (HRESULT hr = Check(device, mesh, valid, count); FAILED(hr)) return hr;
    Builder b;
    for (UINT i = 0; i < rings; ++i) {
        float theta = 2 * kPi * i / rings;
        // outerRadius places each ring's centre on a circle around the z axis; innerRadius is the
        // tube's radius, and the unit normal n points out from that centre.
        D3DXVECTOR3 centre = Around(outerRadius, theta, 0);
        for (UINT j = 0; j < sides; ++j) {
            float phi = 2 * kPi * j / sides;
            D3DXVECTOR3 n = Around(std::cos(phi), theta, std::sin(phi));
            b.Add(centre + n * innerRadius, n);
        }
    }
    auto at = [&](UINT i, UINT j) { return static_cast<WORD>((i % rings) * sides + j % sides); };
    for (UINT i = 0; i < rings; ++i)
        for (UINT j = 0; j < sides; ++j) b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return Finish(device, b, mesh, adjacency);
}

HRESULT D3DXCreatePolygon(IDirect3DDevice8* device, float length, UINT sides, ID3DXMesh** mesh,
                          ID3DXBuffer** adjacency) {
    if (HRESULT hr = Check(device, mesh, length >= 0 && sides >= 3, static_cast<uint64_t>(sides) + 1); FAILED(hr))
        return hr;
    Builder b;
    const D3DXVECTOR3 up(0, 0, 1);
    // length is the side length: circumradius = length/(2·sin(π/sides)), so a hexagon with side 1
    // has circumradius 1.
    const float circumradius = length / (2 * std::sin(kPi / sides));
    WORD centre = b.Add({0, 0, 0}, up);
    for (UINT j = 0; j < sides; ++j) b.Add(Around(circumradius, 2 * kPi * j / sides, 0), up);
    for (UINT j = 0; j < sides; ++j) b.Face(centre, static_cast<WORD>(1 + j), static_cast<WORD>(1 + (j + 1) % sides));
    return Finish(device, b, mesh, adjacency);
}

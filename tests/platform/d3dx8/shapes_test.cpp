/*
 * Builds each D3DX stock shape on a test device and checks its counts, buffer layout, face
 * winding, where its vertices lie, how bad arguments are refused, and its adjacency output. Read
 * copies a mesh's vertex and index buffers into vectors so the tests can inspect them after
 * unlocking. kShapes pairs each creation call with the vertex and index counts it must produce.
 * The winding test walks kShapes in turn, while the other tests build their own meshes and release
 * each one before making the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../d3d8/device_fixture.h"
#include "d3dx8/d3dx8.h"

using d3d8test::DeviceFixture;

namespace {

// Mirrors the mesh's 24-byte vertex, a position followed by a normal of three floats each; Read
// reinterprets the locked vertex data with this layout.
struct Vertex {
    D3DXVECTOR3 p, n;
};

struct Contents {
    std::vector<Vertex> vertices;
    std::vector<WORD> indices;
};

// Locks each buffer read-only, copies it and unlocks it before going on, so the returned vectors
// are owned copies that outlive the locks. Indices are read as 16-bit values, three per face.
Contents Read(ID3DXMesh* mesh) {
    Contents c;
    BYTE* data = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    auto* v = reinterpret_cast<Vertex*>(data);
    c.vertices.assign(v, v + mesh->GetNumVertices());
    mesh->UnlockVertexBuffer();
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    auto* i = reinterpret_cast<WORD*>(data);
    c.indices.assign(i, i + mesh->GetNumFaces() * 3);
    mesh->UnlockIndexBuffer();
    return c;
}

using Make = std::function<HRESULT(IDirect3DDevice8*, ID3DXMesh**)>;

struct Shape {
    const char* name;
    Make make;
    DWORD vertices, indices;
    bool cone;  // collapsed apex triangles are allowed
};

// Each expected count follows from the call's parameters. The sphere's 266 vertices are two poles
// plus 24 slices times 11 inner rings, and its 528 faces give 1584 indices. The cylinder's 74 are
// two cap centres, 24 cap rim vertices and 12 slices times 4 side rings. The torus has 12 times 24
// vertices and twice as many faces. The polygon has its centre plus 12 rim vertices and one
// triangle per side. The box has four vertices and two triangles per face.
const Shape kShapes[] = {
    {"box", [](auto d, auto m) { return D3DXCreateBox(d, 1, 2, 3, m, nullptr); }, 24, 36, false},
    {"sphere", [](auto d, auto m) { return D3DXCreateSphere(d, 1, 24, 12, m, nullptr); }, 266, 1584, false},
    {"cylinder", [](auto d, auto m) { return D3DXCreateCylinder(d, 1, 0.5f, 2, 12, 3, m, nullptr); }, 74, 288, false},
    {"cone", [](auto d, auto m) { return D3DXCreateCylinder(d, 1, 0, 1, 12, 3, m, nullptr); }, 74, 288, true},
    {"torus", [](auto d, auto m) { return D3DXCreateTorus(d, 0.5f, 1, 12, 24, m, nullptr); }, 288, 1728, false},
    {"polygon", [](auto d, auto m) { return D3DXCreatePolygon(d, 3.141592f / 12, 12, m, nullptr); }, 13, 36, false},
};

}  // namespace

TEST(D3DXShapes, CountsFormatAndClockwiseWindingOfEveryFace) {
    DeviceFixture f(false);
    for (const Shape& shape : kShapes) {
        ID3DXMesh* mesh = nullptr;
        // ASSERT ends the whole test at the first shape that fails to build, because the lines
        // after it would use a null mesh.
        ASSERT_EQ(shape.make(f.device, &mesh), D3D_OK) << shape.name;
        EXPECT_EQ(mesh->GetNumVertices(), shape.vertices) << shape.name;
        EXPECT_EQ(mesh->GetNumFaces() * 3, shape.indices) << shape.name;
        EXPECT_EQ(mesh->GetFVF(), 0x012u);
        IDirect3DVertexBuffer8* vb = nullptr;
        mesh->GetVertexBuffer(&vb);
        D3DVERTEXBUFFER_DESC desc{};
        vb->GetDesc(&desc);
        // The buffer must be exactly the vertex count times 24 bytes, the size of Vertex, so
        // Read's reinterpretation covers the whole buffer and nothing more.
        EXPECT_EQ(desc.Size, shape.vertices * 24) << shape.name;
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        vb->Release();

        Contents c = Read(mesh);
        for (size_t face = 0; face < c.indices.size() / 3; ++face) {
            // at() throws on an index beyond the vertex count, so a bad index fails the test
            // instead of reading past the copy.
            const Vertex& a = c.vertices.at(c.indices[face * 3]);
            const Vertex& b = c.vertices.at(c.indices[face * 3 + 1]);
            const Vertex& d = c.vertices.at(c.indices[face * 3 + 2]);
            // A face passes when the cross product of its two edges from the first vertex points
            // the same way as the sum of its three vertex normals; this is the winding the test
            // name calls clockwise.
            D3DXVECTOR3 e1 = b.p - a.p, e2 = d.p - a.p, cross, n = a.n + b.n + d.n;
            D3DXVec3Cross(&cross, &e1, &e2);
            float facing = D3DXVec3Dot(&cross, &n);
            // When the top radius is 0, the cone's apex triangles have two or more vertices at the
            // tip, so their cross product is near zero and its sign means nothing. Only shapes
            // marked cone may skip such faces.
            if (shape.cone && std::fabs(D3DXVec3Length(&cross)) < 1e-6f) continue;
            EXPECT_GT(facing, 0.0f) << shape.name << " face " << face;
        }
        // A count of zero shows that creation handed back exactly one reference and that the test
        // kept none of its own.
        EXPECT_EQ(mesh->Release(), 0u);
    }
}

TEST(D3DXShapes, GeometryLiesWhereTheSizesSay) {
    DeviceFixture f(false);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateSphere(f.device, 2, 8, 4, &mesh, nullptr), D3D_OK);
    Contents c = Read(mesh);
    EXPECT_EQ(c.vertices.front().p, D3DXVECTOR3(0, 0, 2));  // poles on ±z
    EXPECT_EQ(c.vertices.back().p, D3DXVECTOR3(0, 0, -2));
    for (const Vertex& v : c.vertices) EXPECT_NEAR(D3DXVec3Length(&v.p), 2.0f, 1e-5f);
    mesh->Release();

    // A length of 4 puts the ends at z = -2 and z = 2. With two stacks the middle ring sits at z =
    // 0 and takes the average radius 0.75, so the expected radius is chosen by z: below 0 it is
    // the bottom radius 1, above 1.9 it is the top radius 0.5, and otherwise it is the middle
    // ring's.
    ASSERT_EQ(D3DXCreateCylinder(f.device, 1, 0.5f, 4, 8, 2, &mesh, nullptr), D3D_OK);
    c = Read(mesh);
    int caps = 0;
    for (const Vertex& v : c.vertices) {
        float r = std::hypot(v.p.x, v.p.y);
        if (r > 0.01f) {  // radius1 at the bottom, radius2 at the top
            EXPECT_NEAR(r, v.p.z < 0 ? 1.0f : v.p.z > 1.9f ? 0.5f : 0.75f, 1e-5f) << v.p.z;
        }
        if (r < 1e-6f) {  // cap centres
            ++caps;
            EXPECT_EQ(v.n, D3DXVECTOR3(0, 0, v.p.z < 0 ? -1.0f : 1.0f));
        }
    }
    // Exactly two on-axis vertices means one centre per cap and no side vertex on the axis.
    EXPECT_EQ(caps, 2);
    mesh->Release();

    ASSERT_EQ(D3DXCreateTorus(f.device, 0.25f, 1, 6, 8, &mesh, nullptr), D3D_OK);
    for (const Vertex& v : Read(mesh).vertices) {
        D3DXVECTOR3 centre(v.p.x, v.p.y, 0);
        D3DXVec3Normalize(&centre, &centre);
        D3DXVECTOR3 fromTube = v.p - centre;  // tube centre circle of radius 1
        // With a tube radius of 0.25 and a ring radius of 1, every vertex lies 0.25 from the
        // nearest point of the unit circle in the xy plane. That nearest point is the vertex's own
        // xy direction, normalised.
        EXPECT_NEAR(D3DXVec3Length(&fromTube), 0.25f, 1e-5f);
    }
    mesh->Release();

    ASSERT_EQ(D3DXCreatePolygon(f.device, 1, 6, &mesh, nullptr), D3D_OK);  // hexagon: circumradius = side
    c = Read(mesh);
    // The first vertex is the fan's centre; every other vertex lies on the rim and faces +z.
    EXPECT_EQ(c.vertices[0].p, D3DXVECTOR3(0, 0, 0));
    for (size_t i = 1; i < c.vertices.size(); ++i) {
        EXPECT_NEAR(D3DXVec3Length(&c.vertices[i].p), 1.0f, 1e-5f);
        EXPECT_EQ(c.vertices[i].n, D3DXVECTOR3(0, 0, 1));
    }
    mesh->Release();

    ASSERT_EQ(D3DXCreateBox(f.device, 2, 4, 6, &mesh, nullptr), D3D_OK);
    for (const Vertex& v : Read(mesh).vertices) {
        // Sizes 2, 4 and 6 are full widths, so every box vertex sits at a corner of half those,
        // ±1, ±2 and ±3. These halves are exact in float, which is why exact comparison works
        // here.
        EXPECT_EQ(std::fabs(v.p.x), 1.0f);
        EXPECT_EQ(std::fabs(v.p.y), 2.0f);
        EXPECT_EQ(std::fabs(v.p.z), 3.0f);
    }
    mesh->Release();
}

TEST(D3DXShapes, InvalidArgumentsAndTooManyVerticesMakeNoMesh) {
    DeviceFixture f(false);
    IDirect3DDevice8* d = f.device;
    // 65,535 vertices is the largest count accepted. A 256 by 256 torus makes 65,536 and is
    // refused, while 255 by 257 makes 65,535, as does the cylinder's 2 + 26 + 13 × 5039. The
    // wrapping case asks for 2 + 65,536 × 65,536 sphere vertices, which wraps to 2 in 32 bits and
    // must still be refused.
    const struct {
        const char* name;
        Make make;
        HRESULT expected;
    } cases[] = {
        {"sphere 1 slice", [](auto d, auto m) { return D3DXCreateSphere(d, 1, 1, 4, m, nullptr); }, D3DERR_INVALIDCALL},
        {"sphere 1 stack", [](auto d, auto m) { return D3DXCreateSphere(d, 1, 4, 1, m, nullptr); }, D3DERR_INVALIDCALL},
        {"negative radius", [](auto d, auto m) { return D3DXCreateSphere(d, -1, 4, 4, m, nullptr); }, D3DERR_INVALIDCALL},
        {"cylinder 0 stacks", [](auto d, auto m) { return D3DXCreateCylinder(d, 1, 1, 1, 4, 0, m, nullptr); },
         D3DERR_INVALIDCALL},
        {"torus 2 sides", [](auto d, auto m) { return D3DXCreateTorus(d, 1, 2, 2, 8, m, nullptr); }, D3DERR_INVALIDCALL},
        {"polygon 0 sides", [](auto d, auto m) { return D3DXCreatePolygon(d, 1, 0, m, nullptr); }, D3DERR_INVALIDCALL},
        {"negative box", [](auto d, auto m) { return D3DXCreateBox(d, 1, -1, 1, m, nullptr); }, D3DERR_INVALIDCALL},
        {"no device", [](auto, auto m) { return D3DXCreateBox(nullptr, 1, 1, 1, m, nullptr); }, D3DERR_INVALIDCALL},
        {"65,536 vertices", [](auto d, auto m) { return D3DXCreateTorus(d, 1, 2, 256, 256, m, nullptr); },
         D3DERR_INVALIDCALL},
        {"count wrapping 32 bits", [](auto d, auto m) { return D3DXCreateSphere(d, 1, 0x10000, 0x10001, m, nullptr); },
         D3DERR_INVALIDCALL},
        {"65,535 vertices", [](auto d, auto m) { return D3DXCreateTorus(d, 1, 2, 255, 257, m, nullptr); }, D3D_OK},
        {"65,535 cylinder vertices", [](auto d, auto m) { return D3DXCreateCylinder(d, 1, 1, 1, 13, 5038, m, nullptr); },
         D3D_OK},
    };
    for (const auto& c : cases) {
        // The output starts as a non-null dummy pointer so the test can see that a failing call
        // writes null rather than leaving it alone. The dummy is never dereferenced.
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
        EXPECT_EQ(c.make(d, &mesh), c.expected) << c.name;
        if (c.expected == D3D_OK) {
            EXPECT_EQ(mesh->GetNumVertices(), 65535u) << c.name;
            mesh->Release();
        } else {
            EXPECT_EQ(mesh, nullptr) << c.name;
        }
    }
}

TEST(D3DXShapes, AdjacencyAndDrawing) {
    DeviceFixture f(false);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    // A four-sided polygon is a fan of four triangles around the centre vertex. The adjacency
    // buffer holds three entries per face, one per edge, which makes 48 bytes.
    ASSERT_EQ(D3DXCreatePolygon(f.device, 1, 4, &mesh, &adjacency), D3D_OK);
    ASSERT_NE(adjacency, nullptr);
    ASSERT_EQ(adjacency->GetBufferSize(), 4u * 3 * sizeof(DWORD));
    const DWORD* a = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    int neighbours = 0;
    // An entry of all ones marks an edge with no neighbouring face.
    for (int i = 0; i < 12; ++i) neighbours += a[i] != 0xFFFFFFFF;
    EXPECT_EQ(neighbours, 8);  // each fan triangle meets two others; the rim edges are open
    adjacency->Release();

    f.device->BeginScene();
    EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
    f.device->EndScene();
    IDirect3DVertexBuffer8* bound = nullptr;
    UINT stride = 0;
    // DrawSubset leaves the mesh's vertex buffer bound on stream 0. The query returns it with an
    // added reference, which is released at once, and its stride must equal the 24-byte Vertex.
    f.device->GetStreamSource(0, &bound, &stride);
    EXPECT_EQ(stride, 24u);
    bound->Release();
    // Unbinds the stream and indices that DrawSubset set, so the device refers to none of the
    // mesh's buffers when the mesh's count is checked to reach zero.
    f.device->SetStreamSource(0, nullptr, 0);
    f.device->SetIndices(nullptr, 0);
    EXPECT_EQ(mesh->Release(), 0u);
}

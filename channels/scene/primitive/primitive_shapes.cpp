// The primitive channel: building the shapes.
#include <cmath>
#include <cstring>

#include "d3dx8/shapes.h"
#include "outside/float_channel.h"
#include "scene/channel_records.h"
#include "scene/primitive_channel.h"

namespace {

// The float of a complexity link with the fraction dropped (within the int range; NaN is 0).
int32_t Truncated(float value) {
    // NaN is the only float that is not equal to itself.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31. Clamping here keeps the cast below from
    // overflowing.
    if (value >= 2147483520.0f) return 2147483520;
    // -2^31 is exact as a float. It is written as -2147483647 - 1 because the literal 2147483648
    // does not fit an int.
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// Bytes of one vertex of a fixed-function format.
UINT StrideOf(DWORD fvf) {
    UINT stride = 0;
    // Only an XYZ position is counted. Each texture set is taken as two floats, so XYZ | NORMAL |
    // TEX1 gives 12 + 12 + 8 = 32 bytes.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) stride += 12;
    if (fvf & D3DFVF_NORMAL) stride += 12;
    if (fvf & D3DFVF_PSIZE) stride += 4;
    if (fvf & D3DFVF_DIFFUSE) stride += 4;
    if (fvf & D3DFVF_SPECULAR) stride += 4;
    stride += 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    return stride;
}

D3DXVECTOR3 ReadVector(const BYTE* at) {
    float f[3];
    std::memcpy(f, at, sizeof f);
    return D3DXVECTOR3(f[0], f[1], f[2]);
}

}  // namespace

// CreateShape takes the complexity from its link, drops the old vertex data and builds the current
// type: nothing for a polyline, BuildQuad for a quad, a D3DX mesh copied by CopyMesh for the rest.
void Kro_DX8_Primitive::CreateShape() {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    if (auto* value = GetChildOfType<Kro_FloatChannel>(kComplexity, KRO_FLOAT_CHANNEL_GUID))
        complexity = Truncated(value->GetFloat());
    if (GetVertexCount() > 0) Release();

    if (primitiveType == KRO_PRIMITIVE_POLYLINE) {
        shapeBuilt = true;
        return;
    }
    if (primitiveType == KRO_PRIMITIVE_QUAD) {
        BuildQuad();
        return;
    }
    // Counts as D3DX takes them: a negative complexity is a huge count, which D3DX refuses.
    const UINT c = static_cast<UINT>(complexity);
    const UINT quarter = static_cast<UINT>(static_cast<int32_t>(static_cast<float>(complexity) * 0.25f));
    ID3DXMesh* mesh = nullptr;
    HRESULT hr = D3DERR_INVALIDCALL;
    switch (primitiveType) {
        case KRO_PRIMITIVE_BOX: hr = D3DXCreateBox(device, 1.0f, 1.0f, 1.0f, &mesh, nullptr); break;
        case KRO_PRIMITIVE_SPHERE: hr = D3DXCreateSphere(device, 1.0f, 2u * c, c, &mesh, nullptr); break;
        case KRO_PRIMITIVE_CYLINDER:
            hr = D3DXCreateCylinder(device, 1.0f, 1.0f, 1.0f, c, quarter, &mesh, nullptr);
            break;
        case KRO_PRIMITIVE_CONE: hr = D3DXCreateCylinder(device, 1.0f, 0.0f, 1.0f, c, quarter, &mesh, nullptr); break;
        case KRO_PRIMITIVE_TORUS: hr = D3DXCreateTorus(device, 0.5f, 1.0f, c, 2u * c, &mesh, nullptr); break;
        case KRO_PRIMITIVE_POLYGON:
            // The zero case calls D3DX without dividing by zero. Otherwise the side length is π /
            // complexity, so 6 sides gives sides of about 0.524.
            hr = complexity == 0 ? D3DXCreatePolygon(device, 1.0f, 0, &mesh, nullptr)
                                 : D3DXCreatePolygon(device, 3.141592f / static_cast<float>(complexity), c, &mesh,
                                                     nullptr);
            break;
        default: break;
    }
    // After a failed build shapeBuilt keeps its value. The vertex data stays released.
    if (hr != D3D_OK || !mesh) {
        if (mesh) mesh->Release();
        RemapTexture();
        return;
    }
    const bool copied = CopyMesh(mesh);
    if (copied) {
        CreateVertexBuffer();
        shapeBuilt = true;
        // Box and polygon get cubic texture mapping, and types valued from sphere to cone get
        // spherical mapping. Any other type keeps the zero coordinates written by CopyMesh.
        if (primitiveType == KRO_PRIMITIVE_BOX || primitiveType == KRO_PRIMITIVE_POLYGON)
            CubicTexture(0, false);
        else if (primitiveType >= KRO_PRIMITIVE_SPHERE && primitiveType <= KRO_PRIMITIVE_CONE)
            MakeSphereTexture(0);
    }
    mesh->Release();
    if (copied) RemapTexture();
}

bool Kro_DX8_Primitive::CopyMesh(ID3DXMesh* mesh) {
    // CopyMesh gives false if either buffer cannot be locked. The counts set before the failure
    // stay.
    Release();
    const DWORD fvf = mesh->GetFVF();
    const UINT stride = StrideOf(fvf);
    const int count = static_cast<int>(mesh->GetNumVertices());
    SetVertexCount(count);
    BYTE* data = nullptr;
    if (mesh->LockVertexBuffer(D3DLOCK_READONLY, &data) != D3D_OK || !data) return false;
    for (int i = 0; i < count; ++i) {
        const BYTE* at = data + static_cast<size_t>(i) * stride;
        if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) {
            SetVertexPosition(ReadVector(at), i);
            at += 12;
        }
        if (fvf & D3DFVF_NORMAL) {
            D3DXVECTOR3 n = ReadVector(at);
            // Flipping negates each normal; the index order below is reversed to match.
            SetVertexNormal(polygonFlip ? -n : n, i);
        }
        for (int set = 0; set < kTextureSets; ++set)
            if (useTextureSet[set]) SetVertexTUCoord(set, D3DXVECTOR2(0.0f, 0.0f), i);
    }
    mesh->UnlockVertexBuffer();

    // The local bounding box is marked stale because the positions changed.
    localBoxValid = false;
    // Each face is three 16-bit indices, read straight from the index buffer.
    const int total = static_cast<int>(3 * mesh->GetNumFaces());
    SetIndexCount(total);
    if (mesh->LockIndexBuffer(D3DLOCK_READONLY, &data) != D3D_OK || !data) return false;
    for (int i = 0; i < total; ++i) {
        unsigned short index;
        std::memcpy(&index, data + 2 * static_cast<size_t>(i), 2);
        // Flipped: the list reversed, which reverses the winding of every triangle.
        SetIndex(index, polygonFlip ? total - 1 - i : i);
    }
    mesh->UnlockIndexBuffer();
    return true;
}

void Kro_DX8_Primitive::BuildQuad() {
    static const D3DXVECTOR3 corners[4] = {
        {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}};
    static const D3DXVECTOR2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // The triangles 0-2-3 and 0-1-2 cover the unit square facing -Z. Unlike CopyMesh, BuildQuad
    // ignores polygonFlip.
    static const unsigned short quadIndices[6] = {0, 2, 3, 0, 1, 2};
    Release();
    SetVertexCount(4);
    for (int i = 0; i < 4; ++i) {
        SetVertexPosition(corners[i], i);
        SetVertexNormal(D3DXVECTOR3(0.0f, 0.0f, -1.0f), i);
        for (int set = 0; set < kTextureSets; ++set)
            if (useTextureSet[set]) SetVertexTUCoord(set, uvs[i], i);
    }
    SetIndexCount(6);
    for (int i = 0; i < 6; ++i) SetIndex(quadIndices[i], i);
    CreateVertexBuffer();
    shapeBuilt = true;
    RemapTexture();
}

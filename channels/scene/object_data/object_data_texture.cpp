// The object data channel: texture-coordinate generation, offsets and scales, texture matrices.
#include <algorithm>

#include "outside/matrix_channel.h"
#include "scene/device_channel.h"
#include "scene/object_data_channel.h"
#include "texture_mapping.h"

namespace {

// Every public entry point runs this first, so a set number outside 0 .. kTextureSets - 1 is
// ignored, or answered with -1 or default offsets.
bool ValidSet(int set) { return set >= 0 && set < Kro_DX8_ObjectDataChannel::kTextureSets; }

// Texture-coordinate index values whose coordinates come from the camera-space normal or
// reflection vector (of coordinate index 0 or 1): these get the generation matrix.
bool CameraSpaceGenerated(DWORD index) {
    // Coordinate index 2 and above, and other generation modes such as camera-space position
    // (0x20000), do not match, so those stages keep whatever texture transform they had.
    return index == 0x10000 || index == 0x10001 || index == 0x30000 || index == 0x30001;
}

// Maps a camera-space vector (x, y, z) to u = 0.5 x + 0.5, v = -0.5 y - 0.5.
D3DXMATRIX GenerationMatrix() {
    // D3DX multiplies row vectors, so the last row is the translation: x from -1 to 1 gives u from
    // 0 to 1, and y = 1 gives v = -1.
    return D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, -0.5f, 0, 1);
}

}  // namespace

// Writes make(i) into every vertex of the set; callers must first check that the set is valid and
// its array exists, since nothing here does.
template <class Make>
void Kro_DX8_ObjectDataChannel::FillSet(int set, Make make) {
    for (int i = 0; i < vertexCount; ++i) texCoords[set][i] = make(i);
}

void Kro_DX8_ObjectDataChannel::Generate(int set, int type) {
    switch (type) {
        case KRO_MAPPING_PLANAR_X: PlanarTexture(set, 0); break;
        case KRO_MAPPING_PLANAR_Y: PlanarTexture(set, 1); break;
        case KRO_MAPPING_PLANAR_Z: PlanarTexture(set, 2); break;
        case KRO_MAPPING_CUBIC: CubicTexture(set, false); break;
        case KRO_MAPPING_SPHERE: MakeSphereTexture(set); break;
        case KRO_MAPPING_CYLINDER: MakeCylinderTexture(set); break;
        case KRO_MAPPING_CUBIC_MESH: CubicTexture(set, true); break;
        default: break;
    }
}

// The type is stored even when it is outside the generated range, so GetTextureMapping still
// reports it. Only a generated type rebuilds the coordinates and then the device buffer, which is
// invalidated before it is recreated.
void Kro_DX8_ObjectDataChannel::MapTexture(int set, int type, bool resetOffsets) {
    if (!ValidSet(set)) return;
    mappingType[set] = type;
    if (resetOffsets) texOffsets[set] = VertTUVOffset();
    if (type < KRO_MAPPING_PLANAR_X || type > KRO_MAPPING_CUBIC_MESH) return;
    Generate(set, type);
    InvalidateDeviceObjects();
    CreateVertexBuffer();
}

int Kro_DX8_ObjectDataChannel::GetTextureMapping(int set) { return ValidSet(set) ? mappingType[set] : -1; }

// Returns quietly when the set has no array: coordinates are only filled here, never allocated.
void Kro_DX8_ObjectDataChannel::PlanarTexture(int set, int axis) {
    if (!positions || !ValidSet(set) || !texCoords[set] || axis < 0 || axis > 2) return;
    D3DXVECTOR3 min, max;
    MakeObjectSizeBoundrys(min, max);
    object_data::MappingBox box = object_data::MakeMappingBox(min, max);
    FillSet(set, [&](int i) { return object_data::PlanarUV(positions[i], box, axis); });
}

// With fromFirstTriangle, the whole set becomes a planar projection along the dominant axis of the
// normal of vertices 0, 1 and 2, not of the first indexed triangle. Fewer than three vertices
// leave the set unchanged.
void Kro_DX8_ObjectDataChannel::CubicTexture(int set, bool fromFirstTriangle) {
    if (!positions || !normals || !ValidSet(set) || !texCoords[set]) return;
    if (fromFirstTriangle) {
        if (vertexCount < 3) return;
        D3DXVECTOR3 a = positions[1] - positions[0], b = positions[2] - positions[0], n;
        D3DXVec3Cross(&n, &a, &b);
        PlanarTexture(set, object_data::DominantAxis(n));
        return;
    }
    D3DXVECTOR3 min, max;
    MakeObjectSizeBoundrys(min, max);
    object_data::MappingBox box = object_data::MakeMappingBox(min, max);
    FillSet(set, [&](int i) { return object_data::CubicUV(positions[i], normals[i], box); });
}

void Kro_DX8_ObjectDataChannel::MakeSphereTexture(int set) {
    if (!positions || !normals || !ValidSet(set) || !texCoords[set]) return;
    FillSet(set, [&](int i) { return object_data::SphereUV(normals[i]); });
}

void Kro_DX8_ObjectDataChannel::MakeCylinderTexture(int set) {
    if (!positions || !normals || !ValidSet(set) || !texCoords[set]) return;
    D3DXVECTOR3 min, max;
    MakeObjectSizeBoundrys(min, max);
    object_data::MappingBox box = object_data::MakeMappingBox(min, max);
    FillSet(set, [&](int i) { return object_data::CylinderUV(positions[i], normals[i], box); });
}

// Copies the requested offsets into the applied ones, regenerates the set, then scales and offsets
// each coordinate. With scaleU 2 and offsetU 0.25, u 0.5 becomes 0.75; with scaleV 2 and offsetV
// 0.25, v 0.5 becomes 1.25, because U's offset is subtracted and V's is added.
void Kro_DX8_ObjectDataChannel::CalculateTextureCoords(int set) {
    if (!positions || !ValidSet(set) || !texCoords[set]) return;
    VertTUVOffset& r = texOffsets[set];
    r.offsetU = r.requestedOffsetU;
    r.offsetV = r.requestedOffsetV;
    MapTexture(set, mappingType[set], false);
    for (int i = 0; i < vertexCount; ++i) {
        D3DXVECTOR2& uv = texCoords[set][i];
        uv.x = uv.x * r.scaleU - r.offsetU;
        uv.y = uv.y * r.scaleV + r.offsetV;
    }
    InvalidateDeviceObjects();
    CreateVertexBuffer();
}

VertTUVOffset Kro_DX8_ObjectDataChannel::GetTUVOffSet(int set) {
    return ValidSet(set) ? texOffsets[set] : VertTUVOffset();
}

void Kro_DX8_ObjectDataChannel::SetTUVOffSet(int set, VertTUVOffset offsets) {
    if (!ValidSet(set)) return;
    texOffsets[set] = offsets;
    CalculateTextureCoords(set);
}

// All sets are regenerated first, then each is offset and scaled, which regenerates it once more
// before scaling.
void Kro_DX8_ObjectDataChannel::RemapTexture() {
    for (int set = 0; set < kTextureSets; ++set) MapTexture(set, mappingType[set], false);
    for (int set = 0; set < kTextureSets; ++set) CalculateTextureCoords(set);
}

// Stretches each axis of the set to 0 .. 1 from its own minimum and range: with u running from 2
// to 6, u = 3 maps to 0.25. An axis whose values are all equal is left as it is.
void Kro_DX8_ObjectDataChannel::NormalizeTexture(int set) {
    if (vertexCount <= 0 || !ValidSet(set) || !texCoords[set]) return;
    D3DXVECTOR2* uv = texCoords[set];
    D3DXVECTOR2 lo = uv[0], hi = uv[0];
    for (int i = 1; i < vertexCount; ++i) {
        lo.x = std::min(lo.x, uv[i].x), lo.y = std::min(lo.y, uv[i].y);
        hi.x = std::max(hi.x, uv[i].x), hi.y = std::max(hi.y, uv[i].y);
    }
    const float du = hi.x - lo.x, dv = hi.y - lo.y;
    for (int i = 0; i < vertexCount; ++i) {
        if (du != 0.0f) uv[i].x = (uv[i].x - lo.x) * (1.0f / du);
        if (dv != 0.0f) uv[i].y = (uv[i].y - lo.y) * (1.0f / dv);
    }
    InvalidateDeviceObjects();
    CreateVertexBuffer();
}

// Only stage 0 gets the two-component transform flag. Each stage then takes the matrix of a linked
// matrix child (stages 0 and 1 only), else the generation matrix when its coordinates are
// camera-space generated, else keeps its transform.
void Kro_DX8_ObjectDataChannel::StreamTextureMatrices() {
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    IDirect3DDevice8* device = Device();
    if (!device) return;
    graphics->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const D3DXMATRIX generation = GenerationMatrix();
    for (DWORD stage = 0; stage < static_cast<DWORD>(kTextureSets); ++stage) {
        const auto slot = static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage);
        // Stages 0 and 1 take the matrix of their link when one is linked.
        auto* linked = stage < 2 ? GetChildOfType<Kro_MatrixChannel>(static_cast<int>(stage), KRO_MATRIX_CHANNEL_GUID) : nullptr;
        if (linked) {
            D3DXMATRIX m = linked->GetMatrix();
            device->SetTransform(slot, &m);
            textureTransformsSet = true;
            continue;
        }
        DWORD index = 0;
        if (device->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &index) == D3D_OK &&
            CameraSpaceGenerated(index)) {
            device->SetTransform(slot, &generation);
            textureTransformsSet = true;
        }
    }
}

// The primitive channel: links, settings, change detection, drawing and the polyline.
#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/vector_channel.h"
#include "scene/channel_records.h"
#include "scene/device_channel.h"
#include "scene/primitive_channel.h"

// Kro_DX8_Primitive holds one shape's settings and vertex data and draws it each frame. The
// constructor sets up four links: two texture matrix sets, a float complexity and a wildcard
// information link. The setters only clear shapeBuilt, and CheckIfPrimitiveChange also compares
// the complexity link with the stored complexity, so UpdateData or CallChannel runs CreateShape at
// most once per call, however many settings changed. A built polyline has no mesh: CallChannel
// draws segments through the linked vector channels. Every other type is drawn by the base
// object-data channel. Only the two-point DrawLine sets an identity world transform; the polyline
// path keeps whatever world transform is current.
Kro_DX8_Primitive::Kro_DX8_Primitive() {
    SetChannelName("DX8 Primitive");
    SetChildCreationCount(3);
    SetChildCreateType(scene::MakeSingleLink(0, "Texture Matrix Set 0", "Matrix", KRO_MATRIX_CHANNEL_GUID, false),
                       kTextureMatrix0);
    SetChildCreateType(scene::MakeSingleLink(1, "Texture Matrix Set 1", "Matrix", KRO_MATRIX_CHANNEL_GUID, false),
                       kTextureMatrix1);
    SetChildCreateType(scene::MakeSingleLink(2, "Primitive Complexity", "Value", KRO_FLOAT_CHANNEL_GUID, false),
                       kComplexity);
    SetChildCreateType(
        scene::MakeSingleLink(-1, "Primitive Information", "Type depends on setting", KRO_WILDCARD_GUID, false),
        kInformation);
}

Kro_DX8_Primitive::~Kro_DX8_Primitive() = default;

bool Kro_DX8_Primitive::CheckIfPrimitiveChange() {
    // A shape never built, or cleared by a setter, always counts as changed. Without a complexity
    // link, no change is reported from it.
    if (!shapeBuilt) return true;
    auto* value = GetChildOfType<Kro_FloatChannel>(kComplexity, KRO_FLOAT_CHANNEL_GUID);
    return value && value->GetFloat() != static_cast<float>(complexity);
}

void Kro_DX8_Primitive::UpdateData() {
    if (CheckIfPrimitiveChange()) CreateShape();
}

void Kro_DX8_Primitive::CallChannel() {
    if (CheckIfPrimitiveChange()) CreateShape();
    // When no build has set shapeBuilt since the last setter call, nothing is drawn and the build
    // is tried again on the next call.
    if (!shapeBuilt) return;
    if (primitiveType == KRO_PRIMITIVE_POLYLINE)
        DrawLine();
    else
        Kro_DX8_ObjectDataChannel::CallChannel();
}

void Kro_DX8_Primitive::SetPrimitiveType(int type) {
    primitiveType = type;
    shapeBuilt = false;
}

int Kro_DX8_Primitive::GetPrimitiveType() { return primitiveType; }
bool Kro_DX8_Primitive::GetPolygonFlip() { return polygonFlip; }

void Kro_DX8_Primitive::SetPolygonFlip(bool flip) {
    polygonFlip = flip;
    shapeBuilt = false;
}

void Kro_DX8_Primitive::DrawSegment(IDirect3DDevice8* device, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    struct LineVertex {
        float x, y, z, u, v;
    };
    // The 20 bytes are a position (12) and one 2D texture coordinate (8), matching the FVF set
    // below and the stride passed to the draw.
    static_assert(sizeof(LineVertex) == 20);
    // u runs from 0 at `from` to 1 at `to`.
    const LineVertex vertices[2] = {{from.x, from.y, from.z, 0.0f, 0.0f}, {to.x, to.y, to.z, 1.0f, 0.0f}};
    const unsigned short lineIndices[2] = {0, 1};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    device->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 2, 1, lineIndices, D3DFMT_INDEX16, vertices, sizeof(LineVertex));
}

void Kro_DX8_Primitive::DrawLine(D3DXVECTOR3 from, D3DXVECTOR3 to) {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    D3DXMATRIX identity;
    // With an identity world matrix, `from` and `to` are taken as world coordinates.
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    DrawSegment(device, from, to);
}

void Kro_DX8_Primitive::DrawLine() {
    const int n = GetChildTypeCount(KRO_VECTOR_CHANNEL_GUID);
    // n linked points give n - 1 segments: 4 points draw 0-1, 1-2 and 2-3. A missing link skips
    // only the segments that touch it.
    if (n < 2) return;
    IDirect3DDevice8* device = Device();
    if (!device) return;
    for (int i = 0; i + 1 < n; ++i) {
        auto* a = static_cast<Kro_VectorChannel*>(GetChildFromLinkGuid(KRO_VECTOR_CHANNEL_GUID, i));
        auto* b = static_cast<Kro_VectorChannel*>(GetChildFromLinkGuid(KRO_VECTOR_CHANNEL_GUID, i + 1));
        if (a && b) DrawSegment(device, a->GetVector(), b->GetVector());
    }
}

// The 3D object channel: construction, the world matrix and movement, drawing the surfaces.
#include "morvane/engine_interface.h"
#include "outside/matrix_channel.h"
#include "outside/surface_channel.h"
#include "scene/channel_records.h"
#include "scene/device_channel.h"
#include "scene/object_channel.h"

Kro_DX8_ObjectChannel::Kro_DX8_ObjectChannel() {
    ChannelType device;
    device.type = device.baseType = KRO_DX8_DEVICE_GUID;
    // The device channel is looked up once, here; without an engine or a device channel it stays
    // null, and PrepareDraw then draws nothing.
    if (engine) deviceChannel = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(device, nullptr));
    if (!deviceChannel && engine) engine->showErrorMessage("Couldn't initialize Direct Graphics !");

    // There are three created links: the two matrices and the surface list, whose link number is
    // -1.
    SetChildCreationCount(3);
    SetChildCreateType(scene::MakeSingleLink(0, "Object Matrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, false),
                       kObjectMatrix);
    SetChildCreateType(scene::MakeSingleLink(1, "OffSetMatrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, false),
                       kOffsetMatrix);
    SetChildCreateType(scene::MakeSingleLink(-1, "Surfaces", "DX8 Surface", KRO_DX8_SURFACE_GUID, false), kSurfaces);

    SetChannelName("DX8 3D Object");
    D3DXMatrixIdentity(&objectMatrix);
}

Kro_DX8_ObjectChannel::~Kro_DX8_ObjectChannel() = default;

void Kro_DX8_ObjectChannel::OneTimeInitialize() {}

void Kro_DX8_ObjectChannel::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_DX8_DEVICE_GUID, dependencies);
}

D3DXMATRIX Kro_DX8_ObjectChannel::GetObjectMatrix() {
    // After the first call in a frame the stored matrix is returned, so movement is measured once
    // per frame.
    if (!CheckRenderCount()) return objectMatrix;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Without an object matrix the result is identity and the offset is not read.
    if (Kro_MatrixChannel* object = GetOrientation()) {
        m = object->GetMatrix();
        // The offset acts first: a point is moved by it, then by the object matrix.
        if (Kro_MatrixChannel* offset = GetOffset()) {
            D3DXMATRIX o = offset->GetMatrix();
            D3DXMatrixMultiply(&m, &o, &m);
        }
    }
    objectMatrix = m;
    const D3DXVECTOR3 position(m._41, m._42, m._43);
    // On the first computation the position serves as its own previous one, so the first delta is
    // zero.
    if (!positionSeen) {
        previousPosition = position;
        positionSeen = true;
    }
    deltaMovement = position - previousPosition;
    // From here on previousPosition holds the latest position, and GetPosition subtracts the delta
    // to get back the one before: a move from (0, 0, 0) to (2, 0, 0) gives a delta of (2, 0, 0)
    // and GetPosition (0, 0, 0).
    previousPosition = position;
    // The world box follows the matrix only while full object culling is on.
    if (useFullObjectCulling) DoTransFormMinMax(m);
    return m;
}

Kro_MatrixChannel* Kro_DX8_ObjectChannel::GetOrientation() {
    return GetChildOfType<Kro_MatrixChannel>(kObjectMatrix, KRO_MATRIX_CHANNEL_GUID);
}

Kro_MatrixChannel* Kro_DX8_ObjectChannel::GetOffset() {
    return GetChildOfType<Kro_MatrixChannel>(kOffsetMatrix, KRO_MATRIX_CHANNEL_GUID);
}

Kro_DX8_SurfaceChannel* Kro_DX8_ObjectChannel::Getsurface(int index) {
    return GetChildOfType<Kro_DX8_SurfaceChannel>(index + kFirstSurfaceEntry, KRO_DX8_SURFACE_GUID);
}

// The child entries are the two matrices, the n surfaces and the list's own entry, so n is the
// count less 3.
int Kro_DX8_ObjectChannel::GetSurfaceCount() { return GetChildCount() - 3; }

D3DXVECTOR3 Kro_DX8_ObjectChannel::GetDeltaMovement() {
    GetObjectMatrix();
    return deltaMovement;
}

void Kro_DX8_ObjectChannel::SetDeltaMovement(D3DXVECTOR3 delta) { deltaMovement = delta; }

D3DXVECTOR3 Kro_DX8_ObjectChannel::GetPosition() {
    GetObjectMatrix();
    return previousPosition - deltaMovement;
}

Kro_DX8_SurfaceChannel* Kro_DX8_ObjectChannel::SurfaceAt(int entry) {
    Vek_Channel* child = GetChild(entry);
    return scene::HasBaseType(child, KRO_DX8_SURFACE_GUID) ? static_cast<Kro_DX8_SurfaceChannel*>(child) : nullptr;
}

bool Kro_DX8_ObjectChannel::PrepareDraw(D3DXMATRIX* matrix) {
    *matrix = GetObjectMatrix();
    IDirect3DDevice8* device = deviceChannel ? deviceChannel->GetDirect3dDevice() : nullptr;
    if (!device) return false;
    device->SetTransform(D3DTS_WORLD, matrix);
    // Without culling everything is drawn; with it, the world box refreshed by GetObjectMatrix
    // goes to the frustum test.
    return !useFullObjectCulling || deviceChannel->CheckAABBVisible(worldMin, worldMax);
}

void Kro_DX8_ObjectChannel::DrawPass(const D3DXMATRIX& matrix, bool transparent) {
    // The loop also reaches the list's own entry; SurfaceAt turns any non-surface child into null,
    // which is skipped here.
    for (int entry = kFirstSurfaceEntry; entry < GetChildCount(); ++entry) {
        Kro_DX8_SurfaceChannel* surface = SurfaceAt(entry);
        if (!surface) continue;
        // Each surface receives the world matrix before it draws.
        surface->SetObjectMatrix(matrix);
        if (transparent)
            surface->DrawTransparent();
        else
            surface->DrawOpaque();
    }
}

void Kro_DX8_ObjectChannel::CallChannel() {
    D3DXMATRIX m;
    if (!PrepareDraw(&m)) return;
    // One preparation serves both passes, so every opaque part is drawn before any transparent
    // one.
    DrawPass(m, false);
    DrawPass(m, true);
}

void Kro_DX8_ObjectChannel::DrawSurfaces() {
    D3DXMATRIX m;
    // Calling this and DrawTransparentSurfaces in one frame prepares twice, but the second
    // GetObjectMatrix returns the stored matrix without measuring movement again.
    if (PrepareDraw(&m)) DrawPass(m, false);
}

void Kro_DX8_ObjectChannel::DrawTransparentSurfaces() {
    D3DXMATRIX m;
    if (PrepareDraw(&m)) DrawPass(m, true);
}

bool Kro_DX8_ObjectChannel::GetIfObjectIsVisible() {
    GetObjectMatrix();
    // Without a device channel the object counts as visible.
    return !deviceChannel || deviceChannel->CheckAABBVisible(worldMin, worldMax);
}

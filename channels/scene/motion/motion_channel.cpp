/*
 * Implements the motion channel. The constructor declares its five links. GetMatrix reads the
 * linked position, rotation and size vectors and the look-at and parent matrices, hands them to
 * ComposeMotion or ComposeLookAt, applies the begin matrix and writes the result to the base's
 * matrix store. The Get accessors return a link's child only when it has the expected type, so
 * every user of a link sees null for a child of another type. A per-frame check makes the work run
 * once per frame.
 */
#include "scene/motion_channel.h"

#include <new>

#include "scene/channel_records.h"
#include "scene/motion_matrix.h"

Kro_DX8_MotionChannel::Kro_DX8_MotionChannel() {
    SetChannelName("DX8 Motion");
    SetChildCreationCount(0);
    using scene::MakeSingleLink;
    // The last argument is true only for the three vector links, the ones created with the
    // channel.
    SetChildCreateType(MakeSingleLink(kPosition, "Position Vector", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true), 0);
    SetChildCreateType(MakeSingleLink(kRotation, "Rotation Vector", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true), 1);
    SetChildCreateType(MakeSingleLink(kSize, "Size Vector", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true), 2);
    SetChildCreateType(MakeSingleLink(kLookAt, "Look At Matrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, false), 3);
    SetChildCreateType(MakeSingleLink(kParent, "Parent Matrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, false), 4);
}

Kro_DX8_MotionChannel::~Kro_DX8_MotionChannel() { delete beginMatrix; }

void Kro_DX8_MotionChannel::OneTimeInitialize() {
    if (Kro_VectorChannel* size = GetScale()) size->SetVector(D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    if (Kro_VectorChannel* position = GetPosition()) position->SetVector(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    if (Kro_VectorChannel* rotation = GetRotation()) rotation->SetVector(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

void Kro_DX8_MotionChannel::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_MATRIX_CHANNEL_GUID, dependencies);
}

D3DXMATRIX Kro_DX8_MotionChannel::GetMatrix() {
    // Later calls in the same frame return the matrix stored by the first.
    if (!CheckRenderCount()) return StoredMatrix();

    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // With fewer than three children the links are not read at all: the result is identity,
    // followed only by the begin matrix.
    if (GetChildCount() >= 3) {
        Kro_VectorChannel* positionChild = GetPosition();
        Kro_VectorChannel* rotationChild = GetRotation();
        Kro_VectorChannel* sizeChild = GetScale();
        D3DXVECTOR3 position = positionChild ? positionChild->GetVector() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 rotation = rotationChild ? rotationChild->GetVector() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 size = sizeChild ? sizeChild->GetVector() : D3DXVECTOR3(1.0f, 1.0f, 1.0f);
        Kro_MatrixChannel* lookAt = GetLookAt();
        Kro_MatrixChannel* parent = GetParent();
        D3DXMATRIX lookAtMatrix;
        // Both linked matrices are fetched up front; in the look-at case the parent only moves the
        // eye, and its rotation does not reach the result.
        if (lookAt) lookAtMatrix = lookAt->GetMatrix();
        D3DXMATRIX parentMatrix;
        if (parent) parentMatrix = parent->GetMatrix();

        if (!lookAt) {
            m = scene::ComposeMotion(position, rotation, size);
            if (parent) m = m * parentMatrix;
        } else {
            D3DXVECTOR3 eye = position;
            // TransformCoord treats the position as a point, so the parent's translation moves the
            // eye too.
            if (parent) D3DXVec3TransformCoord(&eye, &position, &parentMatrix);
            // The target is the look-at matrix's translation row.
            D3DXVECTOR3 target(lookAtMatrix._41, lookAtMatrix._42, lookAtMatrix._43);
            m = scene::ComposeLookAt(eye, target, size);
        }
    }
    // With row vectors, begin × m applies the begin matrix to a point first.
    if (beginMatrix) m = *beginMatrix * m;
    StoredMatrix() = m;
    return m;
}

Kro_VectorChannel* Kro_DX8_MotionChannel::GetPosition() {
    return GetChildOfType<Kro_VectorChannel>(kPosition, KRO_VECTOR_CHANNEL_GUID);
}

Kro_VectorChannel* Kro_DX8_MotionChannel::GetRotation() {
    return GetChildOfType<Kro_VectorChannel>(kRotation, KRO_VECTOR_CHANNEL_GUID);
}

Kro_VectorChannel* Kro_DX8_MotionChannel::GetScale() {
    return GetChildOfType<Kro_VectorChannel>(kSize, KRO_VECTOR_CHANNEL_GUID);
}

Kro_MatrixChannel* Kro_DX8_MotionChannel::GetParent() {
    return GetChildOfType<Kro_MatrixChannel>(kParent, KRO_MATRIX_CHANNEL_GUID);
}

Kro_MatrixChannel* Kro_DX8_MotionChannel::GetLookAt() {
    return GetChildOfType<Kro_MatrixChannel>(kLookAt, KRO_MATRIX_CHANNEL_GUID);
}

void Kro_DX8_MotionChannel::SetBeginMatrix(D3DXMATRIX matrix) {
    // The matrix is allocated once and reused; if allocation fails, no begin matrix is kept and
    // GetMatrix goes on without one.
    if (!beginMatrix) beginMatrix = new (std::nothrow) D3DXMATRIX;
    if (beginMatrix) *beginMatrix = matrix;
}

/*
 * Implements the plain matrix channel. Every access goes through StoredMatrix, so when a derived
 * class points matrixStore elsewhere, reads, sets, links and the file record all use that matrix.
 */
#include "outside/matrix_channel.h"

#include "morvane/tagged_file.h"
#include "outside/plain_value.h"

// matrixStore is set before the body runs, so it names ownMatrix, which the body then makes the
// identity.
Kro_MatrixChannel::Kro_MatrixChannel() : matrixStore(&ownMatrix) {
    D3DXMatrixIdentity(&ownMatrix);
    SetChannelName("Matrix");
    SetChildCreationCount(0);
    SetChildCreateType(outside::ValueLink("Matrix", KRO_MATRIX_CHANNEL_GUID), 0);
}

Kro_MatrixChannel::~Kro_MatrixChannel() = default;

void Kro_MatrixChannel::CallChannel() { GetMatrix(); }

D3DXMATRIX Kro_MatrixChannel::GetMatrix() {
    if (CheckRenderCount())
        outside::ReadLinkedValue<Kro_MatrixChannel>(this, KRO_MATRIX_CHANNEL_GUID, StoredMatrix(),
                                                    [](Kro_MatrixChannel* child) { return child->GetMatrix(); });
    return StoredMatrix();
}

void Kro_MatrixChannel::SetMatrix(D3DXMATRIX matrix) {
    StoredMatrix() = matrix;
    CheckRenderCount();  // the set matrix is this frame's: a linked one does not replace it now
}

bool Kro_MatrixChannel::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    const D3DXMATRIX& m = StoredMatrix();
    // The 64 bytes are written starting at _11, the first of the sixteen floats held row by row.
    saver.SaveTagBlock(kMatrixTag, &m._11, sizeof(D3DXMATRIX));
    return true;
}

bool Kro_MatrixChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    outside::LoadValueTag(loader, kMatrixTag, &StoredMatrix()._11, sizeof(D3DXMATRIX), this);
    return true;
}

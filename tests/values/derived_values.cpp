/*
 * These getters recompute only when CheckRenderCount allows, counting computations in frames, and
 * otherwise return the stored value. CountingFloat's third computation gives 30. RelayFloat adds 1
 * to its linked float, or to 0 without one.
 */
#include "derived_values.h"

D3DXMATRIX CountingMatrix::GetMatrix() {
    if (CheckRenderCount()) {
        ++frames;
        D3DXMatrixTranslation(matrixStore, static_cast<float>(frames), 0.0f, 0.0f);
    }
    return *matrixStore;
}

float CountingFloat::GetFloat() {
    if (CheckRenderCount()) value = 10.0f * static_cast<float>(++frames);
    return value;
}

float RelayFloat::GetFloat() {
    if (CheckRenderCount()) {
        ++frames;
        auto* linked = static_cast<Kro_FloatChannel*>(GetChildFromLinkGuid(KRO_FLOAT_CHANNEL_GUID, 0));
        value = (linked ? linked->GetFloat() : 0.0f) + 1.0f;
    }
    return value;
}

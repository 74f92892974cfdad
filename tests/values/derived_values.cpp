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

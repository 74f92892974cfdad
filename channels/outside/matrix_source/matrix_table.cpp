/*
 * Keeps matrices in an ordered map keyed by any int index. Every read records its index as the
 * last index, and a read of an index with no matrix stored returns the identity matrix.
 */
#include "matrix_table.h"

MatrixTable::MatrixTable() {
    SetChannelName("Matrix Source");
    SetChildCreationCount(0);
}

// Replaces any matrix already stored at this index.
void MatrixTable::SetIndexedMatrix(int index, D3DXMATRIX matrix) { matrices[index] = matrix; }

int MatrixTable::GetIndexedMatrixCount() { return static_cast<int>(matrices.size()); }

int MatrixTable::GetLastIndex() { return lastIndex; }

D3DXMATRIX MatrixTable::GetIndexedMatrix(int index) {
    // Recorded even when the index holds no matrix.
    lastIndex = index;
    auto found = matrices.find(index);
    if (found != matrices.end()) return found->second;
    D3DXMATRIX identity;
    return *D3DXMatrixIdentity(&identity);
}

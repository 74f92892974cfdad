/*
 * Declares a channel that holds a sparse index-to-matrix map and the index most recently read,
 * which is 0 until the first read.
 */
#pragma once
// MatrixTable: the indexed matrix source (IndexedMatrixSourceChannel) of this library.
#include <map>

#include "outside/indexed_matrix_source.h"

class MatrixTable final : public IndexedMatrixSourceChannel {
public:
    MatrixTable();

    void SetIndexedMatrix(int index, D3DXMATRIX matrix) override;
    int GetIndexedMatrixCount() override;
    int GetLastIndex() override;
    D3DXMATRIX GetIndexedMatrix(int index) override;

private:
    std::map<int, D3DXMATRIX> matrices;
    int lastIndex = 0;
};

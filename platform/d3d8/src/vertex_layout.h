#pragma once
// Where each part of a flexible-format vertex lies, and how many vertices a draw reads.
#include <cstdint>

#include "d3d8/transforms.h"
#include "d3d8/vertex_formats.h"

namespace d3d8 {

struct VertexLayout {
    bool valid = false;
    bool pretransformed = false;  // XYZRHW: x, y in pixels, z depth, then 1/w
    UINT stride = 0;
    int position = -1, normal = -1, pointSize = -1, diffuse = -1, specular = -1;
    UINT texSets = 0;
    int texOffset[8] = {};
    int texSize[8] = {};  // floats per set
};

// Layout of an FVF code; invalid for codes with no position or unknown bits.
VertexLayout LayoutOf(DWORD fvf);

// Vertices (or indices) a draw of `count` primitives reads; 0 for an unknown type.
uint64_t VerticesFor(D3DPRIMITIVETYPE type, uint64_t primitiveCount);

}  // namespace d3d8

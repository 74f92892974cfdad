/*
 * LayoutOf places the FVF components in a fixed order, each present one at the byte offset after
 * the previous one, and leaves absent ones at -1; the final offset is the stride. VerticesFor
 * turns a primitive count into a vertex or index count.
 */
#include "vertex_layout.h"

namespace d3d8 {

VertexLayout LayoutOf(DWORD fvf) {
    VertexLayout l;
    constexpr DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                            D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;
    // Any bit outside the known components leaves the layout invalid.
    if ((fvf & ~known) != 0) return l;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    UINT offset = 0;
    if (position == D3DFVF_XYZ) {
        offset = 12;
    } else if (position == D3DFVF_XYZRHW) {
        l.pretransformed = true;
        offset = 16;
    } else if (position >= D3DFVF_XYZB1) {
        offset = 12 + 4 * ((position - D3DFVF_XYZ) / 2);  // blend weights follow the position
    } else {
        return l;
    }
    l.position = 0;
    if (fvf & D3DFVF_NORMAL) { l.normal = offset; offset += 12; }
    if (fvf & D3DFVF_PSIZE) { l.pointSize = offset; offset += 4; }
    if (fvf & D3DFVF_DIFFUSE) { l.diffuse = offset; offset += 4; }
    if (fvf & D3DFVF_SPECULAR) { l.specular = offset; offset += 4; }
    l.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // More than 8 sets would overrun texOffset and texSize, so the layout stays invalid.
    if (l.texSets > 8) return l;
    static constexpr int floatsForFormat[4] = {2, 3, 4, 1};
    for (UINT i = 0; i < l.texSets; ++i) {
        l.texOffset[i] = offset;
        // Each set has two format bits, starting at bit 16: 0 gives 2 floats, 1 gives 3, 2 gives 4
        // and 3 gives 1.
        l.texSize[i] = floatsForFormat[(fvf >> (i * 2 + 16)) & 3];
        offset += 4 * l.texSize[i];
    }
    // Example: position, normal, diffuse and one two-float set give offsets 0, 12, 24 and 28, and
    // a stride of 36.
    l.stride = offset;
    l.valid = true;
    return l;
}

uint64_t VerticesFor(D3DPRIMITIVETYPE type, uint64_t n) {
    switch (type) {
        case D3DPT_POINTLIST: return n;
        case D3DPT_LINELIST: return 2 * n;
        case D3DPT_LINESTRIP: return n + 1;
        case D3DPT_TRIANGLELIST: return 3 * n;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return n + 2;
    }
    return 0;
}

}  // namespace d3d8

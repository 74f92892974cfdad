#pragma once
// Reads back the vertices the font drew last: its vertex buffer stays bound to stream 0 after a
// draw, and the recording device keeps the buffer's bytes.
#include <vector>

#include "d3d8/d3d8.h"
#include "texture_font.h"

inline std::vector<textout::FontVertex> LastGlyphRun(IDirect3DDevice8* device, int glyphs) {
    std::vector<textout::FontVertex> out;
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT stride = 0;
    device->GetStreamSource(0, &buffer, &stride);
    if (!buffer) return out;
    BYTE* data = nullptr;
    if (stride == sizeof(textout::FontVertex) && SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
        auto* v = reinterpret_cast<textout::FontVertex*>(data);
        out.assign(v, v + glyphs * 6);
        buffer->Unlock();
    }
    buffer->Release();
    return out;
}

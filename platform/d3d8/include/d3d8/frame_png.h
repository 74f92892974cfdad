#pragma once
// PNG files of presented frames (RGBA, top row first).
#include "d3d8/math_types.h"
#include "win32/window.h"

namespace d3d8 {

// Writes through a temporary file in the same folder, renamed over `path` on success.
D3D8_API bool WriteFramePng(const win32::WindowFrame& frame, const char* path);
// Reads an 8-bit RGBA or RGB PNG (RGB gets alpha 255); false on anything else or a damaged file.
D3D8_API bool ReadFramePng(const char* path, win32::WindowFrame* out);

}  // namespace d3d8

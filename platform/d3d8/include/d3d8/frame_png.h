#pragma once
// PNG files of presented frames (RGBA, top row first).
#include <string>

#include "d3d8/math_types.h"
#include "win32/window.h"

namespace d3d8 {

// Replaces the file at `path` as win32::FileReplacement does (through a temporary file beside it,
// renamed over it on success; a symbolic link is followed, a folder, pipe or device refused).
// When it fails, `reason` (if given) receives why, in a few lower-case words.
D3D8_API bool WriteFramePng(const win32::WindowFrame& frame, const char* path, std::string* reason = nullptr);
// Reads an 8-bit RGBA or RGB PNG (RGB gets alpha 255); false on anything else or a damaged file.
D3D8_API bool ReadFramePng(const char* path, win32::WindowFrame* out);

}  // namespace d3d8

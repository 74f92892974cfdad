#pragma once
// Direct3D's fixed-function vertex and raster state set on OpenGL's fixed-function pipeline (the
// texture stages and fog are the pixel program's, gl_pixel_program.h). Where OpenGL has no exact
// counterpart the nearest is used:
// - a light's Range is not applied (OpenGL lights reach everywhere);
// - a spot light's cone: cutoff at Phi / 2, exponent Falloff, no separate inner cone Theta;
// - specular material colour can come from the material or the vertex diffuse, not the vertex
//   specular colour.
#include "device_state.h"
#include "gl_translate.h"
#include "vertex_layout.h"

namespace d3d8::gl {

// Direct3D samples pixels at integer positions, OpenGL at half-integers, so geometry moves by
// half a pixel right and down. Downwards it moves 1/128 pixel less: with the window origin at the
// top, OpenGL's tie rule claims bottom edges instead of top edges, and the small difference gives
// Direct3D's top-left rule back.
constexpr float kPixelShiftX = 0.5f;
constexpr float kPixelShiftY = 0.5f - 1.0f / 128.0f;

// A viewport depth range past 1, which OpenGL's depth range cannot express: the projection then
// maps depth itself, clamped to 1 as Direct3D does, with clip planes where Direct3D clips.
inline bool StretchedDepth(const D3DVIEWPORT8& viewport) { return viewport.MaxZ > 1.0f; }

// Depth, stencil, culling, fill, shading, alpha test, blending, write masks and fog parameters.
void ApplyRaster(const DeviceState& state, const VertexLayout& layout, bool hasDepth);

// Projection (with the half-pixel shift to Direct3D's pixel centres), lights when they changed,
// then world × view on the modelview. Pretransformed vertices get identity matrices.
void ApplyTransforms(const DeviceState& state, const VertexLayout& layout, uint64_t* lightsApplied);

// Lighting switches, global ambient, material and which material colours come from vertices.
void ApplyMaterial(const DeviceState& state, const VertexLayout& layout);

// Stage `stage`'s texture factor, coordinate source, generation and texture matrix.
void ApplyStage(const DeviceState& state, DWORD stage, const VertexLayout& layout);

// Filters and address modes of the texture bound for `stage`.
void ApplySampler(const DeviceState& state, DWORD stage, GLint levels);

}  // namespace d3d8::gl

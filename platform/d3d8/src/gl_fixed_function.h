#pragma once
// Direct3D's fixed-function state set on OpenGL's fixed-function pipeline. Where OpenGL has no
// exact counterpart the nearest is used:
// - a light's Range is not applied (OpenGL lights reach everywhere);
// - a spot light's cone: cutoff at Phi / 2, exponent Falloff, no separate inner cone Theta;
// - vertex and table fog both use the eye-space depth of the fragment;
// - specular material colour can come from the material or the vertex diffuse, not the vertex
//   specular colour;
// - the SPECULAR stage argument reads the diffuse colour.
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

// Depth, stencil, culling, fill, shading, alpha test, blending, write masks and fog.
void ApplyRaster(const DeviceState& state, bool hasDepth);

// Projection (with the half-pixel shift to Direct3D's pixel centres), lights when they changed,
// then world × view on the modelview. Pretransformed vertices get identity matrices.
void ApplyTransforms(const DeviceState& state, const VertexLayout& layout, uint64_t* lightsApplied);

// Lighting switches, global ambient, material and which material colours come from vertices.
void ApplyMaterial(const DeviceState& state, const VertexLayout& layout);

// Stage `stage`'s combiner, coordinate source, generation and texture matrix; the texture (or
// the white stand-in) must be bound on that unit already.
void ApplyStage(const DeviceState& state, DWORD stage, const VertexLayout& layout);

// Filters and address modes of the texture bound for `stage`.
void ApplySampler(const DeviceState& state, DWORD stage, GLint levels);

}  // namespace d3d8::gl

#pragma once
// The geometry and lighting arithmetic of the lightmap baker, as plain functions.
#include <vector>

#include "bake_scene.h"

namespace lightmap {

// Two-sided ray-triangle test without tolerance: 1 with the ray parameter t and the weights b1,
// b2 of corners k1 and k2 when the ray meets the triangle, else 0 (outputs then undefined).
// A triangle without area (zero determinant) is never met.
int IntersectTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, const D3DXVECTOR3& k0,
                      const D3DXVECTOR3& k1, const D3DXVECTOR3& k2, float* t, float* b1, float* b2);

// Where the plane through x with normal d cuts the line a + (b - a)s: d·(x − a) ÷ d·(b − a);
// 0 when the line lies in a plane parallel to it.
float LinePlaneParameter(const D3DXVECTOR3& d, const D3DXVECTOR3& x, const D3DXVECTOR3& a, const D3DXVECTOR3& b);

// The vertex normals n0, n1, n2 of triangle p0, p1, p2 interpolated at its point x, along the line
// through x parallel to the edge p1-p2; normalised. At corner p0 (where that line shrinks to a
// point) the result is n0 normalised.
D3DXVECTOR3 InterpolateNormal(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                              const D3DXVECTOR3& n0, const D3DXVECTOR3& n1, const D3DXVECTOR3& n2,
                              const D3DXVECTOR3& x);

// Samples per texel for an anti-alias mode: 4^mode truncated (0 for a negative mode).
int SamplesPerTexel(int mode);
// The texture coordinates of sample s of texel (x, y) of a width × height grid: 2^mode samples
// per axis, row by row, at the middle of their sub-cells.
D3DXVECTOR2 SamplePoint(int x, int y, int width, int height, int mode, int s);

// The light-position offsets of soft shadows for mode 2 (17 entries) and mode 3 (65 entries):
// the poles of a sphere of the radius and rings of points between them. Empty for other modes.
std::vector<D3DXVECTOR3> SoftShadowOffsets(int mode, float radius);

// What reaches a point of a light: the fraction not blocked and the tint of the part that passes
// transparent blockers.
struct Transmission {
    float tint[3] = {1.0f, 1.0f, 1.0f};
    float blocked = 0.0f;
};

// The red, green and blue terms (0 to 255 per full-intensity light, unbounded) that one light
// adds at a point with a unit normal, given what reaches the point. Terms of 0 or less add
// nothing. With lighting off every unblocked part of a light adds 255 on each channel. A light of
// a kind other than 0, 1 and 2 adds nothing.
struct LightTerms {
    float term[3] = {0.0f, 0.0f, 0.0f};
    bool skipped = false;  // an unknown kind, or lighting on and the light fully blocked
};
LightTerms ComputeLightTerms(const BakeLight& light, const D3DXVECTOR3& position, const D3DXVECTOR3& normal,
                             const Transmission& reach, const BakeSettings& settings);

// Adds a term to a channel accumulator: its integer part while the sum stays within cap, else the
// accumulator becomes cap. Terms of 0 or less (and not-a-number) add nothing.
void AddTerm(int* accumulator, float term, int cap);

}  // namespace lightmap

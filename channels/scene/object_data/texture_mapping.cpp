/*
 * Per-vertex texture-coordinate formulas: MakeMappingBox turns a mesh's bounds into the box that
 * the planar, cubic and cylinder formulas divide by, and the sphere and cylinder formulas take u
 * from the normal's angle about y.
 */
#include "texture_mapping.h"

#include <algorithm>
#include <cmath>

namespace object_data {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kOneOverTwoPi = 0.15915494f;
constexpr float kOneOverPi = 0.31830987f;

float Extent(float size) { return size != 0.0f ? size : 1.0f; }

// The planar formula along one axis: value / size + 0.5 - centre / size.
float Spread(float value, float size, float centre) { return value / size + 0.5f - centre / size; }

}  // namespace

// The centre uses the true extents and the size the adjusted ones: min (0,0,0) and max (2,0,4)
// give centre (1,0,2) and size (2,1,4).
MappingBox MakeMappingBox(const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
    MappingBox box;
    box.min = min;
    D3DXVECTOR3 s = max - min;
    box.centre = min + s * 0.5f;
    box.size = D3DXVECTOR3(Extent(s.x), Extent(s.y), Extent(s.z));
    return box;
}

int DominantAxis(const D3DXVECTOR3& v) {
    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az) return 0;
    return ay > az ? 1 : 2;
}

// Axis 2 with x from 0 to 2: x = 0 gives u 0 and x = 2 gives u 1. With y from 0 to 4, v is 1 at y
// = 0 and 0 at y = 4.
D3DXVECTOR2 PlanarUV(const D3DXVECTOR3& p, const MappingBox& b, int axis) {
    const D3DXVECTOR3& s = b.size;
    const D3DXVECTOR3& c = b.centre;
    switch (axis) {
        case 0: return {Spread(p.z, s.z, c.z), -(p.y / s.y - 0.5f - c.y / s.y)};
        case 1: return {Spread(p.x, s.x, c.x), -(p.z / s.z - 0.5f - c.z / s.z)};
        default: return {Spread(p.x, s.x, c.x), -(p.y / s.y - 0.5f - c.y / s.y)};
    }
}

D3DXVECTOR2 CubicUV(const D3DXVECTOR3& p, const D3DXVECTOR3& normal, const MappingBox& b) {
    const D3DXVECTOR3 d = p - b.min;
    switch (DominantAxis(normal)) {
        case 0: return {d.z / b.size.z, -d.y / b.size.y};
        case 1: return {d.x / b.size.x, -d.z / b.size.z};
        default: return {d.x / b.size.x, -d.y / b.size.y};
    }
}

// Normal (0,0,1): w.z > 0, so u = acos(0) / 2pi = 0.25 and v = 0.5. When w.z is 0 or less, the
// angle falls in the half turn from pi to 2pi.
D3DXVECTOR2 SphereUV(const D3DXVECTOR3& normal) {
    D3DXVECTOR3 w(normal.x, 0.0f, normal.z);
    D3DXVec3Normalize(&w, &w);
    float angle = w.z > 0.0f ? std::acos(std::clamp(w.x, -1.0f, 1.0f))
                             : std::acos(std::clamp(-w.x, -1.0f, 1.0f)) + kPi;
    return {angle * kOneOverTwoPi, std::acos(std::clamp(normal.y, -1.0f, 1.0f)) * kOneOverPi};
}

D3DXVECTOR2 CylinderUV(const D3DXVECTOR3& p, const D3DXVECTOR3& normal, const MappingBox& b) {
    return {SphereUV(normal).x, -(p.y / b.size.y - 0.5f - b.centre.y / b.size.y)};
}

}  // namespace object_data

#pragma once
// The checks every value passes before it reaches ODE. ODE's assertions are on in the builds the
// libraries link, and a refused precondition aborts the host; a value that is not finite is not
// refused by ODE but spreads through the world until its collision space aborts on it.
#include <cmath>

#include "d3dx8/d3dx8math.h"

namespace physics {

inline bool Finite(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
inline bool Finite(const D3DXVECTOR3& v) { return Finite(v.x, v.y, v.z); }
inline bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// A direction ODE can normalise: finite, and not too short to give a unit vector.
inline bool UsableAxis(double x, double y, double z) {
    if (!Finite(x, y, z)) return false;
    const double lengthSquared = x * x + y * y + z * z;
    return std::isfinite(lengthSquared) && lengthSquared > 1e-12;
}

// The farthest a geometry's bounds may reach from the origin and still be collided: ODE's hash
// space turns bounds into integer cell numbers (at cells down to 1/8 unit) and aborts beyond them.
inline constexpr double kMaxCollisionReach = 1.0e8;

}  // namespace physics

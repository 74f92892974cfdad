#pragma once
// The matrix arithmetic of the motion channel, apart from its links.
#include "d3dx8/d3dx8math.h"

namespace scene {

// S × Rz(rotation.z) × Rx(rotation.y) × Ry(rotation.x) × T(position): a point is scaled, turned
// about Z, then about X, then about Y (each by the negated D3DX rotation angle), then moved.
D3DXMATRIX ComposeMotion(const D3DXVECTOR3& position, const D3DXVECTOR3& rotation, const D3DXVECTOR3& size);

// A matrix at `eye` whose axes are those of S × inverse(look-at from eye to target, up (0, 1, 0));
// the rows of S alone when that look-at cannot be inverted.
D3DXMATRIX ComposeLookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& size);

}  // namespace scene

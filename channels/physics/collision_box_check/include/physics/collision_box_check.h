#pragma once
// Kro_DX8_CollisionBoxCheck ("DX8 CollisionBoxCheck", type 7555EFFC-5CE0-5DE3-6885-745549173276,
// base type the float channel): a float channel whose value tells which linked collision object
// an oriented box touches. The box is the unit cube (-0.5 to 0.5 on each axis) placed by the
// matrix of link 0 ("Box position"); the value is the 1-based position on link 1 ("Collision
// Objects") of the first collision object with a triangle overlapping it, or -1.0 when none has.
// The value is computed on every read.
//
// Virtual operations: those of Kro_FloatChannel (GetFloat replaced), then CalculateAABBBox.
// File record: the float channel's record alone.
#include "d3dx8/d3dx8math.h"
#include "outside/float_channel.h"
#include "physics/physics_types.h"

class KRO_PHYSICS_API Kro_DX8_CollisionBoxCheck : public Kro_FloatChannel {
public:
    Kro_DX8_CollisionBoxCheck();
    ~Kro_DX8_CollisionBoxCheck() override;

    float GetFloat() override;

    // Slot 15: replaces the box [min, max] by the axis-aligned box around its image under m (an
    // identity matrix leaves it as it is).
    virtual void CalculateAABBBox(D3DXVECTOR3* min, D3DXVECTOR3* max, D3DXMATRIX m);
};

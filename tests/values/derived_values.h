#pragma once
// Channel classes of a library of their own, derived from the matrix and float channels the way
// scene and operator libraries derive from them: they link against those libraries and replace
// only the value getter.
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"

#define DERIVED_VALUES_API __attribute__((visibility("default")))

// Computes a translation by (frames, 0, 0) on the first read of each frame, frames counting its
// computations, and writes it through the store as derived matrix channels do.
class DERIVED_VALUES_API CountingMatrix : public Kro_MatrixChannel {
public:
    D3DXMATRIX GetMatrix() override;
    int frames = 0;
};

// Computes 10 × frames on the first read of each frame into the inherited value member.
class DERIVED_VALUES_API CountingFloat : public Kro_FloatChannel {
public:
    float GetFloat() override;
    int frames = 0;
};

// Reads its linked float channel on the first read of each frame and adds 1, frames counting its
// computations: a channel that pulls its child inside its own pull, as value operators do.
class DERIVED_VALUES_API RelayFloat : public Kro_FloatChannel {
public:
    float GetFloat() override;
    int frames = 0;
};

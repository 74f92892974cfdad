#pragma once
// Kro_DX8_MotionChannel: the "DX8 Motion" channel, type 671389D4-3808-F0EF-3B5A-A442EDB8FB3F. A
// matrix channel (its type record names the matrix type as its base) that composes a world
// matrix from a position, a rotation and a size vector, optionally carried by a parent matrix,
// or turned to look at the position of another matrix.
//
// Links (single, link number = index, base type the wildcard):
//   0 "Position Vector"  "Value Vector"  auto-created     (0, 0, 0) when empty
//   1 "Rotation Vector"  "Value Vector"  auto-created     (0, 0, 0) when empty; radians
//   2 "Size Vector"      "Value Vector"  auto-created     (1, 1, 1) when empty
//   3 "Look At Matrix"   "Matrix"
//   4 "Parent Matrix"    "Matrix"
// A linked child whose type (or base type) is not the one its link expects counts as empty.
//
// GetMatrix computes once per frame (later calls in the frame return the stored matrix):
//   without a look-at matrix:  M = S × Rz(z) × Rx(y) × Ry(x) × T(p) [× parent]
//     (row vectors: a point is scaled, turned about Z by the rotation's z, about X by its y,
//     about Y by its x, moved by the position, then carried by the parent);
//   with one:  the eye is the position (moved by the parent when linked), the rows are those of
//     S × inverse(look-at from the eye to the look-at matrix's translation, up (0, 1, 0)), and
//     the translation is the eye. When eye and target give no view (they coincide, or the view
//     runs along the up axis), the rotation is left out: the rows are those of S.
//   A begin matrix, once set, is applied to a point before everything else: M = begin × M.
// The result is written to the matrix store of the base, so SetMatrix and the file record see it.
//
// File record: the matrix channel's alone (the begin matrix is not saved).
#include "d3dx8/d3dx8math.h"
#include "outside/matrix_channel.h"
#include "outside/vector_channel.h"

#ifndef KRO_MOTION_API
#define KRO_MOTION_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_DX8_MOTION_GUID = {
    0x671389D4, 0x3808, 0xF0EF, {0x3B, 0x5A, 0xA4, 0x42, 0xED, 0xB8, 0xFB, 0x3F}};

class KRO_MOTION_API Kro_DX8_MotionChannel : public Kro_MatrixChannel {
public:
    // Link numbers.
    enum Link { kPosition = 0, kRotation = 1, kSize = 2, kLookAt = 3, kParent = 4 };

    Kro_DX8_MotionChannel();
    ~Kro_DX8_MotionChannel() override;

    // Sets the linked size vector to (1, 1, 1), the position and rotation vectors to (0, 0, 0).
    void OneTimeInitialize() override;
    // Declares the matrix channel type.
    void DoDependencyInit(Vek_List* dependencies) override;
    D3DXMATRIX GetMatrix() override;

    // The children of links 0, 1, 2, 4 and 3 (null when empty or of another type).
    virtual Kro_VectorChannel* GetPosition();
    virtual Kro_VectorChannel* GetRotation();
    virtual Kro_VectorChannel* GetScale();
    virtual Kro_MatrixChannel* GetParent();
    virtual Kro_MatrixChannel* GetLookAt();
    // Keeps a copy of the matrix as the begin matrix.
    virtual void SetBeginMatrix(D3DXMATRIX matrix);

private:
    D3DXMATRIX* beginMatrix = nullptr;  // owned; null until SetBeginMatrix
};

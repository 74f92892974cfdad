#pragma once
// ProjectionInfoChannel: the interface of the projection source, type
// 86FCD548-FEB7-4170-6CD5-ED635445FADA ("Projection Info"). It is a matrix channel (its base type
// is the matrix type, so it links wherever a matrix is expected); cameras recognise it by its type
// GUID and take its near plane, far plane and zoom instead of its matrix. Callers include this
// header (target outside_projection_source_interface) and call it by slot.
//
// Virtual operations: the twelve of Vek_Channel, GetMatrix (12) and SetMatrix (13) of
// Kro_MatrixChannel, then GetNearPlane (14), GetFarPlane (15), GetZoomFactor (16), SetNearPlane
// (17), SetFarPlane (18) and SetZoomFactor (19).
//
// The source of this library holds near 0.4, far 4000 and zoom 1 when made. Its matrix is the
// left-handed perspective the device channel builds from the same numbers with scale 2 (its
// near-plane rectangle ±0.21543333 / zoom by ±0.1611 / zoom); a zoom of 0 or a near plane equal
// to the far one keeps the last matrix. SetMatrix stores a matrix until the numbers change.
//
// File record: the matrix channel's record, then
//   "PRJI"  12 bytes: near plane, far plane, zoom (little-endian floats).
// Loading takes the tag when it is next; a block of another size is reported and skipped.
#include "outside/matrix_channel.h"

inline constexpr GUID KRO_PROJECTION_INFO_GUID = {
    0x86FCD548, 0xFEB7, 0x4170, {0x6C, 0xD5, 0xED, 0x63, 0x54, 0x45, 0xFA, 0xDA}};

class ProjectionInfoChannel : public Kro_MatrixChannel {
public:
    // Slots 14 to 16.
    virtual float GetNearPlane() = 0;
    virtual float GetFarPlane() = 0;
    virtual float GetZoomFactor() = 0;
    // Slots 17 to 19.
    virtual void SetNearPlane(float nearPlane) = 0;
    virtual void SetFarPlane(float farPlane) = 0;
    virtual void SetZoomFactor(float zoom) = 0;
};

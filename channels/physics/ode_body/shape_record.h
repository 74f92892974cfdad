#pragma once
// The file images of a shape: the 264-byte "BDI2" block written and read now, and the 288-byte
// "BDIG" block of older files, read only. Both are packed field by field, little-endian.
#include <cstdint>

#include "physics/ode_geometry_item.h"

namespace shape_record {
inline constexpr int kCurrentSize = 264;
inline constexpr int kOldSize = 288;

void Pack(const ODE_GeometryItem& item, uint8_t out[kCurrentSize]);
// The record's fields from a current block; handles null, values that are not finite keep their
// defaults.
ODE_GeometryItem Unpack(const uint8_t in[kCurrentSize]);
// The fields an old block carries (angles and mass record are not carried over).
ODE_GeometryItem UnpackOld(const uint8_t in[kOldSize]);
// Every value of `item` that is not finite replaced by that of `fallback`.
void KeepFinite(ODE_GeometryItem& item, const ODE_GeometryItem& fallback);
}  // namespace shape_record

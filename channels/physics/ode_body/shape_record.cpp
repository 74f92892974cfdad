/*
 * Packs an ODE_GeometryItem into a fixed 264-byte block by copying each field's bytes to a fixed
 * offset. It reads the item back from that block, or from the older 288-byte block. Every float
 * read goes through GetFloat, so a value in the block that is not finite leaves the item's default
 * in place. KeepFinite applies the same rule between two items already in memory. The mass record
 * is copied whole, exactly as it sits in memory, which is why its size is pinned below.
 */
#include "shape_record.h"

#include <cmath>
#include <cstring>

namespace shape_record {
namespace {

// The mass record fills offsets 16 to 151, ending right where the shape type byte sits at 152. Any
// other size would overlap the fields after it.
static_assert(sizeof(dMass) == 136, "the mass record is written as in memory");
static_assert(sizeof(float) == 4);

// Nothing here checks bounds: each offset plus size must stay within the block.
void Put(uint8_t* out, int offset, const void* data, size_t size) { std::memcpy(out + offset, data, size); }

// A float of the block, or `fallback` when it is not finite.
float GetFloat(const uint8_t* in, int offset, float fallback) {
    // memcpy reads from any offset whatever its alignment. NaN and both infinities give the
    // fallback.
    float value;
    std::memcpy(&value, in + offset, 4);
    return std::isfinite(value) ? value : fallback;
}

// Each axis falls back on its own: a block holding (NaN, 2, 3) with a fallback of (0, 0, 0) gives
// (0, 2, 3).
D3DXVECTOR3 GetVector(const uint8_t* in, int offset, const D3DXVECTOR3& fallback) {
    return D3DXVECTOR3(GetFloat(in, offset, fallback.x), GetFloat(in, offset + 4, fallback.y),
                       GetFloat(in, offset + 8, fallback.z));
}

void GetName(const uint8_t* in, int offset, char* name) {
    // The last byte is forced to a terminator, so a name field with no zero byte still yields a
    // terminated string.
    std::memcpy(name, in + offset, ODE_GeometryItem::kNameLength);
    name[ODE_GeometryItem::kNameLength - 1] = '\0';
}

}  // namespace

void Pack(const ODE_GeometryItem& item, uint8_t out[kCurrentSize]) {
    // Zeroing first fills the bytes no field writes: the first 16, and the gaps at 153 to 155 and
    // 201 to 203.
    std::memset(out, 0, kCurrentSize);
    Put(out, 16, &item.mass, sizeof(dMass));
    out[152] = item.shapeType;
    Put(out, 156, &item.massValue, 4);
    Put(out, 160, &item.radius, 4);
    Put(out, 164, &item.size.x, 12);
    Put(out, 176, &item.position.x, 12);
    Put(out, 188, &item.angles.x, 12);
    // Unpack takes only a byte of exactly 1 as true, so the flag is written as 1 or 0.
    out[200] = item.useBounce ? 1 : 0;
    Put(out, 204, &item.bounce, 4);
    Put(out, 208, &item.bounceVelocity, 4);
    Put(out, 212, &item.mu, 4);
    Put(out, 216, &item.slip, 4);
    Put(out, 220, item.name, ODE_GeometryItem::kNameLength);
}

ODE_GeometryItem Unpack(const uint8_t in[kCurrentSize]) {
    ODE_GeometryItem item;
    // The mass record is taken as it stands, with no finiteness check, unlike the floats below.
    std::memcpy(&item.mass, in + 16, sizeof(dMass));
    item.shapeType = in[152];
    item.massValue = GetFloat(in, 156, item.massValue);
    item.radius = GetFloat(in, 160, item.radius);
    item.size = GetVector(in, 164, item.size);
    item.position = GetVector(in, 176, item.position);
    item.angles = GetVector(in, 188, item.angles);
    item.useBounce = in[200] == 1;
    item.bounce = GetFloat(in, 204, item.bounce);
    item.bounceVelocity = GetFloat(in, 208, item.bounceVelocity);
    item.mu = GetFloat(in, 212, item.mu);
    item.slip = GetFloat(in, 216, item.slip);
    GetName(in, 220, item.name);
    return item;
}

ODE_GeometryItem UnpackOld(const uint8_t in[kOldSize]) {
    ODE_GeometryItem item;
    // The old block gives neither mass record nor angles, so both keep the item's defaults. Its
    // bounce flag is a 4-byte integer.
    item.shapeType = in[152];
    item.massValue = GetFloat(in, 156, item.massValue);
    item.radius = GetFloat(in, 160, item.radius);
    item.size = GetVector(in, 164, item.size);
    item.position = GetVector(in, 184, item.position);
    int32_t useBounce;
    std::memcpy(&useBounce, in + 208, 4);
    item.useBounce = useBounce == 1;
    item.bounce = GetFloat(in, 212, item.bounce);
    item.bounceVelocity = GetFloat(in, 216, item.bounceVelocity);
    item.mu = GetFloat(in, 236, item.mu);
    item.slip = GetFloat(in, 240, item.slip);
    GetName(in, 244, item.name);
    return item;
}

void KeepFinite(ODE_GeometryItem& item, const ODE_GeometryItem& fallback) {
    using Item = ODE_GeometryItem;
    // Member pointers let a single loop walk every scalar field, and another walk every vector.
    static constexpr float Item::*kValues[] = {&Item::massValue, &Item::radius, &Item::bounce,
                                               &Item::bounceVelocity, &Item::mu, &Item::slip};
    static constexpr D3DXVECTOR3 Item::*kVectors[] = {&Item::size, &Item::position, &Item::angles};
    auto keep = [](float& value, float other) {
        if (!std::isfinite(value)) value = other;
    };
    for (float Item::*value : kValues) keep(item.*value, fallback.*value);
    for (D3DXVECTOR3 Item::*vector : kVectors)
        for (int axis = 0; axis < 3; ++axis) keep((&(item.*vector).x)[axis], (&(fallback.*vector).x)[axis]);
}

}  // namespace shape_record

// The settings record in its file forms, packed field by field.
#include <cstring>

#include "scene/particle_types.h"

namespace particle_record {
namespace {

// Writes the float's bits low byte first, whatever the host's byte order.
void PutFloat(uint8_t* out, size_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out[offset + i] = uint8_t(bits >> (8 * i));
}

// The reverse of PutFloat, reading the low byte first.
float GetFloat(const uint8_t* in, size_t offset) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(in[offset + i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void PutVector(uint8_t* out, size_t offset, const D3DXVECTOR3& v) {
    PutFloat(out, offset, v.x);
    PutFloat(out, offset + 4, v.y);
    PutFloat(out, offset + 8, v.z);
}

D3DXVECTOR3 GetVector(const uint8_t* in, size_t offset) {
    return {GetFloat(in, offset), GetFloat(in, offset + 4), GetFloat(in, offset + 8)};
}

}  // namespace

void Pack(const ParticleSettings& s, uint8_t out[kSettingsSize]) {
    // Zeroing first leaves bytes 69 .. 71, and any after the gravity field, as 0.
    std::memset(out, 0, kSettingsSize);
    PutFloat(out, 0, s.birthRate);
    PutFloat(out, 4, s.endSize);
    PutFloat(out, 8, s.lifeTime);
    PutVector(out, 12, s.startColor);
    PutVector(out, 24, s.endColor);
    PutFloat(out, 36, s.velocity);
    PutFloat(out, 40, s.velocityRandomize);
    PutVector(out, 44, s.direction);
    PutFloat(out, 56, s.startSize);
    PutFloat(out, 60, s.startSizeRandomize);
    PutFloat(out, 64, s.explodeCount);
    // The flag takes one byte, 1 when set; Unpack treats any nonzero byte as set.
    out[68] = s.useNormalize ? 1 : 0;
    PutFloat(out, 72, s.gravity);
}

// Reads the same offsets Pack writes, with the float bits copied exactly.
ParticleSettings Unpack(const uint8_t in[kSettingsSize]) {
    ParticleSettings s;
    s.birthRate = GetFloat(in, 0);
    s.endSize = GetFloat(in, 4);
    s.lifeTime = GetFloat(in, 8);
    s.startColor = GetVector(in, 12);
    s.endColor = GetVector(in, 24);
    s.velocity = GetFloat(in, 36);
    s.velocityRandomize = GetFloat(in, 40);
    s.direction = GetVector(in, 44);
    s.startSize = GetFloat(in, 56);
    s.startSizeRandomize = GetFloat(in, 60);
    s.explodeCount = GetFloat(in, 64);
    s.useNormalize = in[68] != 0;
    s.gravity = GetFloat(in, 72);
    return s;
}

// This layout matches Pack up to offset 40, then puts gravity at 44, startSize at 48, explodeCount
// at 56 and the flag at 60. Bytes 4 .. 7 and 52 .. 55 are not read.
void UnpackOlder(const uint8_t in[kOlderSettingsSize], ParticleSettings& s) {
    s.birthRate = GetFloat(in, 0);
    s.lifeTime = GetFloat(in, 8);
    s.startColor = GetVector(in, 12);
    s.endColor = GetVector(in, 24);
    s.velocity = GetFloat(in, 36);
    s.velocityRandomize = GetFloat(in, 40);
    s.gravity = GetFloat(in, 44);
    s.startSize = GetFloat(in, 48);
    s.explodeCount = GetFloat(in, 56);
    s.useNormalize = in[60] != 0;
    // This layout has no direction. endSize and startSizeRandomize keep the caller's values.
    s.direction = {0, 0, 0};
}

}  // namespace particle_record

#pragma once
// The records of the particle channel "DX8 ParticleObject" that other libraries and files see:
// one particle (GetParticle hands these out), the settings record (saved byte for byte as the
// "PANI" block) and the 32-byte particle vertex.
#include <cstddef>
#include <cstdint>

#include "d3dx8/d3dx8math.h"
#include "win32/guid.h"

#ifndef KRO_PARTICLE_API
#define KRO_PARTICLE_API __attribute__((visibility("default")))
#endif

// The particle channel's type.
inline constexpr GUID KRO_PARTICLE_OBJECT_GUID = {
    0x0FEF5091, 0xD660, 0xC8CE, {0x8F, 0x6B, 0x44, 0xE0, 0xA3, 0x92, 0x08, 0x82}};

// One particle. Other libraries read and write these fields through GetParticle: keep the order.
struct ParticlesExplodeInfo {
    D3DXVECTOR3 previousPosition;  // position before the last step
    float previousAge = 0;         // age before the last step
    D3DXVECTOR3 position;          // current position (world space)
    D3DXVECTOR3 acceleration;
    D3DXVECTOR3 emissionPosition;  // where the particle was emitted
    D3DXVECTOR3 velocity;
    float startSize = 0;  // this particle's quad half-size at birth
    float age = 0;        // in time-base units (1.0 = 1/25 s)
    bool born = false;    // true while the particle is alive
    float size = 0;       // current quad half-size
};
static_assert(sizeof(ParticlesExplodeInfo) == 80);
static_assert(offsetof(ParticlesExplodeInfo, born) == 72);

// The settings of a particle system. Rates, velocities and life times are in time-base units.
struct ParticleSettings {
    float birthRate = 0;      // new particles per time-base unit
    float endSize = 0;        // quad half-size at the end of life
    float lifeTime = 0;
    D3DXVECTOR3 startColor;   // red, green, blue, 0 to 1
    D3DXVECTOR3 endColor;
    float velocity = 0;       // speed at emission
    float velocityRandomize = 0;  // largest deviation of the speed
    D3DXVECTOR3 direction;    // constant acceleration
    float startSize = 0;      // quad half-size at birth
    float startSizeRandomize = 0;  // largest deviation of the start size
    float explodeCount = 0;   // number of emission waves, 0 or less: no limit
    bool useNormalize = false;  // the emission direction is normalised
    uint8_t reserved[3] = {};
    float gravity = 0;        // adds -0.02 x gravity to the y acceleration
};

// The settings record in its file form ("PANI"), and the older form ("PARI").
namespace particle_record {
inline constexpr const char* kSettingsTag = "PANI";
inline constexpr const char* kOlderSettingsTag = "PARI";
inline constexpr size_t kSettingsSize = 76;
inline constexpr size_t kOlderSettingsSize = 64;

// The record's 76 bytes, little-endian, the reserved bytes 0.
KRO_PARTICLE_API void Pack(const ParticleSettings& settings, uint8_t out[kSettingsSize]);
// Every field of the record; any non-zero use-normalize byte reads as true, the reserved bytes
// are ignored.
KRO_PARTICLE_API ParticleSettings Unpack(const uint8_t in[kSettingsSize]);
// The fields the older record holds, taken into `settings`: birth rate, life time, the colours,
// velocity, velocity randomize, gravity, start size, explode count and use normalize; the
// direction becomes (0, 0, 0); end size and start size randomize stay.
KRO_PARTICLE_API void UnpackOlder(const uint8_t in[kOlderSettingsSize], ParticleSettings& settings);
}  // namespace particle_record

// One vertex of a particle quad: format XYZ | DIFFUSE | TEX2, 32 bytes.
struct ParticleVertex {
    D3DXVECTOR3 position;    // world space
    uint32_t diffuse = 0;    // 0x00RRGGBB: alpha 0
    D3DXVECTOR2 uv0;
    D3DXVECTOR2 uv1;
};
static_assert(sizeof(ParticleVertex) == 32);

inline constexpr unsigned long KRO_PARTICLE_VERTEX_FORMAT = 0x242;  // XYZ | DIFFUSE | TEX2
inline constexpr unsigned long KRO_PARTICLE_VERTEX_USAGE = 0x208;   // DYNAMIC | WRITEONLY
// 16-bit indices address 65,536 vertices, four per particle.
inline constexpr int KRO_PARTICLE_MAX_COUNT = 16384;

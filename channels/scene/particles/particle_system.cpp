/*
 * Keeps a fixed pool of particles, one per emitter vertex up to KRO_PARTICLE_MAX_COUNT, each
 * owning a quad of four vertices and six source indices. Build sizes the arrays and writes UVs and
 * indices once. Each frame, Advance splits long frames and Step ages, moves, expires and re-emits
 * particles through the owner's callbacks, which call Emit. Align then sizes, colors and turns
 * each born quad toward the camera and packs its indices into drawIndices; CopyLiveQuads lays
 * those quads side by side. The emission cursor, wave counter, emission switch and birth
 * accumulator carry over between frames.
 */
#include "scene/particle_system.h"

#include <bit>
#include <cmath>
#include <new>

#include "win32/clock.h"

namespace {

// rand() x this x 2 - 1 spreads the run-time library's 0 .. 32767 over -1 .. 1.
constexpr float kRandScale = 1.0f / 32767.0f;
static_assert(std::bit_cast<uint32_t>(kRandScale) == 0x38000100);

float RandomUnit() { return static_cast<float>(win32::Rand()) * kRandScale * 2.0f - 1.0f; }

// The low 8 bits of x truncated toward zero. Beyond the int32 range a float is a multiple of 256,
// so its low 8 bits are 0; NaN gives 0 as well.
uint32_t LowByte(float x) {
    if (!(std::fabs(x) < 2147483648.0f)) return 0;
    // For example, 127.5 gives 127, 300 gives 44 and -1 gives 255.
    return static_cast<uint8_t>(static_cast<int32_t>(x));
}

}  // namespace

// Corner c has position kCorners[c] and texture coordinate kCornerUV[c]; +y maps to v 0.
const D3DXVECTOR3 ParticleSystem::kCorners[4] = {{1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
const D3DXVECTOR2 ParticleSystem::kCornerUV[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};

bool ParticleSystem::Build(int count, const std::function<D3DXVECTOR3(int)>& emitterVertex) {
    // Released first, so a failed build leaves an empty pool. A count below 1 fails, and one above
    // the cap is cut to it.
    Release();
    if (count < 1) return false;
    if (count > KRO_PARTICLE_MAX_COUNT) count = KRO_PARTICLE_MAX_COUNT;
    try {
        particles.resize(count);
        vertices.resize(4 * size_t(count));
        sourceIndices.resize(6 * size_t(count));
        drawIndices.resize(6 * size_t(count));
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        ParticlesExplodeInfo& p = particles[i];
        p.emissionPosition = p.previousPosition = emitterVertex(i);
        for (int c = 0; c < 4; ++c) {
            ParticleVertex& vertex = vertices[4 * size_t(i) + c];
            vertex.uv0 = vertex.uv1 = kCornerUV[c];
        }
        // Quad i is two triangles over 4i .. 4i+3: for example, i = 2 gives 8 9 10 and 8 10 11.
        const uint16_t first = static_cast<uint16_t>(4 * i);
        const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                  first, uint16_t(first + 2), uint16_t(first + 3)};
        for (int k = 0; k < 6; ++k) sourceIndices[6 * size_t(i) + k] = quad[k];
    }
    Reset();
    liveQuads = 0;
    return true;
}

void ParticleSystem::Release() {
    particles = {};
    vertices = {};
    sourceIndices = {};
    drawIndices = {};
    liveQuads = 0;
}

// Unborns every particle and restarts the emission cursor and the wave count, with emission on.
// The birth accumulator keeps its fraction.
void ParticleSystem::Reset() {
    for (ParticlesExplodeInfo& p : particles) p.born = false;
    nextEmission = 0;
    waveCounter = 0;
    emissionEnabled = true;
}

ParticlesExplodeInfo* ParticleSystem::Particle(int index) {
    return index >= 0 && index < Count() ? &particles[index] : nullptr;
}

void ParticleSystem::SetBorn(int index, bool born) {
    if (ParticlesExplodeInfo* p = Particle(index)) p->born = born;
}

bool ParticleSystem::NeedsReEmit(int index, float lifeTime) const {
    if (index < 0 || index >= Count()) return false;
    const ParticlesExplodeInfo& p = particles[index];
    // Step clamps age at lifeTime, so a born particle matches as soon as its age reaches lifeTime.
    return p.born && lifeTime <= p.age;
}

bool ParticleSystem::Emit(int index, const D3DXVECTOR3& v, const D3DXMATRIX& world, const ParticleSettings& s) {
    ParticlesExplodeInfo* p = Particle(index);
    if (!p || p->born) return false;
    // Each emission of particle 0 starts a wave. With explodeCount 2, waves 1 and 2 go, and the
    // third try turns emission off until Reset. An explodeCount of 0 or below leaves waves
    // unlimited.
    if (index == 0) {
        ++waveCounter;
        if (s.explodeCount > 0 && s.explodeCount < static_cast<float>(waveCounter)) {
            emissionEnabled = false;
            return false;
        }
        if (s.explodeCount > 0) emissionEnabled = true;
    }
    D3DXVECTOR3 placed;
    D3DXVec3TransformCoord(&placed, &v, &world);
    p->emissionPosition = p->previousPosition = p->position = placed;
    p->previousAge = 0;
    p->born = true;

    // The direction is the untransformed emitter vertex. Without normalizing, its length scales
    // the speed: vertex (0, 2, 0) at velocity 1 moves at 2.
    D3DXVECTOR3 direction = v;
    if (s.useNormalize) D3DXVec3Normalize(&direction, &v);
    // Velocity 1 with randomize 0.05 gives a speed between 0.95 and 1.05.
    const float speed = s.velocity - s.velocityRandomize * RandomUnit();
    p->velocity = direction * speed;
    // Gravity 10 adds -0.2 on y; Step applies acceleration × age² with no factor of one half.
    p->acceleration = s.direction + D3DXVECTOR3(0, -0.02f * s.gravity, 0);
    p->age = 0;
    p->startSize = s.startSize - s.startSizeRandomize * RandomUnit();
    p->size = 0;

    if (++nextEmission >= Count()) nextEmission = 0;
    return true;
}

// Births accumulate as rate × time, and the fraction carries over. Rate 5 over steps of 0.3 gives
// 1.5, so 1 birth, then 2.0, so 2 births, if kLongestBirthStep is at least 0.3.
int ParticleSystem::TakeBirths(float dt, float birthRate) {
    const float step = dt < kLongestBirthStep ? dt : kLongestBirthStep;
    birthAccumulator += birthRate * step;
    if (!std::isfinite(birthAccumulator)) {  // a NaN or endless rate or time: no births, start over
        birthAccumulator = 0;
        return 0;
    }
    const float whole = std::trunc(birthAccumulator);
    birthAccumulator -= whole;
    // No frame can use more births than there are particles; the cap keeps the count an int.
    if (whole <= 0) return 0;
    return whole < static_cast<float>(Count()) ? static_cast<int>(whole) : Count();
}

int ParticleSystem::Advance(float dt, const ParticleSettings& s, const std::function<bool(int)>& needsReEmit,
                            const std::function<bool(int)>& emit) {
    // With lifeTime above 0, a frame longer than one life time runs as ceil(min(lifeTime,
    // kMostLongFrameSteps)) equal steps that add up to lifeTime. For example, lifeTime 2.5 with a
    // larger cap gives 3 steps of about 0.83. The alive count is the last step's.
    if (!(s.lifeTime > 0 && dt > s.lifeTime)) return Step(dt, s, needsReEmit, emit);
    const float steps = std::ceil(s.lifeTime < kMostLongFrameSteps ? s.lifeTime : kMostLongFrameSteps);
    const float step = s.lifeTime / steps;
    int alive = 0;
    for (int k = 0; k < static_cast<int>(steps); ++k) alive = Step(step, s, needsReEmit, emit);
    return alive;
}

int ParticleSystem::Step(float dt, const ParticleSettings& s, const std::function<bool(int)>& needsReEmit,
                         const std::function<bool(int)>& emit) {
    int births = TakeBirths(dt, s.birthRate);
    int alive = 0;
    for (int i = 0; i < Count(); ++i) {
        // An expired particle is unborn first, so the same pass can emit it again.
        if (needsReEmit(i) && i < Count()) {
            ParticlesExplodeInfo& p = particles[i];
            p.born = false;
            p.previousPosition = p.position;
            p.previousAge = 0;
        }
        // Emission is tried only at or after the cursor, while births remain. A born particle
        // refuses, so births go to the next unborn particles in index order.
        if (i >= nextEmission && births > 0 && emissionEnabled && emit(i)) --births;
        if (i >= Count()) break;  // the callbacks rebuilt the system
        ParticlesExplodeInfo& p = particles[i];
        if (p.born) {
            p.previousAge = p.age;
            // A particle emitted in this pass is aged at once, so it ends the step at age dt.
            p.age += dt;
            p.previousPosition = p.position;
            p.position = p.emissionPosition + p.velocity * p.age + p.acceleration * (p.age * p.age);
            ++alive;
        }
        if (s.lifeTime <= p.age) p.age = s.lifeTime;
    }
    return alive;
}

uint32_t ParticleSystem::Diffuse(const D3DXVECTOR3& color) {
    // Packs as 0x00RRGGBB with the top byte 0: (0, 0.4, 1) gives 0x000066FF.
    return LowByte(color.x * 255.0f) << 16 | LowByte(color.y * 255.0f) << 8 | LowByte(color.z * 255.0f);
}

void ParticleSystem::Align(const ParticleSettings& s, const D3DXMATRIX& camera) {
    // Camera-space offsets to world-space directions: the inverse view without its translation.
    D3DXMATRIX toWorld;
    D3DXMatrixIdentity(&toWorld);
    D3DXMatrixInverse(&toWorld, nullptr, &camera);  // a singular view leaves the identity
    toWorld._41 = toWorld._42 = toWorld._43 = 0;

    const float k = s.lifeTime == 0 ? 1.0f : 1.0f / s.lifeTime;
    liveQuads = 0;
    for (int i = 0; i < Count(); ++i) {
        ParticlesExplodeInfo& p = particles[i];
        if (!p.born) continue;
        // Size runs linearly from startSize to endSize over the life: from 0.25 to 0 with lifeTime
        // 20, it is 0.125 at age 10.
        p.size = p.startSize + k * p.age * (s.endSize - p.startSize);
        // Only born particles' indices are packed, in index order. Unborn quads keep stale
        // vertices and are not copied for drawing.
        for (int n = 0; n < 6; ++n) drawIndices[6 * size_t(liveQuads) + n] = sourceIndices[6 * size_t(i) + n];
        ++liveQuads;

        float f = k * p.age;
        if (f > 1) f = 1;
        const uint32_t diffuse = Diffuse(f * s.endColor + (1 - f) * s.startColor);
        for (int c = 0; c < 4; ++c) {
            // Corners are offsets in the camera's x/y plane turned into world directions, so each
            // quad faces the camera.
            const D3DXVECTOR3 corner = kCorners[c] * p.size;
            D3DXVECTOR3 offset;
            D3DXVec3TransformCoord(&offset, &corner, &toWorld);
            ParticleVertex& vertex = vertices[4 * size_t(i) + c];
            vertex.position = p.position + offset;
            vertex.diffuse = diffuse;
        }
    }
}

void ParticleSystem::CopyLiveQuads(ParticleVertex* out) const {
    static constexpr int kCornerIndex[4] = {0, 1, 2, 5};  // the draw-list positions naming 4i .. 4i+3
    // out needs room for 4 × liveQuads vertices; live quad q lands at 4q .. 4q+3.
    for (int q = 0; q < liveQuads; ++q)
        for (int c = 0; c < 4; ++c) out[4 * size_t(q) + c] = vertices[drawIndices[6 * size_t(q) + kCornerIndex[c]]];
}

void ParticleSystem::CollideInNormal(int index, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float factor) {
    ParticlesExplodeInfo* p = Particle(index);
    if (!p) return;
    // A factor of 0 or below kills the particle instead of bouncing it.
    if (factor <= 0) {
        p->born = false;
        return;
    }
    // d points back along the last step. The speed is its length over the age gained, or the
    // length alone when no age passed.
    const D3DXVECTOR3 d = p->previousPosition - p->position;
    const float dot = D3DXVec3Dot(&normal, &d);
    const float distance = D3DXVec3Length(&d);
    const float lived = p->age - p->previousAge;
    const float speed = lived != 0 ? distance / lived : distance;
    // The particle restarts from the collision point at age 0 and keeps its acceleration.
    p->emissionPosition = point;
    p->age = 0;
    // For a unit normal, this mirrors the travel direction about the surface: falling with normal
    // (0, 1, 0) bounces straight up.
    const D3DXVECTOR3 bounce = 2 * dot * normal - d;
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &bounce);
    p->velocity = direction * speed * factor;
}

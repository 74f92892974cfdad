#pragma once
// ParticleSystem: the particles of one particle channel as plain code, apart from the channel,
// the emitter and the device: building the arrays, emission, births and deaths per frame, motion,
// and the camera-facing quads. The channel feeds it the emitter's vertices, the world and camera
// matrices and the frame time, and copies the quads it produces into the vertex buffer.
//
// Particle i owns vertices 4i to 4i+3 (corners (1,-1), (-1,-1), (-1,1), (1,1); texture
// coordinates (1,1), (0,1), (0,0), (1,0) in both sets) and the triangles (4i, 4i+1, 4i+2) and
// (4i, 4i+2, 4i+3). Emission draws from win32::Rand (0 to 32767).
#include <cstdint>
#include <functional>
#include <vector>

#include "scene/particle_types.h"

class ParticleSystem {
public:
    // The quad corners in camera space, scaled by the particle's size.
    static const D3DXVECTOR3 kCorners[4];
    // Texture coordinates of the four corners.
    static const D3DXVECTOR2 kCornerUV[4];
    // Births allowed in one frame are counted with at most this much time.
    static constexpr float kLongestBirthStep = 100.0f;
    // A frame longer than the life time is taken as its last life time in steps of one time unit,
    // at most this many of them.
    static constexpr float kMostLongFrameSteps = 100.0f;

    // Makes `count` particles (at most KRO_PARTICLE_MAX_COUNT), all unborn, each with the emitter
    // vertex of its index as emission and previous position, and resets the emission state.
    // False, with the system empty, for a count below 1 or when memory cannot be had.
    bool Build(int count, const std::function<D3DXVECTOR3(int)>& emitterVertex);
    // Frees everything: no particles.
    void Release();
    // Every particle unborn; emission restarts at particle 0 in wave 0, enabled.
    void Reset();

    int Count() const { return static_cast<int>(particles.size()); }
    // Null outside 0 .. Count() - 1.
    ParticlesExplodeInfo* Particle(int index);
    // Sets the born flag of a particle in range.
    void SetBorn(int index, bool born);
    // True when the particle is born and life time <= age.
    bool NeedsReEmit(int index, float lifeTime) const;

    // Emits an unborn particle from emitter vertex v (emitter coordinates) placed by `world`.
    // Emitting particle 0 starts a wave; with an explode count above 0 a wave beyond it stops
    // emission (false). False also for a born particle or an index out of range.
    bool Emit(int index, const D3DXVECTOR3& v, const D3DXMATRIX& world, const ParticleSettings& settings);

    // One frame of dt time-base units: births allowed by the birth rate, deaths, re-emission
    // through `emit` (called for index i when i >= NextEmission(), births are left and emission
    // is enabled), ageing and motion along emission + velocity x age + acceleration x age^2.
    // Returns the number of particles alive.
    //
    // A frame longer than the life time outlives every particle alive at its start and every one
    // born early in it: only those born in its last life time are alive at its end. That last
    // stretch is stepped (see kMostLongFrameSteps), so the particles at the frame's end are of
    // every age as after short frames, not all at the end of their life far along their paths.
    int Advance(float dt, const ParticleSettings& settings, const std::function<bool(int)>& needsReEmit,
                const std::function<bool(int)>& emit);

    // Sizes, colours and camera-facing corners of the born particles, and the draw index list of
    // the live quads in particle order. `camera` is the view matrix.
    void Align(const ParticleSettings& settings, const D3DXMATRIX& camera);

    // Bounces a particle off a surface at `point` with the given normal, keeping its last speed
    // times `factor`; a factor of 0 or less kills it.
    void CollideInNormal(int index, const D3DXVECTOR3& normal, const D3DXVECTOR3& point, float factor);

    // The live quads packed: the four vertices of live quad q go to out[4q] .. out[4q + 3].
    void CopyLiveQuads(ParticleVertex* out) const;

    int LiveQuads() const { return liveQuads; }
    int NextEmission() const { return nextEmission; }
    int WaveCounter() const { return waveCounter; }
    bool EmissionEnabled() const { return emissionEnabled; }
    void SetEmissionEnabled(bool enabled) { emissionEnabled = enabled; }
    const std::vector<ParticleVertex>& Vertices() const { return vertices; }
    const std::vector<uint16_t>& SourceIndices() const { return sourceIndices; }
    const std::vector<uint16_t>& DrawIndices() const { return drawIndices; }

    // The diffuse value of a colour: each component x 255, truncated, low 8 bits; alpha 0.
    static uint32_t Diffuse(const D3DXVECTOR3& color);

private:
    // Births this frame from the accumulated birth rate; the fraction is kept for later frames.
    int TakeBirths(float dt, float birthRate);
    // One step of dt, as Advance describes a frame up to its life time long.
    int Step(float dt, const ParticleSettings& settings, const std::function<bool(int)>& needsReEmit,
             const std::function<bool(int)>& emit);

    std::vector<ParticlesExplodeInfo> particles;
    std::vector<ParticleVertex> vertices;    // 4 per particle
    std::vector<uint16_t> sourceIndices;     // 6 per particle, in particle order
    std::vector<uint16_t> drawIndices;       // 6 per live quad, then free space
    int liveQuads = 0;
    float birthAccumulator = 0;
    int nextEmission = 0;
    int waveCounter = 0;
    bool emissionEnabled = true;
};

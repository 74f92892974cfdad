#pragma once
// Kro_DX8_ParticleObject: the particle channel "DX8 ParticleObject", type
// 0FEF5091-D660-C8CE-8F6B-44E0A3920882, base type the object data type. An object data channel
// whose vertices are camera-facing quads, one particle slot per vertex of the object data linked
// on "Emmiter Shape ObjectData" (at most KRO_PARTICLE_MAX_COUNT). A surface draws it like any
// mesh: it calls CallChannel, and the channel draws its live quads itself.
//
// Slots: those of Kro_DX8_ObjectDataChannel (Release, StreamTextureMatrices, CreateVertexBuffer
// and GetIfObjectIsVisible overridden), then CreateParticleObject (64) to GetChildValue (104), in
// the order below. Append, never reorder.
//
// Links (single, link number = index, none made automatically): 0 the emitter (object data); 1 to
// 8 the float settings birth rate, gravity, life time, velocity, velocity randomize, start size,
// end size, start size randomize; 9 receives the number of live particles; 10 and 11 the start
// and end colour (vector); 12 the explode count; 13 a reset trigger (1 or more resets, and is set
// back to 0); 14 use normalize (1 or more is true); 15 the direction (vector). A child is used
// only when its type (or base type) is the link's type. Setters write to the linked child when
// there is one, else into the settings; UpdateParticleInfo copies linked values into the
// settings once per frame (the explode count only through its setter).
//
// Times, rates and speeds are in units of the private frame time base (1.0 = 1/25 s).
//
// File record: the channel base record (the quads are rebuilt from the emitter), then
//   "PANI"  one block of 76 bytes: ParticleSettings (see particle_types.h).
// Loading also reads the older "PARI" (64 bytes; direction reset to 0, end size and start size
// randomize kept). A block of another size is reported and skipped, the settings unchanged.
#include <cstdint>

#include "scene/object_data_channel.h"
#include "scene/particle_system.h"
#include "scene/particle_types.h"

class FrameTimeSource;

class KRO_PARTICLE_API Kro_DX8_ParticleObject : public Kro_DX8_ObjectDataChannel {
public:
    // Link numbers.
    enum Link {
        kEmitter = 0,
        kBirthRate = 1,
        kGravity = 2,
        kLifeTime = 3,
        kVelocity = 4,
        kVelocityRandomize = 5,
        kStartSize = 6,
        kEndSize = 7,
        kStartSizeRandomize = 8,
        kParticlesAlive = 9,
        kStartColor = 10,
        kEndColor = 11,
        kExplodeCount = 12,
        kResetSystem = 13,
        kUseNormalize = 14,
        kDirection = 15,
        kLinkCount = 16
    };

    Kro_DX8_ParticleObject();
    ~Kro_DX8_ParticleObject() override;

    // Refreshes the emitter, answers the reset link, builds, advances (once per frame), aligns the
    // quads to the current camera and draws them.
    void CallChannel() override;
    // The default settings, through the setters.
    void OneTimeInitialize() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // The object data, motion and time-base types.
    void DoDependencyInit(Vek_List* dependencies) override;

    // Frees the particle arrays (not the object data's arrays and buffers).
    void Release() override;
    // Identity texture transforms on stages 0 to 3.
    void StreamTextureMatrices() override;
    // Rebuilds the whole particle system (CreateParticleObject); true.
    bool CreateVertexBuffer() override;
    // Particles are never culled.
    bool GetIfObjectIsVisible() override;

    // Slot 64. Builds the particles, the quads and the buffers from the emitter (all unborn).
    virtual void CreateParticleObject();
    // Sizes, colours and camera-facing corners of the live particles, and the draw list.
    virtual void AlignSquares();
    // Births, deaths and motion for one frame.
    virtual void CalculateParticleDynamics();
    // Emits particle `index`; false when nothing was emitted.
    virtual bool EmmitNewParticles(int index);
    // True when the particle is born and its life time has run out.
    virtual bool CheckParticleNeedsReEmit(int index);
    // The frame's elapsed time from the private time base (0 without one).
    virtual float GetCurrentTickCount();
    // Every particle unborn; emission restarts at particle 0, enabled.
    virtual void ResetSystem();
    virtual int GetParticleCount();
    // Null outside 0 .. count - 1.
    virtual ParticlesExplodeInfo* GetParticle(int index);
    virtual void SetParticleBorn(int index, bool born);
    // Bounces particle `index` off a surface through `point`; a factor of 0 or less kills it.
    virtual void CollideInNormal(int index, D3DXVECTOR3 normal, D3DXVECTOR3 point, float factor);
    virtual float GetParticleLifeTime();
    virtual void SetParticleLifeTime(float value);
    virtual float GetParticleEndSize();
    virtual void SetParticleEndSize(float value);
    virtual D3DXVECTOR3 GetStartColor();
    virtual void SetStartColor(D3DXVECTOR3 value);
    virtual D3DXVECTOR3 GetEndColor();
    virtual void SetEndColor(D3DXVECTOR3 value);
    virtual float GetBirthRate();
    virtual void SetBirthRate(float value);
    // Writes the live count into the child on link 9; without one the value is dropped.
    virtual void SetParticlesAlive(float value);
    virtual float GetVelocity();
    virtual void SetVelocity(float value);
    virtual float GetVelocityRandomize();
    virtual void SetVelocityRandomize(float value);
    virtual D3DXVECTOR3 GetDirection();
    virtual void SetDirection(D3DXVECTOR3 value);
    virtual float GetGravity();
    virtual void SetGravity(float value);
    virtual float GetParticleStartSize();
    virtual void SetParticleStartSize(float value);
    virtual float GetParticleStartSizeRandomize();
    virtual void SetParticleStartSizeRandomize(float value);
    virtual float GetExplodeCount();
    virtual void SetExplodeCount(float value);
    virtual bool GetUsesNormalize();
    // True for 1 or more.
    virtual void SetUsesNormalize(float value);
    // Copies the values of the linked setting children into the settings.
    virtual void UpdateParticleInfo();
    // The vector of the child on `link` when there is one of the vector type.
    virtual bool GetChildVector(int link, D3DXVECTOR3& value);
    // The value of the child on `link` when there is one of the float type.
    virtual bool GetChildValue(int link, float& value);

private:
    // Writes a float or vector setting to the child on `link`; false without one.
    bool SetChildValue(int link, float value);
    bool SetChildVector(int link, const D3DXVECTOR3& value);
    // Draws the live quads with an identity world transform and lighting off.
    void DrawQuads(IDirect3DDevice8* device);

    bool built = false;       // the particles and buffers exist and match the emitter
    bool building = false;    // CreateParticleObject is running (an emitter chain may lead back)
    bool lockFailureReported = false;
    Kro_DX8_ObjectDataChannel* emitter = nullptr;  // the child on link 0, refreshed on every call
    FrameTimeSource* timeBase = nullptr;
    int32_t builtVertexCount = -1;  // the emitter's vertex count at the last build
    D3DXMATRIX identity;
    ParticleSettings settings;
    ParticleSystem particles;
};

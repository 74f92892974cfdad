// The particle channel per call: building the particles from the emitter, the dynamics of a
// frame, the camera-facing quads, and drawing the live quads from the dynamic vertex buffer.
#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "scene/channel_records.h"
#include "scene/device_channel.h"
#include "scene/particle_object.h"

// Refreshes the emitter link and texture transforms, rebuilds when the emitter's vertex count
// changed, honors the reset switch, and builds if needed. It then advances, aligns and draws.
// Without a device or a build, nothing is drawn.
void Kro_DX8_ParticleObject::CallChannel() {
    IDirect3DDevice8* device = Device();
    emitter = GetChildOfType<Kro_DX8_ObjectDataChannel>(kEmitter, KRO_OBJECT_DATA_CHANNEL_GUID);
    StreamTextureMatrices();
    // Compared with the count stored at build time. An emitter above the particle cap still stores
    // its own count there, so this check does not rebuild every frame.
    if (emitter && emitter->GetVertexCount() != builtVertexCount) built = false;
    if (auto* reset = GetChildOfType<Kro_FloatChannel>(kResetSystem, KRO_FLOAT_CHANNEL_GUID)) {
        if (outside::IsSwitchOn(reset->GetFloat())) {
            ResetSystem();
            // Clearing the switch makes one switch-on reset the system once.
            reset->SetFloat(0);
        }
    }
    if (!built) CreateParticleObject();
    if (!device || !built) return;
    if (CheckRenderCount()) {
        // The settings are pulled from the links before the dynamics, so this step uses the
        // current values.
        UpdateParticleInfo();
        CalculateParticleDynamics();
    }
    // Runs on every drawn call, even when the dynamics were skipped, so the quads keep facing a
    // moving camera.
    AlignSquares();
    // The device was reset since the build: everything is rebuilt and starts over.
    if (!buffersValid) CreateVertexBuffer();
    DrawQuads(device);
}

// Rebuilds the particle pool and this channel's vertex and index data from the emitter. With no
// emitter, no vertices or a failed allocation, built stays false, so the next call tries again.
void Kro_DX8_ParticleObject::CreateParticleObject() {
    if (building) return;  // an emitter chain that leads back here
    building = true;
    auto* source = GetChildOfType<Kro_DX8_ObjectDataChannel>(kEmitter, KRO_OBJECT_DATA_CHANNEL_GUID);
    // Empties the pool and sets builtVertexCount to -1 before the emitter is asked again.
    Release();
    if (source) {
        source->UpdateData();
        builtVertexCount = source->GetVertexCount();
    }
    if (source && builtVertexCount > 0) {
        if (builtVertexCount > KRO_PARTICLE_MAX_COUNT && engine)
            engine->showErrorMessage("DX8 ParticleObject: the emitter has more vertices than particles can be drawn; using",
                                     KRO_PARTICLE_MAX_COUNT);
        if (particles.Build(builtVertexCount, [source](int i) { return source->GetVertexPosition(i); })) {
            const int count = particles.Count();
            Kro_DX8_ObjectDataChannel::Release();
            // One quad per particle: for example, 100 particles give 400 vertices here and 600
            // indices below.
            SetVertexCount(4 * count);
            for (int v = 0; v < 4 * count; ++v) {
                SetVertexPosition({0, 0, 0}, v);
                SetVertexColor(0xFFFFFFFF, v);
            }
            for (int v = 0; v < 4 * count; ++v) {
                // Both texture sets get the same corner UV; vertex v is corner v % 4 of quad v /
                // 4.
                SetVertexTUCoord(0, ParticleSystem::kCornerUV[v % 4], v);
                SetVertexTUCoord(1, ParticleSystem::kCornerUV[v % 4], v);
            }
            SetIndexCount(6 * count);
            const std::vector<uint16_t>& quads = particles.SourceIndices();
            // The index data is the pool's source list, so quad k names vertices 4k .. 4k+3.
            for (int k = 0; k < 6 * count; ++k) SetIndex(quads[k], k);
            Kro_DX8_ObjectDataChannel::CreateVertexBuffer();
            ResetSystem();
            built = true;
        } else if (engine) {
            engine->showErrorMessage("DX8 ParticleObject: no memory for particles:", builtVertexCount);
        }
    }
    building = false;
}

// Advances by the time base's frame time and writes the live count to the alive link.
void Kro_DX8_ParticleObject::CalculateParticleDynamics() {
    const int alive = particles.Advance(
        GetCurrentTickCount(), settings, [this](int i) { return CheckParticleNeedsReEmit(i); },
        [this](int i) { return EmmitNewParticles(i); });
    SetParticlesAlive(static_cast<float>(alive));
}

bool Kro_DX8_ParticleObject::EmmitNewParticles(int index) {
    const ParticlesExplodeInfo* p = particles.Particle(index);
    // Refuses an out-of-range or already born particle, or a missing emitter. Particle i starts at
    // emitter vertex i, placed by the world matrix, or by the identity without a graphics channel.
    if (!p || p->born || !emitter) return false;
    const D3DXVECTOR3 v = emitter->GetVertexPosition(static_cast<unsigned long>(index));
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    const D3DXMATRIX world = graphics ? graphics->GetWorldMatrix() : identity;
    return particles.Emit(index, v, world, settings);
}

bool Kro_DX8_ParticleObject::CheckParticleNeedsReEmit(int index) {
    return particles.NeedsReEmit(index, settings.lifeTime);
}

void Kro_DX8_ParticleObject::AlignSquares() {
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    // With no graphics channel, the identity stands in for the camera, so the quads lie in the
    // world x/y plane.
    particles.Align(settings, graphics ? graphics->GetCameraMatrix() : identity);
}

void Kro_DX8_ParticleObject::ResetSystem() { particles.Reset(); }
int Kro_DX8_ParticleObject::GetParticleCount() { return particles.Count(); }
ParticlesExplodeInfo* Kro_DX8_ParticleObject::GetParticle(int index) { return particles.Particle(index); }
void Kro_DX8_ParticleObject::SetParticleBorn(int index, bool born) { particles.SetBorn(index, born); }

void Kro_DX8_ParticleObject::CollideInNormal(int index, D3DXVECTOR3 normal, D3DXVECTOR3 point, float factor) {
    particles.CollideInNormal(index, normal, point, factor);
}

void Kro_DX8_ParticleObject::Release() {
    particles.Release();
    built = false;
    builtVertexCount = -1;
}

void Kro_DX8_ParticleObject::StreamTextureMatrices() {
    IDirect3DDevice8* device = Device();
    // Without a device, nothing is set.
    if (!device) return;
    for (D3DTRANSFORMSTATETYPE stage : {D3DTS_TEXTURE0, D3DTS_TEXTURE1, D3DTS_TEXTURE2, D3DTS_TEXTURE3})
        device->SetTransform(stage, &identity);
}

// Reached when the buffers were lost. It rebuilds the whole particle object, which creates the
// base buffer itself, and reports true whatever happened.
bool Kro_DX8_ParticleObject::CreateVertexBuffer() {
    CreateParticleObject();
    return true;
}

// Always true, so no visibility test hides the particles.
bool Kro_DX8_ParticleObject::GetIfObjectIsVisible() { return true; }

// Align already put the vertices in world space, so the draw uses an identity world transform and
// then restores the saved one. Lighting is turned off for the draw and turned on after it.
void Kro_DX8_ParticleObject::DrawQuads(IDirect3DDevice8* device) {
    Kro_DX8_DirectGraphicsChannel* graphics = Graphics();
    const D3DXMATRIX kept = graphics->GetWorldMatrix();
    device->SetTransform(D3DTS_WORLD, &identity);
    graphics->SetRenderState(D3DRS_LIGHTING, FALSE);
    const int live = particles.LiveQuads();
    if (live > 0 && vertexBuffer) {
        // The live quads packed at the start of the buffer, so one draw covers them.
        D3DVERTEXBUFFER_DESC desc{};
        BYTE* data = nullptr;
        // For example, 10 live quads need the bytes of 40 vertices; a smaller buffer is not
        // written.
        const size_t bytes = 4 * size_t(live) * sizeof(ParticleVertex);
        bool filled = SUCCEEDED(vertexBuffer->GetDesc(&desc)) && desc.Size >= bytes &&
                      SUCCEEDED(vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD));
        if (filled) {
            particles.CopyLiveQuads(reinterpret_cast<ParticleVertex*>(data));
            vertexBuffer->Unlock();
            lockFailureReported = false;
        } else if (!lockFailureReported && engine) {
            engine->showErrorMessage("DX8 ParticleObject: could not fill the vertex buffer; particles not drawn");
            lockFailureReported = true;
        }
        // The first 6 × live source indices name vertices 0 .. 4 × live − 1, where the live quads
        // were copied, so the draw covers 2 triangles per quad.
        if (filled && SetDataToStream(0))
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, 2 * live);
    }
    graphics->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetTransform(D3DTS_WORLD, &kept);
}

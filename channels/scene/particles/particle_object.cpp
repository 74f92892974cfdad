// The particle channel's settings: construction, links, getters and setters, linked values, the
// time base and the file record.
#include "scene/particle_object.h"

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "outside/vector_channel.h"
#include "scene/channel_records.h"
#include "scene/record_blocks.h"

namespace {

// One of the three channel types this channel declares a dependency on.
constexpr GUID kMotionChannelGuid = {0x671389D4, 0x3808, 0xF0EF, {0x3B, 0x5A, 0xA4, 0x42, 0xED, 0xB8, 0xFB, 0x3F}};

struct LinkEntry {
    const char* label;
    bool vector;  // a "Value Vector" link, else a "Value" link (link 0 is the emitter)
};

// Indexed by link number, so the order must match the class's Link numbers. The emitter entry's
// vector flag is not read, because the constructor makes that link separately.
constexpr LinkEntry kLinks[Kro_DX8_ParticleObject::kLinkCount] = {
    {"Emmiter Shape ObjectData", false},
    {"Particle BirthRate", false},
    {"Particle Gravity", false},
    {"Particle LifeTime", false},
    {"Particle Velocity", false},
    {"Particle Velocity Randomize", false},
    {"Particle Size", false},
    {"Particle Ending Size", false},
    {"Particle Size Randomize", false},
    {"Number of Particles Alive", false},
    {"Start Color", true},
    {"End Color", true},
    {"Explode Count", false},
    {"Reset System", false},
    {"Use Normalize Velocity", false},
    {"Particle Direction", true},
};

}  // namespace

// Makes one child slot per link: an object data link for the emitter and value or value vector
// links for the rest. Without a time base the frame time reads 0, so nothing ages or moves.
Kro_DX8_ParticleObject::Kro_DX8_ParticleObject() {
    SetChannelName("DX8 ParticleObject");
    SetChildCreationCount(kLinkCount);
    for (int link = 0; link < kLinkCount; ++link) {
        if (link == kEmitter)
            SetChildCreateType(
                scene::MakeSingleLink(link, kLinks[link].label, "DX8 3D ObjectData", KRO_OBJECT_DATA_CHANNEL_GUID, false),
                link);
        else if (kLinks[link].vector)
            SetChildCreateType(
                scene::MakeSingleLink(link, kLinks[link].label, "Value Vector", KRO_VECTOR_CHANNEL_GUID, false), link);
        else
            SetChildCreateType(scene::MakeSingleLink(link, kLinks[link].label, "Value", KRO_FLOAT_CHANNEL_GUID, false),
                               link);
    }
    if (engine) {
        timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
        if (!timeBase)
            engine->showErrorMessage("DX8 ParticleObject: no frame time base could be made; the particles stand still");
    }
    // The identity stands in for a missing world or camera matrix, and the texture stages and the
    // draw also use it.
    D3DXMatrixIdentity(&identity);
    // These describe ParticleVertex to the object data base.
    vertexFormat = KRO_PARTICLE_VERTEX_FORMAT;
    vertexSize = sizeof(ParticleVertex);
    vertexUsage = KRO_PARTICLE_VERTEX_USAGE;
}

Kro_DX8_ParticleObject::~Kro_DX8_ParticleObject() {
    Release();
    // The channel owns the time base it made.
    delete timeBase;
}

void Kro_DX8_ParticleObject::OneTimeInitialize() {
    // The defaults go through the setters, so a linked child receives them instead of the stored
    // settings.
    SetParticleStartSize(0.25f);
    SetBirthRate(5);
    SetDirection({0, 0, 0});
    SetParticleLifeTime(20);
    SetVelocity(1);
    SetVelocityRandomize(0.05f);
    SetParticleEndSize(0);
    SetParticleStartSizeRandomize(0);
    SetStartColor({0, 0.4f, 1});
    SetEndColor({0, 0, 0});
    SetExplodeCount(0);
    SetGravity(0);
    SetUsesNormalize(1.0f);
}

void Kro_DX8_ParticleObject::DoDependencyInit(Vek_List* dependencies) {
    // Declares the object data type, the motion type above and the frame time source.
    AddChannelGuidDepend(KRO_OBJECT_DATA_CHANNEL_GUID, dependencies);
    AddChannelGuidDepend(kMotionChannelGuid, dependencies);
    AddChannelGuidDepend(KRO_FRAME_TIME_SOURCE_GUID, dependencies);
}

// Used as the step of each Advance call; 0 without a time base.
float Kro_DX8_ParticleObject::GetCurrentTickCount() { return timeBase ? timeBase->GetFrameTime() : 0.0f; }

// Linked values.

bool Kro_DX8_ParticleObject::GetChildValue(int link, float& value) {
    // Returns false and leaves value untouched when no value channel is linked there.
    auto* child = GetChildOfType<Kro_FloatChannel>(link, KRO_FLOAT_CHANNEL_GUID);
    if (!child) return false;
    value = child->GetFloat();
    return true;
}

bool Kro_DX8_ParticleObject::GetChildVector(int link, D3DXVECTOR3& value) {
    auto* child = GetChildOfType<Kro_VectorChannel>(link, KRO_VECTOR_CHANNEL_GUID);
    if (!child) return false;
    value = child->GetVector();
    return true;
}

bool Kro_DX8_ParticleObject::SetChildValue(int link, float value) {
    // Returns false when nothing is linked, which is how the setters fall back to the settings.
    auto* child = GetChildOfType<Kro_FloatChannel>(link, KRO_FLOAT_CHANNEL_GUID);
    if (!child) return false;
    child->SetFloat(value);
    return true;
}

bool Kro_DX8_ParticleObject::SetChildVector(int link, const D3DXVECTOR3& value) {
    auto* child = GetChildOfType<Kro_VectorChannel>(link, KRO_VECTOR_CHANNEL_GUID);
    if (!child) return false;
    child->SetVector(value);
    return true;
}

void Kro_DX8_ParticleObject::UpdateParticleInfo() {
    // Copies each linked value into the settings; a field with no link keeps its stored or loaded
    // value.
    ParticleSettings& s = settings;
    GetChildValue(kBirthRate, s.birthRate);
    GetChildValue(kGravity, s.gravity);
    GetChildValue(kLifeTime, s.lifeTime);
    GetChildValue(kVelocity, s.velocity);
    GetChildValue(kVelocityRandomize, s.velocityRandomize);
    GetChildValue(kStartSize, s.startSize);
    GetChildValue(kEndSize, s.endSize);
    GetChildValue(kStartSizeRandomize, s.startSizeRandomize);
    GetChildVector(kStartColor, s.startColor);
    GetChildVector(kEndColor, s.endColor);
    // A temporary, so an unlinked switch leaves useNormalize as it is.
    float normalize = 0;
    if (GetChildValue(kUseNormalize, normalize)) s.useNormalize = outside::IsSwitchOn(normalize);
    GetChildVector(kDirection, s.direction);
}

// Getters and setters: a setter writes to the linked child when there is one, else the settings.

float Kro_DX8_ParticleObject::GetParticleLifeTime() { return settings.lifeTime; }
// Getters read only the settings. With a link, a set value shows in its getter only after
// UpdateParticleInfo has pulled it.
void Kro_DX8_ParticleObject::SetParticleLifeTime(float value) {
    if (!SetChildValue(kLifeTime, value)) settings.lifeTime = value;
}
float Kro_DX8_ParticleObject::GetParticleEndSize() { return settings.endSize; }
void Kro_DX8_ParticleObject::SetParticleEndSize(float value) {
    if (!SetChildValue(kEndSize, value)) settings.endSize = value;
}
D3DXVECTOR3 Kro_DX8_ParticleObject::GetStartColor() { return settings.startColor; }
void Kro_DX8_ParticleObject::SetStartColor(D3DXVECTOR3 value) {
    if (!SetChildVector(kStartColor, value)) settings.startColor = value;
}
D3DXVECTOR3 Kro_DX8_ParticleObject::GetEndColor() { return settings.endColor; }
void Kro_DX8_ParticleObject::SetEndColor(D3DXVECTOR3 value) {
    if (!SetChildVector(kEndColor, value)) settings.endColor = value;
}
float Kro_DX8_ParticleObject::GetBirthRate() { return settings.birthRate; }
void Kro_DX8_ParticleObject::SetBirthRate(float value) {
    if (!SetChildValue(kBirthRate, value)) settings.birthRate = value;
}
// The alive count has no stored field, so without a link it is dropped.
void Kro_DX8_ParticleObject::SetParticlesAlive(float value) { SetChildValue(kParticlesAlive, value); }
float Kro_DX8_ParticleObject::GetVelocity() { return settings.velocity; }
void Kro_DX8_ParticleObject::SetVelocity(float value) {
    if (!SetChildValue(kVelocity, value)) settings.velocity = value;
}
float Kro_DX8_ParticleObject::GetVelocityRandomize() { return settings.velocityRandomize; }
void Kro_DX8_ParticleObject::SetVelocityRandomize(float value) {
    if (!SetChildValue(kVelocityRandomize, value)) settings.velocityRandomize = value;
}
D3DXVECTOR3 Kro_DX8_ParticleObject::GetDirection() { return settings.direction; }
void Kro_DX8_ParticleObject::SetDirection(D3DXVECTOR3 value) {
    if (!SetChildVector(kDirection, value)) settings.direction = value;
}
float Kro_DX8_ParticleObject::GetGravity() { return settings.gravity; }
void Kro_DX8_ParticleObject::SetGravity(float value) {
    if (!SetChildValue(kGravity, value)) settings.gravity = value;
}
float Kro_DX8_ParticleObject::GetParticleStartSize() { return settings.startSize; }
void Kro_DX8_ParticleObject::SetParticleStartSize(float value) {
    if (!SetChildValue(kStartSize, value)) settings.startSize = value;
}
float Kro_DX8_ParticleObject::GetParticleStartSizeRandomize() { return settings.startSizeRandomize; }
void Kro_DX8_ParticleObject::SetParticleStartSizeRandomize(float value) {
    if (!SetChildValue(kStartSizeRandomize, value)) settings.startSizeRandomize = value;
}
float Kro_DX8_ParticleObject::GetExplodeCount() { return settings.explodeCount; }
void Kro_DX8_ParticleObject::SetExplodeCount(float value) {
    if (!SetChildValue(kExplodeCount, value)) settings.explodeCount = value;
}
bool Kro_DX8_ParticleObject::GetUsesNormalize() { return settings.useNormalize; }
void Kro_DX8_ParticleObject::SetUsesNormalize(float value) {
    // Stored as a switch: the value is on only as IsSwitchOn judges it.
    if (!SetChildValue(kUseNormalize, value)) settings.useNormalize = outside::IsSwitchOn(value);
}

// File record.

bool Kro_DX8_ParticleObject::SaveChannel(VekFileSaver& saver) {
    // The base record comes first; if it fails, no settings block is written.
    if (!Vek_Channel::SaveChannel(saver)) return false;
    uint8_t record[particle_record::kSettingsSize];
    // Packed field by field into a fixed-size block under the settings tag.
    particle_record::Pack(settings, record);
    saver.SaveTagBlock(particle_record::kSettingsTag, record, sizeof record);
    return true;
}

bool Kro_DX8_ParticleObject::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    // A failed base load returns false before any settings block is read.
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    uint8_t record[particle_record::kSettingsSize];
    if (scene::ReadRecordBlock(loader, this, particle_record::kSettingsTag, record, sizeof record, "Particle settings PANI"))
        settings = particle_record::Unpack(record);
    uint8_t older[particle_record::kOlderSettingsSize];
    if (scene::ReadRecordBlock(loader, this, particle_record::kOlderSettingsTag, older, sizeof older,
                               "Particle settings PARI"))
        particle_record::UnpackOlder(older, settings);
    // Missing blocks leave the settings as they were and still count as a successful load.
    return true;
}

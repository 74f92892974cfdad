/*
 * Keeps one Direct3D 8 light record filled from the light's links, switches the light through the
 * manager, and saves the values used while links are empty. Every getter and setter goes through
 * TypedChild: a child of the expected base type gets the value, an empty link falls back to
 * storedValues or storedVectors, and a child of another type makes reads 0 and drops writes.
 * Calculate pulls every link into the record and tracks movement, and GetLightInfo returns that
 * refreshed record. EnableLight and DisableLight keep the enabled flag, the manager and the state
 * link in step, and CallChannel alternates between them.
 */
#include "scene/light_channel.h"

#include <cstring>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/light_manager.h"
#include "outside/matrix_channel.h"
#include "outside/vector_channel.h"
#include "scene/channel_records.h"
#include "scene/record_blocks.h"
#include "scene/motion_channel.h"

namespace {

// 1/255 in single precision: a colour byte as a 0-to-1 value.
constexpr float kByteToUnit = 0.003921569f;

// Reports of unbalanced switching, counted from the library's loading on.
int enabledTwiceReports = 0;
int disabledTwiceReports = 0;
// Each report shows the running count before it is incremented, so the first one shows 0; the
// counts are shared by every light in the library.
constexpr int kEnabledTwiceLine = 5;
constexpr int kDisabledTwiceLine = 2;

// Links 0 to 7 index storedValues. Negative links and links 8 to 10 have no stored value, so
// without a float child they read 0 and writes to them are dropped.
bool IsValueLink(int link) { return link >= 0 && link < Kro_DX8_LightInstanceChannel::kStoredValues; }

}  // namespace

// The record starts as a directional light pointing along +z, which agrees with the stored light
// type 0 until the first Calculate overwrites it from the links.
Kro_DX8_LightInstanceChannel::Kro_DX8_LightInstanceChannel() {
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction.z = 1.0f;
    storedValues[kRange] = 10000.0f;
    storedValues[kFalloff] = 1.0f;
    storedValues[kTheta] = 1.0f;
    storedValues[kPhi] = 2.0f;
    storedValues[kLightType] = static_cast<float>(kDirectional);
    storedVectors[0] = D3DXVECTOR3(1.0f, 1.0f, 1.0f);  // diffuse
    storedVectors[1] = D3DXVECTOR3(1.0f, 0.0f, 0.0f);  // attenuation
    storedVectors[2] = D3DXVECTOR3(1.0f, 1.0f, 1.0f);  // specular
    storedVectors[3] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);  // ambient

    // The manager is looked up only here, so a light created before the unique manager exists
    // keeps a null manager for its whole life.
    if (engine) {
        lightManager = engine->GetUniqueChannel(KRO_LIGHT_MANAGER_GUID, nullptr);
        if (!lightManager) engine->showErrorMessage("Couldn't initialize dx8 light !");
    }
    SetChannelName("DX8 Light");

    using scene::MakeSingleLink;
    SetChildCreationCount(10);
    SetChildCreateType(MakeSingleLink(kPlacement, "Light Pos", "Matrix", KRO_MATRIX_CHANNEL_GUID, true, KRO_DX8_MOTION_GUID),
                       kPlacement);
    SetChildCreateType(MakeSingleLink(kDiffuse, "Diffuse", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true), kDiffuse);
    SetChildCreateType(MakeSingleLink(kAttenuation, "Attenuation", "Value Vector", KRO_VECTOR_CHANNEL_GUID, true),
                       kAttenuation);
    SetChildCreateType(MakeSingleLink(kRange, "Range", "Value", KRO_FLOAT_CHANNEL_GUID, true), kRange);
    SetChildCreateType(MakeSingleLink(kFalloff, "Falloff", "Value", KRO_FLOAT_CHANNEL_GUID, true), kFalloff);
    SetChildCreateType(MakeSingleLink(kTheta, "Theta", "Value", KRO_FLOAT_CHANNEL_GUID, true), kTheta);
    SetChildCreateType(MakeSingleLink(kPhi, "Phi", "Value", KRO_FLOAT_CHANNEL_GUID, true), kPhi);
    SetChildCreateType(MakeSingleLink(kLightType, "Light type", "Value", KRO_FLOAT_CHANNEL_GUID, true), kLightType);
    SetChildCreateType(MakeSingleLink(kSpecular, "Specular", "Value Vector", KRO_VECTOR_CHANNEL_GUID, false), kSpecular);
    SetChildCreateType(MakeSingleLink(kAmbient, "Ambient", "Value Vector", KRO_VECTOR_CHANNEL_GUID, false), kAmbient);
    SetChildCreateType(MakeSingleLink(kStateInformation, "Light state information", "Value", KRO_FLOAT_CHANNEL_GUID, false),
                       kStateInformation);
}

Kro_DX8_LightInstanceChannel::~Kro_DX8_LightInstanceChannel() {
    // A light that goes while on is switched off, so the manager keeps no pointer to it. Only the
    // manager is told: linked children may already be gone.
    if (enabled && lightManager) static_cast<LightManagerChannel*>(lightManager)->DisableLight(this);
}

// Writes the defaults through the links so auto-created children hold them; with no child the
// writes land in the stored arrays, which already hold the same numbers. The diffuse child is then
// also linked at the specular link, so one vector channel drives both colours until one of them is
// relinked.
void Kro_DX8_LightInstanceChannel::OneTimeInitialize() {
    if (Vek_Channel* diffuse = GetChild(kDiffuse)) {
        SetVectorValue(kDiffuse, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
        SetChild(diffuse, 0, kSpecular);
    }
    if (GetChild(kAttenuation)) SetVectorValue(kAttenuation, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    SetChannelValue(10000.0f, kRange);
    SetChannelValue(1.0f, kFalloff);
    SetChannelValue(1.0f, kTheta);
    SetChannelValue(2.0f, kPhi);
}

void Kro_DX8_LightInstanceChannel::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_LIGHT_MANAGER_GUID, dependencies);
}

// An empty link gives null with other false whatever HasBaseType says of null, so callers fall
// back to stored values only for empty links.
Vek_Channel* Kro_DX8_LightInstanceChannel::TypedChild(int link, const GUID& type, bool* other) {
    Vek_Channel* child = GetChild(link);
    bool typed = scene::HasBaseType(child, type);
    *other = child && !typed;
    return typed ? child : nullptr;
}

D3DXVECTOR3* Kro_DX8_LightInstanceChannel::StoredVector(int link) {
    switch (link) {
        case kDiffuse: return &storedVectors[0];
        case kAttenuation: return &storedVectors[1];
        case kSpecular: return &storedVectors[2];
        case kAmbient: return &storedVectors[3];
        default: return nullptr;
    }
}

// Link 3 holding a vector channel sets other, so the range reads 0 instead of the stored 10000;
// with link 3 empty it reads 10000.
float Kro_DX8_LightInstanceChannel::GetChannelValue(int link) {
    bool other = false;
    if (Vek_Channel* child = TypedChild(link, KRO_FLOAT_CHANNEL_GUID, &other))
        return static_cast<Kro_FloatChannel*>(child)->GetFloat();
    if (other || !IsValueLink(link)) return 0.0f;
    return storedValues[link];
}

void Kro_DX8_LightInstanceChannel::SetChannelValue(float value, int link) {
    bool other = false;
    if (Vek_Channel* child = TypedChild(link, KRO_FLOAT_CHANNEL_GUID, &other)) {
        static_cast<Kro_FloatChannel*>(child)->SetFloat(value);
        return;
    }
    if (!other && IsValueLink(link)) storedValues[link] = value;
}

// A component outside 0 to 2 returns 0 before any child is looked at. A link outside the four
// vector links reads 0 unless a vector channel is linked there.
float Kro_DX8_LightInstanceChannel::GetVectorValue(int link, int component) {
    if (component < 0 || component > 2) return 0.0f;
    bool other = false;
    D3DXVECTOR3 vector;
    if (Vek_Channel* child = TypedChild(link, KRO_VECTOR_CHANNEL_GUID, &other))
        vector = static_cast<Kro_VectorChannel*>(child)->GetVector();
    else if (D3DXVECTOR3* stored = other ? nullptr : StoredVector(link))
        vector = *stored;
    else
        return 0.0f;
    return component == 0 ? vector.x : component == 1 ? vector.y : vector.z;
}

void Kro_DX8_LightInstanceChannel::SetVectorValue(int link, D3DXVECTOR3 vector) {
    bool other = false;
    if (Vek_Channel* child = TypedChild(link, KRO_VECTOR_CHANNEL_GUID, &other)) {
        static_cast<Kro_VectorChannel*>(child)->SetVector(vector);
        return;
    }
    if (D3DXVECTOR3* stored = other ? nullptr : StoredVector(link)) *stored = vector;
}

// Byte 0 is red, byte 1 green and byte 2 blue, and higher bits are dropped: 0x0000FF80 gives
// (128/255 ≈ 0.502, 1, 0).
void Kro_DX8_LightInstanceChannel::SetLightColor(unsigned long color) {
    SetVectorValue(kDiffuse, D3DXVECTOR3(static_cast<float>(color & 0xFF) * kByteToUnit,
                                         static_cast<float>((color >> 8) & 0xFF) * kByteToUnit,
                                         static_cast<float>((color >> 16) & 0xFF) * kByteToUnit));
}

void Kro_DX8_LightInstanceChannel::SetLightType(int kind) { SetChannelValue(static_cast<float>(kind), kLightType); }

int Kro_DX8_LightInstanceChannel::GetLightType() {
    return scene::TruncateToInt(GetChannelValue(kLightType), -1);  // NaN or huge: no kind
}

// CheckRenderCount gates the whole refresh, so later calls in the same frame keep the record and
// the movement from the first call.
void Kro_DX8_LightInstanceChannel::Calculate() {
    if (!CheckRenderCount()) return;

    light.Diffuse.r = GetVectorValue(kDiffuse, 0);
    light.Diffuse.g = GetVectorValue(kDiffuse, 1);
    light.Diffuse.b = GetVectorValue(kDiffuse, 2);
    light.Attenuation0 = GetVectorValue(kAttenuation, 0);
    light.Attenuation1 = GetVectorValue(kAttenuation, 1);
    light.Attenuation2 = GetVectorValue(kAttenuation, 2);
    light.Range = GetChannelValue(kRange);
    light.Falloff = GetChannelValue(kFalloff);
    light.Theta = GetChannelValue(kTheta);
    light.Phi = GetChannelValue(kPhi);
    light.Specular.r = GetVectorValue(kSpecular, 0);
    light.Specular.g = GetVectorValue(kSpecular, 1);
    light.Specular.b = GetVectorValue(kSpecular, 2);
    light.Ambient.r = GetVectorValue(kAmbient, 0);
    light.Ambient.g = GetVectorValue(kAmbient, 1);
    light.Ambient.b = GetVectorValue(kAmbient, 2);
    switch (GetLightType()) {
        case kDirectional: light.Type = D3DLIGHT_DIRECTIONAL; break;
        case kSpot: light.Type = D3DLIGHT_SPOT; break;
        case kPoint: light.Type = D3DLIGHT_POINT; break;
        default: break;  // no kind: the record keeps its type
    }

    // The direction is the placed image of +z minus the placed origin, so translation cancels: a
    // matrix that only moves to (5, 0, 0) gives position (5, 0, 0) and direction (0, 0, 1). With
    // no matrix child, or a child of another type, the light sits at the origin facing +z.
    D3DXVECTOR3 ahead(0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    bool other = false;
    if (Vek_Channel* placement = TypedChild(kPlacement, KRO_MATRIX_CHANNEL_GUID, &other)) {
        D3DXMATRIX m = static_cast<Kro_MatrixChannel*>(placement)->GetMatrix();
        D3DXVec3TransformCoord(&ahead, &ahead, &m);
        D3DXVec3TransformCoord(&origin, &origin, &m);
    }
    light.Direction = ahead - origin;
    light.Position = origin;

    // The first calculation seeds the previous position, so its movement is zero rather than the
    // jump from the origin.
    if (!positionKnown) {
        positionKnown = true;
        previousPosition = origin;
    }
    deltaMovement = origin - previousPosition;
    previousPosition = origin;
}

// Because Calculate runs at most once per frame, a second call in the same frame returns the
// record as it was, even if links changed in between.
D3DLIGHT8 Kro_DX8_LightInstanceChannel::GetLightInfo() {
    Calculate();
    return light;
}

D3DXVECTOR3 Kro_DX8_LightInstanceChannel::GetDeltaMovement() { return deltaMovement; }

// Before any calculation this reads the matrix's translation row directly, without calling
// Calculate; with no matrix child it returns the initial zero position.
D3DXVECTOR3 Kro_DX8_LightInstanceChannel::GetPosition() {
    if (!positionKnown) {
        bool other = false;
        if (Vek_Channel* placement = TypedChild(kPlacement, KRO_MATRIX_CHANNEL_GUID, &other)) {
            D3DXMATRIX m = static_cast<Kro_MatrixChannel*>(placement)->GetMatrix();
            return D3DXVECTOR3(m._41, m._42, m._43);
        }
    }
    return previousPosition;
}

void Kro_DX8_LightInstanceChannel::SetLightID(int id) { lightID = id; }
int Kro_DX8_LightInstanceChannel::GetLightID() { return lightID; }

// Link 10 has no stored value, so the state is written only when a float channel is linked there.
void Kro_DX8_LightInstanceChannel::SetStateInformation(float value) {
    bool other = false;
    if (Vek_Channel* state = TypedChild(kStateInformation, KRO_FLOAT_CHANNEL_GUID, &other))
        static_cast<Kro_FloatChannel*>(state)->SetFloat(value);
}

// A repeated enable is reported and returns early, so this channel never passes the same light to
// the manager twice in a row.
void Kro_DX8_LightInstanceChannel::EnableLight() {
    if (enabled) {
        if (engine)
            engine->showDebug("ERROR LIGHT IS ENABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : ",
                              enabledTwiceReports, kEnabledTwiceLine);
        ++enabledTwiceReports;
        return;
    }
    if (lightManager) static_cast<LightManagerChannel*>(lightManager)->EnableLight(this);
    enabled = true;
    SetStateInformation(1.0f);
}

void Kro_DX8_LightInstanceChannel::DisableLight() {
    if (!enabled) {
        if (engine)
            engine->showDebug("ERROR LIGHT IS DISABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : ",
                              disabledTwiceReports, kDisabledTwiceLine);
        ++disabledTwiceReports;
        return;
    }
    enabled = false;
    if (lightManager) static_cast<LightManagerChannel*>(lightManager)->DisableLight(this);
    SetStateInformation(0.0f);
}

void Kro_DX8_LightInstanceChannel::CallChannel() {
    if (enabled)
        DisableLight();
    else
        EnableLight();
}

// The base record is written first, and if it fails no light blocks are appended. The vectors are
// flattened to x, y, z each, so the block is plain floats: 4 × 3 × 4 = 48 bytes.
bool Kro_DX8_LightInstanceChannel::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagBlock(kValuesTag, storedValues, sizeof storedValues);
    float vectors[kStoredVectors * 3];
    for (int i = 0; i < kStoredVectors; ++i) {
        vectors[i * 3] = storedVectors[i].x;
        vectors[i * 3 + 1] = storedVectors[i].y;
        vectors[i * 3 + 2] = storedVectors[i].z;
    }
    saver.SaveTagBlock(kVectorsTag, vectors, sizeof vectors);
    return true;
}

// Each block is read into a temporary and copied only when ReadRecordBlock returns true, so a
// skipped block leaves the earlier values in place. A failed base record stops before either block
// is read.
bool Kro_DX8_LightInstanceChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    float values[kStoredValues];
    if (scene::ReadRecordBlock(loader, this, kValuesTag, values, sizeof values, "Light values"))
        std::memcpy(storedValues, values, sizeof storedValues);
    float vectors[kStoredVectors * 3];
    if (scene::ReadRecordBlock(loader, this, kVectorsTag, vectors, sizeof vectors, "Light vectors")) {
        for (int i = 0; i < kStoredVectors; ++i)
            storedVectors[i] = D3DXVECTOR3(vectors[i * 3], vectors[i * 3 + 1], vectors[i * 3 + 2]);
    }
    return true;
}

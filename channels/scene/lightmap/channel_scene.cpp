/*
 * Answers the baker's queries from the lightmap channel. Settings and sizes come from the owner's
 * getters, while the object, surfaces, lights and shadow scene are looked up through the owner's
 * links on each call. ObjectDataMesh wraps one object data channel and reads as empty while it has
 * none. A single mesh member is reused, so each SurfaceMesh call repoints the mesh returned
 * before. Shadow rays either look up the octree and receiver per ray, or reuse what
 * PrepareShadowRays found until FinishShadowRays. The progress display and input device are held
 * only between OpenProgress and CloseProgress.
 */
#include "channel_scene.h"

#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "outside/input_device.h"
#include "outside/octree_channel.h"
#include "outside/progress_text.h"
#include "outside/surface_channel.h"
#include "scene/channel_records.h"
#include "scene/light_channel.h"
#include "scene/lightmap_channel.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

namespace lightmap {

namespace {
// Index into the device's key-state array; a key is down when bit 0x80 of its byte is set.
constexpr int kEscapeKey = 1;  // DirectInput key code
}

// Each accessor returns false, zero or a zero vector while no object data is set.
bool ObjectDataMesh::HasTextureSet(int set) { return data && data->GetVertexTUUse(set); }
int ObjectDataMesh::PolygonType() { return data ? data->GetPolygonType() : 0; }
int ObjectDataMesh::IndexCount() { return data ? data->GetIndexCount() : 0; }
unsigned short ObjectDataMesh::Index(unsigned long position) { return data ? data->GetIndexes(position) : 0; }
D3DXVECTOR2 ObjectDataMesh::TextureCoord(int set, unsigned long vertex) {
    return data ? data->GetVertexTUV(set, vertex) : D3DXVECTOR2();
}
D3DXVECTOR3 ObjectDataMesh::Position(unsigned long vertex) { return data ? data->GetVertexPosition(vertex) : D3DXVECTOR3(); }
D3DXVECTOR3 ObjectDataMesh::Normal(unsigned long vertex) { return data ? data->GetVertexNormals(vertex) : D3DXVECTOR3(); }

ChannelBakeScene::ChannelBakeScene(Kro_DX8_TextureShadow* lightmap) : owner(lightmap) {}

// The progress display is owned here, so any still open is deleted with the scene.
ChannelBakeScene::~ChannelBakeScene() { CloseProgress(); }

// Read fresh from the owner on every call; PrepareBake takes one copy per bake.
BakeSettings ChannelBakeScene::Settings() {
    BakeSettings s;
    s.useOverbright = owner->GetUseOverbright();
    s.useColorTransparency = owner->GetUseColorTransparency();
    s.useShadowCulling = owner->GetUseShadowCulling();
    s.useShadow = owner->GetUseShadow();
    s.textureCoordSet = owner->GetTextureCoordSetUse();
    s.shadowSurfaceNr = owner->GetShadowSurfaceNr();
    s.antiAliasMode = owner->GetAntiAliasMode();
    s.useLighting = owner->GetUseLighting();
    s.useProgressBar = owner->GetUseProgressBar();
    s.softShadowRadius = owner->GetSoftShadowRadius();
    s.softUseShadows = owner->GetSoftUseShadows();
    return s;
}

int ChannelBakeScene::DesiredWidth() { return owner->GetDesiredWidth(); }
int ChannelBakeScene::DesiredHeight() { return owner->GetDesiredHeight(); }
D3DSURFACE_DESC ChannelBakeScene::TextureDescription() { return owner->GetTextureDescription(0); }

Kro_DX8_ObjectChannel* ChannelBakeScene::Object() {
    return owner->GetChildOfType<Kro_DX8_ObjectChannel>(Kro_DX8_TextureShadow::kObjectSource, KRO_OBJECT_CHANNEL_GUID);
}

bool ChannelBakeScene::HasObject() { return Object() != nullptr; }

D3DXMATRIX ChannelBakeScene::ObjectMatrix() {
    Kro_DX8_ObjectChannel* object = Object();
    // Without an object the identity is returned, so positions pass through unchanged.
    if (object) return object->GetObjectMatrix();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return identity;
}

int ChannelBakeScene::SurfaceCount() {
    Kro_DX8_ObjectChannel* object = Object();
    return object ? object->GetSurfaceCount() : 0;
}

// Surface numbers outside the object's surfaces would reach its other links: they name no surface.
bool ChannelBakeScene::HasSurface(int number) {
    Kro_DX8_ObjectChannel* object = Object();
    if (!object || number < 0 || number >= object->GetSurfaceCount()) return false;
    // The link at that number must also hold a surface channel; any other type counts as no
    // surface.
    return ChannelOfType(object->Getsurface(number), KRO_DX8_SURFACE_GUID) != nullptr;
}

Kro_DX8_ObjectDataChannel* ChannelBakeScene::SurfaceData(int number) {
    if (!HasSurface(number)) return nullptr;
    // HasSurface has just confirmed the object and the number, so Object() is non-null here.
    Vek_Channel* surface = Object()->Getsurface(number);
    return surface->GetChildOfType<Kro_DX8_ObjectDataChannel>(Kro_DX8_SurfaceChannel::kObjectData,
                                                              KRO_OBJECT_DATA_CHANNEL_GUID);
}

BakeMesh* ChannelBakeScene::SurfaceMesh(int number) {
    Kro_DX8_ObjectDataChannel* data = SurfaceData(number);
    // The one mesh member is repointed even to null, so a mesh pointer returned earlier now reads
    // this surface's data or nothing.
    mesh.Set(data);
    return data ? &mesh : nullptr;
}

int ChannelBakeScene::LightPositionCount() { return owner->GetChildLinkPositionCount(Kro_DX8_TextureShadow::kLights); }

bool ChannelBakeScene::Light(int position, BakeLight* out) {
    Vek_Channel* child = owner->GetChildFromLinkPosition(Kro_DX8_TextureShadow::kLights, position);
    auto* light = ChannelOfType<Kro_DX8_LightInstanceChannel>(child, KRO_DX8_LIGHT_GUID);
    if (!out || !light) return false;
    out->info = light->GetLightInfo();
    out->type = light->GetLightType();
    return true;
}

bool ChannelBakeScene::ShadowRay(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& direction,
                                 float colour[4]) {
    // Prepared path: reuses the scene and receiver found once; culling was handed to the scene
    // then, not per ray.
    if (shadowRaysPrepared) {
        if (!shadowScene || !receiver) return false;
        return shadowScene->CheckShadowRay(from, to, direction, colour, receiver);
    }
    auto* octree = owner->GetChildOfType<OctreeChannel>(Kro_DX8_TextureShadow::kShadowScene, KRO_OCTREE_GUID);
    // Unprepared path: every ray looks up the octree and receiver and sets culling before the
    // query; receiver is stored even when no octree exists.
    receiver = SurfaceData(owner->GetShadowSurfaceNr());
    if (!octree || !receiver) return false;
    octree->SetUseShadowCulling(owner->GetUseShadowCulling());
    return octree->CheckShadowRay(from, to, direction, colour, receiver);
}

void ChannelBakeScene::PrepareShadowRays() {
    shadowScene = owner->GetChildOfType<OctreeChannel>(Kro_DX8_TextureShadow::kShadowScene, KRO_OCTREE_GUID);
    receiver = SurfaceData(owner->GetShadowSurfaceNr());
    if (shadowScene && receiver) shadowScene->SetUseShadowCulling(owner->GetUseShadowCulling());
    // Set even when a lookup failed, so every ray until FinishShadowRays returns false without
    // retrying.
    shadowRaysPrepared = true;
}

void ChannelBakeScene::FinishShadowRays() {
    shadowRaysPrepared = false;
    shadowScene = nullptr;
}

void ChannelBakeScene::PassProgressFlag(bool useProgressBar) {
    auto* octree = owner->GetChildOfType<OctreeChannel>(Kro_DX8_TextureShadow::kShadowScene, KRO_OCTREE_GUID);
    if (octree) octree->SetUseProgressBar(useProgressBar);
}

void ChannelBakeScene::OpenProgress() {
    // Any earlier display is deleted first, so at most one is owned.
    CloseProgress();
    EngineInterface* engine = owner->engine;
    if (!engine) return;
    Vek_Channel* made = engine->InitChannelFromType(KRO_PROGRESS_TEXT_GUID, nullptr, false);
    progress = ChannelOfType<ProgressTextChannel>(made, KRO_PROGRESS_TEXT_GUID);
    // A made channel of another type is deleted here; deleting a null one does nothing.
    if (!progress) delete made;
    // The engine's unique input device is only borrowed: CloseProgress forgets it but never
    // deletes it.
    input = ChannelOfType<InputDeviceChannel>(engine->GetUniqueChannel(KRO_INPUT_DEVICE_GUID, nullptr),
                                              KRO_INPUT_DEVICE_GUID);
}

void ChannelBakeScene::SetProgressText(const char* text) {
    if (progress) progress->SetProgressText(text);
}

void ChannelBakeScene::ShowProgress() {
    if (progress) progress->ShowProgress();
}

void ChannelBakeScene::SetProgressFraction(float fraction) {
    if (progress) progress->SetProgressFraction(fraction);
}

void ChannelBakeScene::CloseProgress() {
    // Only the progress display is owned; input is just cleared.
    delete progress;
    progress = nullptr;
    input = nullptr;
}

// The device polls on every read while its ignore-tree-count flag is set: no frame passes during
// a bake.
bool ChannelBakeScene::EscapePressed() {
    if (!input) return false;
    // The flag is cleared right after the read, so it is set only for this one poll.
    channelInternal.SetIgnoreTreeCount(input, true);
    InputState* state = input->GetInputState();
    channelInternal.SetIgnoreTreeCount(input, false);
    // A null state counts as not pressed.
    return state && (state->keys[kEscapeKey] & 0x80) != 0;
}

void ChannelBakeScene::Report(const char* text) {
    // Without an engine, reports are dropped.
    if (owner->engine) owner->engine->showDebugMessage(text);
}

void ChannelBakeScene::Report(const char* text, int value) {
    if (owner->engine) owner->engine->showDebugMessage(text, value);
}

}  // namespace lightmap

/*
 * Makes channels through the engine into the builder's group, recording the first failure instead
 * of stopping. MakeChannel creates and names each channel. The typed helpers call Make, set values
 * only when the channel exists, and link children through Link, which skips null ends because
 * their failure was recorded when they were made. Since every helper returns null on failure and
 * Link ignores null, a whole scene can be built without checks and judged once by Ok.
 */
#include "writer/scene_builder.h"

#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/surface_channel.h"
#include "outside/vector_channel.h"
#include "scene/motion_channel.h"
#include "scene/object_channel.h"

Vek_Channel* SceneBuilder::MakeChannel(const GUID& type, const char* name, bool children) {
    // With children set, the engine also fills the channel's auto-created links.
    Vek_Channel* channel = engine->InitChannelFromType(type, group, children);
    if (!channel) {
        Fail(std::string("no channel for ") + name);
        return nullptr;
    }
    channel->SetChannelName(name);
    return channel;
}

void SceneBuilder::Fail(const std::string& what) {
    // Keeps only the first message, so Failure names the earliest fault and later ones it caused
    // are dropped.
    if (failure.empty()) failure = what;
}

void SceneBuilder::Link(Vek_Channel* parent, Vek_Channel* child, int link) {
    if (!parent || !child) return;  // already reported
    // Position -1 appends the child when the link is a list; a negative result means the link was
    // refused.
    if (parent->SetChild(child, -1, link) < 0)
        Fail(std::string(child->GetChannelName()) + " could not be linked to " + parent->GetChannelName());
}

Kro_FloatChannel* SceneBuilder::Float(const char* name, float value) {
    auto* f = Make<Kro_FloatChannel>(KRO_FLOAT_CHANNEL_GUID, name);
    if (f) f->SetFloat(value);
    return f;
}

Kro_VectorChannel* SceneBuilder::Vector(const char* name, D3DXVECTOR3 value) {
    auto* v = Make<Kro_VectorChannel>(KRO_VECTOR_CHANNEL_GUID, name);
    if (v) v->SetVector(value);
    return v;
}

Kro_MatrixChannel* SceneBuilder::Matrix(const char* name, const D3DXMATRIX& value) {
    auto* m = Make<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID, name);
    if (m) m->SetMatrix(value);
    return m;
}

Kro_MatrixChannel* SceneBuilder::Translation(const char* name, float x, float y, float z) {
    D3DXMATRIX m;
    // Translation("p", 1, 2, 3) gives the identity with 1, 2, 3 in its translation row, stored
    // through Matrix.
    D3DXMatrixTranslation(&m, x, y, z);
    return Matrix(name, m);
}

Kro_DX8_MotionChannel* SceneBuilder::Motion(const char* name, D3DXVECTOR3 position, D3DXVECTOR3 rotation,
                                             D3DXVECTOR3 size) {
    auto* motion = Make<Kro_DX8_MotionChannel>(KRO_DX8_MOTION_GUID, name);
    if (!motion) return nullptr;
    // Child names come from the motion's name: "Sun direction" gives "Sun direction position",
    // "Sun direction rotation" and "Sun direction size".
    const std::string prefix = name;
    Link(motion, Vector((prefix + " position").c_str(), position), Kro_DX8_MotionChannel::kPosition);
    Link(motion, Vector((prefix + " rotation").c_str(), rotation), Kro_DX8_MotionChannel::kRotation);
    Link(motion, Vector((prefix + " size").c_str(), size), Kro_DX8_MotionChannel::kSize);
    return motion;
}

Kro_DX8_SurfaceChannel* SceneBuilder::Surface(const char* name, Vek_Channel* data, D3DCOLORVALUE colour) {
    auto* surface = Make<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID, name);
    if (!surface) return nullptr;
    // A null data is skipped by Link; the colour is set as both diffuse and ambient.
    Link(surface, data, Kro_DX8_SurfaceChannel::kObjectData);
    surface->SetDiffuseColor(colour);
    surface->SetAmbientColor(colour);
    return surface;
}

Kro_DX8_ObjectChannel* SceneBuilder::Object(const char* name, Vek_Channel* placement, Vek_Channel* offset,
                                             Kro_DX8_SurfaceChannel* surface) {
    auto* object = Make<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID, name);
    if (!object) return nullptr;
    // A null placement or offset leaves that link unset; the surface link is always tried, and
    // Link skips a null surface.
    if (placement) Link(object, placement, Kro_DX8_ObjectChannel::kObjectMatrix);
    if (offset) Link(object, offset, Kro_DX8_ObjectChannel::kOffsetMatrix);
    Link(object, surface, Kro_DX8_ObjectChannel::kSurfaces);
    return object;
}

#include "orbit.h"

#include <cmath>
#include <cstring>
#include <new>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/frame_time_source.h"
#include "outside/vector_channel.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr float kSecondsPerFrameUnit = 0.04f;  // the time base counts 1.0 for 1/25 s
}  // namespace

Orbit::Orbit() {
    SetChannelName("Orbit");
    // The matrix channel's link is replaced by this class's own: descriptions are declared in the
    // constructor, from 0 up, before anything is linked.
    SetChildCreationCount(0);
    ChildCreation centre;  // expected base type: any
    std::strncpy(centre.expected.name, "Value Vector", sizeof centre.expected.name - 1);
    centre.expected.type = KRO_VECTOR_CHANNEL_GUID;
    centre.linkNumber = kCentre;  // a single link (-1 would be a list)
    std::strncpy(centre.label, "Centre", sizeof centre.label - 1);
    SetChildCreateType(centre, kCentre);
    // The frame time: a private time base of this channel's own, in no group.
    if (engine) timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
}

Orbit::~Orbit() { delete timeBase; }

void Orbit::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_VECTOR_CHANNEL_GUID, dependencies);
    AddChannelGuidDepend(KRO_FRAME_TIME_SOURCE_GUID, dependencies);
}

D3DXMATRIX Orbit::GetMatrix() {
    if (CheckRenderCount()) {  // true once a frame: every later read of the frame gets the same matrix
        if (timeBase) {
            const float seconds = timeBase->GetFrameTime() * kSecondsPerFrameUnit;
            angle = std::fmod(angle + kTwoPi * turnsPerSecond * seconds, kTwoPi);
        }
        D3DXVECTOR3 at(0, 0, 0);
        // A link can hold a channel of any class: take it only as the type it is called as.
        if (auto* centre = GetChildOfType<Kro_VectorChannel>(kCentre, KRO_VECTOR_CHANNEL_GUID)) at = centre->GetVector();
        D3DXMatrixTranslation(&StoredMatrix(), at.x + radius * std::cos(angle), at.y, at.z + radius * std::sin(angle));
    }
    return StoredMatrix();
}

void Orbit::SetOrbit(float newRadius, float newTurnsPerSecond) {
    radius = std::isfinite(newRadius) ? newRadius : 0.0f;
    turnsPerSecond = std::isfinite(newTurnsPerSecond) ? newTurnsPerSecond : 0.0f;
}

float Orbit::GetRadius() { return radius; }

float Orbit::GetTurnsPerSecond() { return turnsPerSecond; }

bool Orbit::SaveChannel(VekFileSaver& saver) {
    if (!Kro_MatrixChannel::SaveChannel(saver)) return false;  // the base's record first
    const float values[3] = {radius, turnsPerSecond, angle};
    saver.SaveTagBlock(kOrbitTag, values, sizeof values);
    return true;
}

bool Orbit::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Kro_MatrixChannel::LoadChannel(loader, group)) return false;
    if (!loader.NextTag(kOrbitTag)) return true;  // written by a version without it: keep the defaults
    float values[3];
    // The file is not trusted: a block of another size than written is skipped, and told.
    if (!loader.ReadExact(values, sizeof values)) {
        if (engine) engine->showErrorMessage("Orbit of the wrong size ignored in channel", GetChannelName() ? GetChannelName() : "");
        return true;
    }
    SetOrbit(values[0], values[1]);
    angle = std::isfinite(values[2]) ? std::fmod(values[2], kTwoPi) : 0.0f;
    return true;
}

// The library's two entry points. GetType: the type record (name, type, base type and channel
// version); the file name is the type GUID. InitDLL: a new channel, or null.
extern "C" MORVANE_API ChannelType* GetType() {
    static ChannelType type = MakeChannelType("Orbit", ORBIT_GUID, KRO_MATRIX_CHANNEL_GUID, 1);
    return &type;
}

extern "C" MORVANE_API Vek_Channel* InitDLL() { return new (std::nothrow) Orbit; }

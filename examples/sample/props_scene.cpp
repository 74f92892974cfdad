// The props group of the sample, in a file of its own: a fountain of particles by the lamp, whose
// emission starts over while the space bar is held, drawn by a public renderer.
#include <cmath>

#include "logic/user_input.h"
#include "outside/matrix_channel.h"
#include "outside/renderer_channel.h"
#include "outside/surface_channel.h"
#include "sample_scenes.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "scene/particle_object.h"

namespace {

constexpr int kJets = 64;             // emitter points: one particle each
constexpr int kSpaceBar = 0x39;       // DirectInput key code

// The emitter: points on a narrow cone around the vertical, so the particles leave upwards.
Kro_DX8_ObjectDataChannel* Emitter(SceneBuilder& b) {
    auto* emitter = b.Make<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID, "Fountain jets");
    if (!emitter) return nullptr;
    emitter->SetVertexCount(kJets);
    for (int i = 0; i < kJets; ++i) {
        const float a = 2.3999632f * static_cast<float>(i);  // the golden angle: spread round the cone
        const float r = 0.12f + 0.1f * static_cast<float>(i % 4);
        emitter->SetVertexPosition(D3DXVECTOR3(r * std::cos(a), 1.0f, r * std::sin(a)), i);
        emitter->SetVertexNormal(D3DXVECTOR3(0.0f, 1.0f, 0.0f), i);
    }
    return emitter;
}

}  // namespace

bool BuildPropsScene(SceneBuilder& b, const char* publicName) {
    auto* props = b.Make<RendererChannel>(KRO_RENDERER_GUID, publicName);
    if (!props) return false;
    props->SetChannelInterfaceType(KRO_PUBLIC);

    auto* sparks = b.Make<Kro_DX8_ParticleObject>(KRO_PARTICLE_OBJECT_GUID, "Fountain sparks");
    b.Link(sparks, Emitter(b), Kro_DX8_ParticleObject::kEmitter);
    if (sparks) {
        sparks->SetBirthRate(2.5f);
        sparks->SetParticleLifeTime(26.0f);
        sparks->SetVelocity(0.22f);
        sparks->SetVelocityRandomize(0.04f);
        sparks->SetGravity(0.45f);
        sparks->SetParticleStartSize(0.12f);
        sparks->SetParticleEndSize(0.03f);
        sparks->SetStartColor(D3DXVECTOR3(1.0f, 0.85f, 0.3f));
        sparks->SetEndColor(D3DXVECTOR3(0.9f, 0.2f, 0.05f));
    }
    auto* reset = b.Make<Kro_DX8_UserInput>(KRO_USER_INPUT_GUID, "Space bar");
    if (reset) {
        reset->SetInfoType(Kro_DX8_UserInput::kKeyboard);
        reset->SetInfoValue(kSpaceBar);
    }
    b.Link(sparks, reset, Kro_DX8_ParticleObject::kResetSystem);
    auto* fountain = b.Object("Fountain", b.Translation("Fountain place", -4.5f, 0.1f, -2.5f), nullptr,
                              b.Surface("Fountain surface", sparks, D3DCOLORVALUE{1, 1, 1, 1}));
    b.Link(props, fountain, RendererChannel::kObjectsLink);
    b.group->SetStartChannel(props->GetChannelIDIndexNr());
    return b.Ok();
}

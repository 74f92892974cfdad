// The particle channel through the engine, on a copy of the install folder: its type record and
// links, defaults, setters and linked values, its record in group files (older layout, damaged
// blocks), and frames drawn through the recording device with a fixed frame time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "d3d8/device_control.h"
#include "morvane/channel_internal.h"
#include "morvane/channel_list.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "scene/device_channel.h"
#include "scene/particle_object.h"
#include "scene_engine.h"
#include "win32/environment.h"

namespace {

constexpr GUID kMotionGuid = {0x671389D4, 0x3808, 0xF0EF, {0x3B, 0x5A, 0xA4, 0x42, 0xED, 0xB8, 0xFB, 0x3F}};

using Particle = Kro_DX8_ParticleObject;

std::vector<uint8_t> Packed(const ParticleSettings& s) {
    std::vector<uint8_t> bytes(particle_record::kSettingsSize);
    particle_record::Pack(s, bytes.data());
    return bytes;
}

// Every setting as the getters give it.
std::vector<uint8_t> SettingsOf(Particle* p) {
    ParticleSettings s;
    s.birthRate = p->GetBirthRate();
    s.endSize = p->GetParticleEndSize();
    s.lifeTime = p->GetParticleLifeTime();
    s.startColor = p->GetStartColor();
    s.endColor = p->GetEndColor();
    s.velocity = p->GetVelocity();
    s.velocityRandomize = p->GetVelocityRandomize();
    s.direction = p->GetDirection();
    s.startSize = p->GetParticleStartSize();
    s.startSizeRandomize = p->GetParticleStartSizeRandomize();
    s.explodeCount = p->GetExplodeCount();
    s.useNormalize = p->GetUsesNormalize();
    s.gravity = p->GetGravity();
    return Packed(s);
}

// The particle channel in a group, its private time base on a fixed step of 1 (25 frames a
// second), and the recording device without a renderer.
class Particles : public SceneEngine {
protected:
    void SetUp() override {
        d3d8::Options options;
        options.useRenderer = false;
        d3d8::SetDefaultOptions(options);
        SceneEngine::SetUp();
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
        particle = MakeAs<Particle>(KRO_PARTICLE_OBJECT_GUID);
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, nullptr);
        ASSERT_NE(particle, nullptr);
        graphics = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        ASSERT_NE(graphics, nullptr);
    }
    void TearDown() override { d3d8::SetDefaultOptions(d3d8::Options{}); }

    Kro_FloatChannel* Value(float value) {
        auto* child = MakeAs<Kro_FloatChannel>(KRO_FLOAT_CHANNEL_GUID);
        child->SetFloat(value);
        return child;
    }
    Kro_VectorChannel* Vector(D3DXVECTOR3 value) {
        auto* child = MakeAs<Kro_VectorChannel>(KRO_VECTOR_CHANNEL_GUID);
        child->SetVector(value);
        return child;
    }
    void Link(Vek_Channel* child, int link) { ASSERT_EQ(particle->SetChild(child, -1, link), link); }

    // An object data emitter with these vertices, linked on link 0.
    Kro_DX8_ObjectDataChannel* Emitter(const std::vector<D3DXVECTOR3>& vertices) {
        auto* emitter = MakeAs<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID);
        Reshape(emitter, vertices);
        Link(emitter, Particle::kEmitter);
        return emitter;
    }
    static void Reshape(Kro_DX8_ObjectDataChannel* emitter, const std::vector<D3DXVECTOR3>& vertices) {
        emitter->Release();
        emitter->SetVertexCount(static_cast<int>(vertices.size()));
        for (size_t i = 0; i < vertices.size(); ++i) emitter->SetVertexPosition(vertices[i], static_cast<int>(i));
    }

    IDirect3DDevice8* Device() { return graphics->GetDirect3dDevice(); }
    std::vector<std::string> Frame() {
        NextFrame();
        return Call();
    }
    // One call of the channel; the device calls it made.
    std::vector<std::string> Call() {
        d3d8::EnableCallLog(Device(), true);
        d3d8::ClearCallLog(Device());
        particle->CallChannel();
        std::vector<std::string> log = d3d8::GetCallLog(Device());
        d3d8::EnableCallLog(Device(), false);
        return log;
    }
    static std::vector<std::string> Draws(const std::vector<std::string>& log) {
        std::vector<std::string> draws;
        for (const std::string& line : log)
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        return draws;
    }
    int Born() {
        int born = 0;
        for (int i = 0; i < particle->GetParticleCount(); ++i) born += particle->GetParticle(i)->born;
        return born;
    }
    // The vertices the stream holds, as the draw sees them.
    std::vector<ParticleVertex> Streamed(int count) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        UINT stride = 0;
        EXPECT_EQ(Device()->GetStreamSource(0, &buffer, &stride), D3D_OK);
        std::vector<ParticleVertex> out(count);
        if (!buffer) return out;
        EXPECT_EQ(stride, sizeof(ParticleVertex));
        BYTE* data = nullptr;
        if (buffer->Lock(0, 0, &data, D3DLOCK_READONLY) == D3D_OK) {
            std::memcpy(out.data(), data, count * sizeof(ParticleVertex));
            buffer->Unlock();
        }
        buffer->Release();
        return out;
    }

    Particle* particle = nullptr;
    Kro_DX8_DirectGraphicsChannel* graphics = nullptr;
};

}  // namespace

TEST_F(Particles, TypeRecordLinksAndDependencies) {
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_PARTICLE_OBJECT_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type.name, "DX8 ParticleObject");
    EXPECT_EQ(item->type.baseType, KRO_OBJECT_DATA_CHANNEL_GUID);
    EXPECT_EQ(item->type.channelVersion, 1);
    EXPECT_STREQ(particle->GetChannelName(), "DX8 ParticleObject");
    EXPECT_EQ(particle->GetFVFlags(), 0x242u);
    EXPECT_EQ(particle->GetVertexSize(), 32u);

    struct Expected {
        const char* label;
        const char* typeName;
        GUID type;
    };
    const Expected links[] = {
        {"Emmiter Shape ObjectData", "DX8 3D ObjectData", KRO_OBJECT_DATA_CHANNEL_GUID},
        {"Particle BirthRate", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Gravity", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle LifeTime", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Velocity", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Velocity Randomize", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Size", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Ending Size", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Size Randomize", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Number of Particles Alive", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Start Color", "Value Vector", KRO_VECTOR_CHANNEL_GUID},
        {"End Color", "Value Vector", KRO_VECTOR_CHANNEL_GUID},
        {"Explode Count", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Reset System", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Use Normalize Velocity", "Value", KRO_FLOAT_CHANNEL_GUID},
        {"Particle Direction", "Value Vector", KRO_VECTOR_CHANNEL_GUID},
    };
    ASSERT_EQ(channelInternal.GetChildCreationCount(particle), 16);
    for (int i = 0; i < 16; ++i) {
        ChildCreation* link = channelInternal.GetChildCreateType(particle, i);
        ASSERT_NE(link, nullptr);
        EXPECT_STREQ(link->label, links[i].label);
        EXPECT_STREQ(link->expected.name, links[i].typeName) << i;
        EXPECT_EQ(link->expected.type, links[i].type) << i;
        EXPECT_EQ(link->expected.baseType, KRO_WILDCARD_GUID) << i;
        EXPECT_EQ(link->expected.interfaceVersion, 32) << i;
        EXPECT_EQ(link->linkNumber, i);
        EXPECT_FALSE(link->autoCreate) << i;
        EXPECT_EQ(link->defaultChildType, KRO_NULL_GUID) << i;
    }

    Vek_List dependencies;
    particle->DoDependencyInit(&dependencies);
    // Each declared type with what it declares in turn.
    std::vector<GUID> declared;
    for (int i = 0; i < dependencies.GetItemCount(); ++i) {
        auto* dependency = static_cast<ChannelDependency*>(dependencies.GetItem(i));
        declared.push_back(dependency->type);
        delete dependency;
    }
    for (const GUID& type : {KRO_OBJECT_DATA_CHANNEL_GUID, kMotionGuid, KRO_FRAME_TIME_SOURCE_GUID})
        EXPECT_NE(std::find(declared.begin(), declared.end(), type), declared.end()) << win32::GuidToText(type);
}

TEST_F(Particles, DefaultsAndSettersWithAndWithoutLinkedValues) {
    ParticleSettings defaults;
    defaults.birthRate = 5;
    defaults.lifeTime = 20;
    defaults.startColor = {0, 0.4f, 1};
    defaults.velocity = 1;
    defaults.velocityRandomize = 0.05f;
    defaults.startSize = 0.25f;
    defaults.useNormalize = true;
    EXPECT_EQ(SettingsOf(particle), Packed(defaults));

    // A float child on every float setting link, each with its own value.
    struct FloatSetting {
        int link;
        std::function<void(Particle*, float)> set;
        std::function<float(Particle*)> get;
    };
    const FloatSetting floats[] = {
        {Particle::kBirthRate, [](Particle* p, float v) { p->SetBirthRate(v); },
         [](Particle* p) { return p->GetBirthRate(); }},
        {Particle::kGravity, [](Particle* p, float v) { p->SetGravity(v); }, [](Particle* p) { return p->GetGravity(); }},
        {Particle::kLifeTime, [](Particle* p, float v) { p->SetParticleLifeTime(v); },
         [](Particle* p) { return p->GetParticleLifeTime(); }},
        {Particle::kVelocity, [](Particle* p, float v) { p->SetVelocity(v); },
         [](Particle* p) { return p->GetVelocity(); }},
        {Particle::kVelocityRandomize, [](Particle* p, float v) { p->SetVelocityRandomize(v); },
         [](Particle* p) { return p->GetVelocityRandomize(); }},
        {Particle::kStartSize, [](Particle* p, float v) { p->SetParticleStartSize(v); },
         [](Particle* p) { return p->GetParticleStartSize(); }},
        {Particle::kEndSize, [](Particle* p, float v) { p->SetParticleEndSize(v); },
         [](Particle* p) { return p->GetParticleEndSize(); }},
        {Particle::kStartSizeRandomize, [](Particle* p, float v) { p->SetParticleStartSizeRandomize(v); },
         [](Particle* p) { return p->GetParticleStartSizeRandomize(); }},
    };
    std::vector<Kro_FloatChannel*> children;
    for (const FloatSetting& f : floats) {
        children.push_back(Value(100.0f + f.link));
        Link(children.back(), f.link);
    }
    for (size_t k = 0; k < std::size(floats); ++k) {
        const float value = 3.0f + static_cast<float>(k);
        const float before = floats[k].get(particle);
        floats[k].set(particle, value);
        EXPECT_EQ(children[k]->GetFloat(), value) << "link " << floats[k].link;
        EXPECT_EQ(floats[k].get(particle), before) << "the setting waits for the next update";
        for (size_t other = k + 1; other < std::size(floats); ++other)
            EXPECT_EQ(children[other]->GetFloat(), 100.0f + floats[other].link) << "link " << floats[other].link;
    }
    particle->UpdateParticleInfo();
    for (size_t k = 0; k < std::size(floats); ++k) EXPECT_EQ(floats[k].get(particle), 3.0f + k);

    // Vectors likewise; without a child the value goes straight into the settings.
    particle->SetEndColor({0.5f, 0.5f, 0.5f});
    EXPECT_EQ(particle->GetEndColor(), D3DXVECTOR3(0.5f, 0.5f, 0.5f));
    Kro_VectorChannel* start = Vector({1, 1, 1});
    Kro_VectorChannel* direction = Vector({0, -1, 0});
    Link(start, Particle::kStartColor);
    Link(direction, Particle::kDirection);
    particle->SetStartColor({0.2f, 0.3f, 0.4f});
    EXPECT_EQ(start->GetVector(), D3DXVECTOR3(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(particle->GetStartColor(), D3DXVECTOR3(0, 0.4f, 1));
    particle->UpdateParticleInfo();
    EXPECT_EQ(particle->GetStartColor(), D3DXVECTOR3(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(particle->GetDirection(), D3DXVECTOR3(0, -1, 0));

    // Use normalize is a switch: 1 or more.
    particle->SetUsesNormalize(0.99f);
    EXPECT_FALSE(particle->GetUsesNormalize());
    particle->SetUsesNormalize(1.0f);
    EXPECT_TRUE(particle->GetUsesNormalize());
    Link(Value(0), Particle::kUseNormalize);
    particle->UpdateParticleInfo();
    EXPECT_FALSE(particle->GetUsesNormalize());
    particle->SetUsesNormalize(2);
    particle->UpdateParticleInfo();
    EXPECT_TRUE(particle->GetUsesNormalize());

    // The live count has no setting: without a child it is dropped.
    std::vector<uint8_t> before = SettingsOf(particle);
    particle->SetParticlesAlive(12);
    EXPECT_EQ(SettingsOf(particle), before);
    // A linked explode count is written by the setter; the count in use is the stored one.
    Kro_FloatChannel* explode = Value(0);
    Link(explode, Particle::kExplodeCount);
    particle->SetExplodeCount(4);
    particle->UpdateParticleInfo();
    EXPECT_EQ(explode->GetFloat(), 4.0f);
    EXPECT_EQ(particle->GetExplodeCount(), 0.0f);
}

TEST_F(Particles, SettingsRoundTripThroughAGroupFile) {
    particle->SetBirthRate(2.5f);
    particle->SetParticleEndSize(0.75f);
    particle->SetDirection({0.1f, 0.2f, -0.3f});
    particle->SetExplodeCount(3);
    particle->SetUsesNormalize(0);
    particle->SetGravity(-1);
    const std::vector<uint8_t> saved = SettingsOf(particle);

    // The base record, then "PANI" with the record's 76 bytes.
    ByteBuilder expected;
    expected.Raw(SavedBase(particle)).Tag("PANI").Block(saved.data(), saved.size());
    EXPECT_EQ(Saved(particle), expected.Bytes());

    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChannelCount(), group->GetChannelCount());
    auto* copy = static_cast<Particle*>(loaded->GetChannel(particle->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SettingsOf(copy), saved);
}

TEST_F(Particles, ReadsTheOlderRecordAndRefusesDamagedBlocks) {
    particle->SetParticleEndSize(0.5f);
    particle->SetParticleStartSizeRandomize(0.125f);
    particle->SetDirection({1, 2, 3});
    ByteBuilder older;
    std::vector<uint8_t> block(particle_record::kOlderSettingsSize);
    const float birth = 7, life = 9;
    std::memcpy(block.data(), &birth, 4);
    std::memcpy(block.data() + 8, &life, 4);
    older.Tag("PARI").Block(block.data(), block.size());
    EXPECT_TRUE(LoadRecord(particle, older));
    EXPECT_EQ(particle->GetBirthRate(), 7.0f);
    EXPECT_EQ(particle->GetParticleLifeTime(), 9.0f);
    EXPECT_EQ(particle->GetDirection(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(particle->GetParticleEndSize(), 0.5f);
    EXPECT_EQ(particle->GetParticleStartSizeRandomize(), 0.125f);
    EXPECT_FALSE(particle->GetUsesNormalize());

    // Both: the older record is read after the current one.
    ParticleSettings current;
    current.birthRate = 1;
    current.endSize = 2;
    std::vector<uint8_t> pani = Packed(current);
    ByteBuilder both;
    both.Tag("PANI").Block(pani.data(), pani.size()).Append(older);
    EXPECT_TRUE(LoadRecord(particle, both));
    EXPECT_EQ(particle->GetBirthRate(), 7.0f);
    EXPECT_EQ(particle->GetParticleEndSize(), 2.0f);

    // Blocks of other sizes are skipped with a report; the settings stay as they were.
    const std::vector<uint8_t> kept = SettingsOf(particle);
    struct Damaged {
        const char* tag;
        size_t size;
    };
    for (Damaged d : {Damaged{"PANI", 75}, Damaged{"PANI", 77}, Damaged{"PARI", 4}, Damaged{"PARI", 1000}}) {
        t.output->Clear();
        std::vector<uint8_t> bytes(d.size, 0x41);
        ByteBuilder record;
        record.Raw(d.tag, 4).Block(bytes.data(), bytes.size());
        EXPECT_TRUE(LoadRecord(particle, record)) << d.tag << " " << d.size;
        EXPECT_EQ(SettingsOf(particle), kept) << d.tag << " " << d.size;
        EXPECT_TRUE(t.output->Contains(std::string("Particle settings ") + d.tag + " of the wrong size ignored in channel " +
                                       particle->GetChannelName()))
            << d.tag << " " << d.size;
    }
    // A block that claims more than the file holds.
    ByteBuilder lying;
    lying.Raw(SavedBase(particle)).Tag("PANI").Size(0xFFFFFFF0u).Raw(pani.data(), 20);
    std::vector<char> bytes = lying.Chars();
    VekIntakor loader(t.engine);
    loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), true);
    EXPECT_TRUE(particle->LoadChannel(loader, group));
    EXPECT_EQ(SettingsOf(particle), kept);
    // Nothing after the base record: the settings as they were.
    EXPECT_TRUE(LoadRecord(particle, ByteBuilder()));
    EXPECT_EQ(SettingsOf(particle), kept);
}

// Three emitter vertices, birth rate 5, frame time 1: all three are born in the first frame and
// drawn as six triangles with one indexed draw, lighting off and an identity world transform.
TEST_F(Particles, EmitsMovesAndDrawsTheLiveQuadsInOneDraw) {
    ASSERT_NE(Device(), nullptr);
    particle->SetVelocityRandomize(0);
    particle->SetGravity(10);  // acceleration (0, -0.2, 0)
    Kro_FloatChannel* alive = Value(-1);
    Link(alive, Particle::kParticlesAlive);
    Emitter({{2, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 10, 0, 0);
    Device()->SetTransform(D3DTS_WORLD, &world);

    std::vector<std::string> log = Frame();
    ASSERT_EQ(particle->GetParticleCount(), 3);
    EXPECT_EQ(particle->GetVertexCount(), 12);
    EXPECT_EQ(Born(), 3);
    EXPECT_EQ(alive->GetFloat(), 3.0f);
    EXPECT_TRUE(VectorNear(particle->GetParticle(0)->position, {12 + 1, -0.2f, 0}));
    EXPECT_TRUE(VectorNear(particle->GetParticle(2)->position, {10, -0.2f, 3 + 1}));
    EXPECT_EQ(Draws(log), std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 12, 0, 6)"});

    // Lighting off and the identity world around the draw; both restored after it.
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    const auto draw = at("DrawIndexedPrimitive(4, 0, 12, 0, 6)");
    EXPECT_LT(at("SetRenderState(137, 0)"), draw);
    EXPECT_GT(std::find(log.begin() + draw, log.end(), "SetRenderState(137, 1)") - log.begin(), draw);
    D3DMATRIX kept;
    Device()->GetTransform(D3DTS_WORLD, &kept);
    EXPECT_TRUE(MatrixNear(kept, world));

    // The quads in the stream face the (identity) camera: corner (1, -1) of particle 0 at its
    // position plus the size at age 1 of 20: 0.25 - 0.25 / 20; colour 95 % of the start colour.
    std::vector<ParticleVertex> quads = Streamed(12);
    const float size = 0.25f - 0.25f / 20;
    EXPECT_TRUE(VectorNear(quads[0].position, {13 + size, -0.2f - size, 0}));
    EXPECT_TRUE(VectorNear(quads[2].position, {13 - size, -0.2f + size, 0}));
    EXPECT_EQ(quads[0].diffuse, 0x000060F2u);
    EXPECT_EQ(quads[3].uv1, D3DXVECTOR2(1, 0));

    // A second call in the frame aligns and draws again but does not move the particles.
    log = Call();
    EXPECT_EQ(Draws(log).size(), 1u);
    EXPECT_EQ(particle->GetParticle(0)->age, 1.0f);
    log = Frame();
    EXPECT_EQ(particle->GetParticle(0)->age, 2.0f);
    EXPECT_TRUE(VectorNear(particle->GetParticle(0)->position, {12 + 2, -0.8f, 0}));
}

// Explode count 1: when the first wave is over emission stops; a value of 1 on the reset link
// restarts it and the link's child is set back to 0.
TEST_F(Particles, ResetLinkRestartsAStoppedSystem) {
    particle->SetParticleLifeTime(2);
    particle->SetBirthRate(1);
    particle->SetExplodeCount(1);
    Kro_FloatChannel* reset = Value(0);
    Link(reset, Particle::kResetSystem);
    Emitter({{1, 0, 0}});
    Frame();
    Frame();
    EXPECT_EQ(Born(), 1);
    Frame();
    EXPECT_EQ(Born(), 0);
    std::vector<std::string> log = Frame();
    EXPECT_EQ(Born(), 0);
    EXPECT_TRUE(Draws(log).empty());

    reset->SetFloat(1);
    Frame();
    EXPECT_EQ(Born(), 1);
    EXPECT_EQ(reset->GetFloat(), 0.0f);
}

TEST_F(Particles, RebuildsWhenTheEmitterChangesOrTheDeviceWasReset) {
    std::vector<D3DXVECTOR3> eight(8, D3DXVECTOR3(1, 0, 0)), twelve(12, D3DXVECTOR3(0, 1, 0));
    Kro_DX8_ObjectDataChannel* emitter = Emitter(eight);
    particle->SetBirthRate(0);
    Frame();
    EXPECT_EQ(particle->GetParticleCount(), 8);
    particle->SetBirthRate(100);
    Frame();
    EXPECT_EQ(Born(), 8);

    Reshape(emitter, twelve);
    particle->SetBirthRate(0);
    Frame();
    EXPECT_EQ(particle->GetParticleCount(), 12);
    EXPECT_EQ(particle->GetVertexCount(), 48);
    EXPECT_EQ(Born(), 0);

    // After a device reset's invalidation the call rebuilds everything: the particles start over
    // and nothing is drawn in that call.
    particle->SetBirthRate(100);
    Frame();
    EXPECT_EQ(Born(), 12);
    particle->InvalidateDeviceObjects();
    std::vector<std::string> log = Frame();
    EXPECT_EQ(Born(), 0);
    EXPECT_TRUE(Draws(log).empty());
    log = Frame();
    EXPECT_EQ(Born(), 12);
    EXPECT_EQ(Draws(log), std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 48, 0, 24)"});
}

TEST_F(Particles, FailuresDrawNothingAndRecover) {
    // No emitter: nothing built or drawn.
    EXPECT_TRUE(Draws(Frame()).empty());
    EXPECT_EQ(particle->GetParticleCount(), 0);
    Emitter({{1, 0, 0}, {0, 1, 0}});
    Frame();
    ASSERT_EQ(Born(), 2);

    // A failed lock skips the draw with one report; the next call draws.
    d3d8::FaultsOf(Device())->Inject(d3d8::Fault::Lock, D3DERR_INVALIDCALL, 2);
    t.output->Clear();
    EXPECT_TRUE(Draws(Frame()).empty());
    EXPECT_TRUE(Draws(Frame()).empty());
    EXPECT_TRUE(t.output->Contains("DX8 ParticleObject: could not fill the vertex buffer; particles not drawn"));
    EXPECT_EQ(Draws(Frame()).size(), 1u);

    // A vertex buffer that cannot be made: every call rebuilds, nothing is drawn, no particle lives
    // to be drawn; once buffers can be made again the system runs.
    particle->InvalidateDeviceObjects();
    d3d8::FaultsOf(Device())->Inject(d3d8::Fault::CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY, 3);
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(Draws(Frame()).empty()) << frame;
    Frame();
    EXPECT_EQ(Draws(Frame()).size(), 1u);
}

// Without a device the channel builds and answers the reset link but neither moves nor draws.
TEST(ParticlesWithoutDevice, BuildButDoNotAdvance) {
    d3d8::GlobalFaults().Inject(d3d8::Fault::Create, D3DERR_NOTAVAILABLE, -1);
    {
        TestEngine t(TestEngine::CopyInstall());
        Vek_ChannelGroup* group = t.engine->CreateNewGroup("Scene", false, 0);
        auto* particle = static_cast<Particle*>(t.Create(KRO_PARTICLE_OBJECT_GUID, group));
        auto* emitter = static_cast<Kro_DX8_ObjectDataChannel*>(t.Create(KRO_OBJECT_DATA_CHANNEL_GUID, group));
        ASSERT_TRUE(particle && emitter);
        emitter->SetVertexCount(2);
        ASSERT_EQ(particle->SetChild(emitter, -1, Particle::kEmitter), 0);
        for (int frame = 0; frame < 3; ++frame) {
            t.ext->IncreaseTreeCount();
            particle->CallChannel();
        }
        EXPECT_EQ(particle->GetParticleCount(), 2);
        EXPECT_FALSE(particle->GetParticle(0)->born);
        t.Shutdown();
        std::filesystem::remove_all(t.installDir);
    }
    d3d8::GlobalFaults().Clear();
}

// The particles as plain code: building, emission waves, births per frame, ageing and motion
// against hand-computed positions with a fixed step, quads facing the camera, and bounces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene/particle_system.h"
#include "win32/clock.h"

namespace {

// rand() mapped to -1 .. 1 as emission maps it.
float Unit(int rand) { return static_cast<float>(rand) * (1.0f / 32767.0f) * 2.0f - 1.0f; }

ParticleSettings Plain() {
    ParticleSettings s;
    s.birthRate = 5;
    s.lifeTime = 20;
    s.startColor = {0, 0.4f, 1};
    s.velocity = 1;
    s.startSize = 0.25f;
    s.useNormalize = true;
    return s;
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// A particle system over an emitter with the given vertices, placed by `world`; frames advance
// with a fixed step.
class Particles : public testing::Test {
protected:
    void Build(std::vector<D3DXVECTOR3> vertices) {
        emitter = std::move(vertices);
        ASSERT_TRUE(system.Build(static_cast<int>(emitter.size()), [&](int i) { return emitter[i]; }));
    }
    int Frame(float dt) {
        return system.Advance(
            dt, settings, [&](int i) { return system.NeedsReEmit(i, settings.lifeTime); },
            [&](int i) { return system.Emit(i, emitter[i], world, settings); });
    }
    int Born() {
        int born = 0;
        for (int i = 0; i < system.Count(); ++i) born += system.Particle(i)->born;
        return born;
    }
    void ExpectAt(int index, D3DXVECTOR3 expected) {
        D3DXVECTOR3 p = system.Particle(index)->position;
        EXPECT_NEAR(p.x, expected.x, 1e-5f) << "particle " << index;
        EXPECT_NEAR(p.y, expected.y, 1e-5f) << "particle " << index;
        EXPECT_NEAR(p.z, expected.z, 1e-5f) << "particle " << index;
    }

    ParticleSystem system;
    ParticleSettings settings = Plain();
    std::vector<D3DXVECTOR3> emitter;
    D3DXMATRIX world = Translation(10, 0, 0);
};

}  // namespace

TEST_F(Particles, BuildMakesUnbornParticlesAtTheEmitterVertices) {
    Build({{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(system.Count(), 2);
    EXPECT_EQ(system.Particle(1)->emissionPosition, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(system.Particle(1)->previousPosition, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(Born(), 0);
    EXPECT_EQ(system.Particle(2), nullptr);
    EXPECT_EQ(system.Particle(-1), nullptr);
    const std::vector<uint16_t> quads = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(system.SourceIndices(), quads);
    ASSERT_EQ(system.Vertices().size(), 8u);
    EXPECT_EQ(system.Vertices()[5].uv0, D3DXVECTOR2(0, 1));
    EXPECT_EQ(system.Vertices()[7].uv1, D3DXVECTOR2(1, 0));

    EXPECT_FALSE(system.Build(0, [](int) { return D3DXVECTOR3(); }));
    EXPECT_EQ(system.Count(), 0);
    // 16-bit indices address 16384 quads: a larger emitter gets that many particles.
    ASSERT_TRUE(system.Build(20000, [](int i) { return D3DXVECTOR3(float(i), 0, 0); }));
    EXPECT_EQ(system.Count(), KRO_PARTICLE_MAX_COUNT);
    EXPECT_EQ(system.SourceIndices().back(), 65535);
}

// Three vertices, birth rate 5, dt 1: particles 0, 1 and 2 are born in the first frame (3 of the
// 5 births), the emission index wraps, and the births left over are lost while they live.
TEST_F(Particles, EmitsFromTheEmitterAndMovesAlongTheParabola) {
    Build({{2, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    settings.direction = {0.5f, 0, 0};
    settings.gravity = 10;  // acceleration (0.5, -0.2, 0), entering as acceleration x age^2
    EXPECT_EQ(Frame(1), 3);
    EXPECT_EQ(system.NextEmission(), 0);
    EXPECT_EQ(system.WaveCounter(), 1);
    // Emitted at the vertex placed by the world matrix, velocity the normalised vertex.
    EXPECT_EQ(system.Particle(0)->emissionPosition, D3DXVECTOR3(12, 0, 0));
    EXPECT_EQ(system.Particle(1)->velocity, D3DXVECTOR3(0, 1, 0));
    ExpectAt(0, {12 + 1 + 0.5f, -0.2f, 0});
    ExpectAt(1, {10 + 0.5f, 2 + 1 - 0.2f, 0});
    ExpectAt(2, {10 + 0.5f, -0.2f, 3 + 1});
    EXPECT_EQ(system.Particle(2)->previousPosition, D3DXVECTOR3(10, 0, 3));

    EXPECT_EQ(Frame(1), 3);
    EXPECT_EQ(system.WaveCounter(), 1);  // nothing emitted while all live
    ExpectAt(0, {12 + 2 + 0.5f * 4, -0.2f * 4, 0});
    EXPECT_EQ(system.Particle(0)->age, 2.0f);
    EXPECT_EQ(system.Particle(0)->previousAge, 1.0f);

    // Without normalising the velocity is the vertex times the speed.
    settings.useNormalize = false;
    settings.gravity = 0;
    settings.direction = {0, 0, 0};
    Build({{0, 2, 0}});
    world = Translation(0, 0, 0);
    Frame(0.5f);
    ExpectAt(0, {0, 2 + 2 * 0.5f, 0});
}

TEST_F(Particles, RandomizesSpeedAndStartSizeFromTheRunTimeRand) {
    Build({{0, 0, 4}});
    settings.velocity = 2;
    settings.velocityRandomize = 0.5f;
    settings.startSize = 1;
    settings.startSizeRandomize = 0.25f;
    win32::SeedRand(1234);
    const int speedRand = win32::Rand();
    const int sizeRand = win32::Rand();
    win32::SeedRand(1234);
    Frame(1);
    const ParticlesExplodeInfo* p = system.Particle(0);
    EXPECT_FLOAT_EQ(p->velocity.z, 2 - 0.5f * Unit(speedRand));
    EXPECT_FLOAT_EQ(p->startSize, 1 - 0.25f * Unit(sizeRand));
    EXPECT_EQ(p->size, 0.0f);
}

TEST_F(Particles, BirthsPerFrameFollowTheRateAndTheLongestStep) {
    struct Case {
        float rate, dt;
        std::vector<int> bornAfterFrame;
    };
    const Case cases[] = {
        {0.5f, 1, {0, 1, 1, 2, 2, 3}},  // one birth every second frame
        {2, 1, {2, 4, 4, 4}},
        {0.1f, 250, {4}},  // counted with 100 time units: 10 births, 4 particles
        {-1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        settings.birthRate = c.rate;
        settings.lifeTime = 1000;
        Build({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
        for (size_t frame = 0; frame < c.bornAfterFrame.size(); ++frame) {
            Frame(c.dt);
            EXPECT_EQ(Born(), c.bornAfterFrame[frame]) << "rate " << c.rate << " frame " << frame;
        }
    }
    // Ages advance by the whole step.
    EXPECT_EQ(system.Particle(0)->age, 0.0f);
    settings.birthRate = 1;
    Frame(250);
    EXPECT_EQ(system.Particle(0)->age, 250.0f);
}

// A frame longer than the life time: only what was born in its last life time is alive at its
// end, of every age from about 0 to the life time and near the emitter, as after short frames,
// not every particle at its end of life far along its path. A frame of just the life time still
// ages everything by the whole frame.
TEST_F(Particles, FramesLongerThanTheLifeShowParticlesOfEveryAge) {
    settings.birthRate = 2.5f;
    settings.lifeTime = 26;
    settings.gravity = 0.45f;
    world = Translation(0, 0, 0);
    std::vector<D3DXVECTOR3> jets(64, D3DXVECTOR3(0, 1, 0));
    for (float dt : {27.0f, 100.0f, 1000.0f, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE("frame " + std::to_string(dt));
        Build(jets);
        Frame(1);
        for (int frame = 0; frame < 3; ++frame) Frame(dt);
        int young = 0, old = 0;
        for (int i = 0; i < system.Count(); ++i) {
            const ParticlesExplodeInfo& p = *system.Particle(i);
            if (!p.born) continue;
            young += p.age <= 8;
            old += p.age >= 18;
            // At most the life time along the path: 26 up, 0.009 x 26^2 down.
            const D3DXVECTOR3 path = p.position - p.emissionPosition;
            EXPECT_LE(D3DXVec3Length(&path), 27.0f) << "particle " << i;
        }
        EXPECT_GE(young, 15);
        EXPECT_GE(old, 15);
    }
    Build(jets);
    Frame(26);
    EXPECT_EQ(system.Particle(0)->age, 26.0f);
}

TEST_F(Particles, HostileRatesAndStepsNeitherCrashNorBreed) {
    Build({{1, 0, 0}, {2, 0, 0}});
    for (float rate : {1e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        settings.birthRate = rate;
        Frame(1);
        EXPECT_LE(Born(), 2);
    }
    settings.birthRate = 1;
    Build({{1, 0, 0}});
    Frame(1);
    EXPECT_EQ(Born(), 1);  // the birth counter started over after the NaN
}

// Life time 20, dt 1: emitted in frame 1, age 20 after frame 20; in frame 21 the particle dies
// and is emitted again in the same step.
TEST_F(Particles, DiesAtItsLifeTimeAndIsEmittedAgainInTheSameFrame) {
    settings.birthRate = 1;
    Build({{1, 0, 0}, {0, 1, 0}});
    for (int frame = 1; frame <= 20; ++frame) Frame(1);
    EXPECT_EQ(system.Particle(0)->age, 20.0f);
    EXPECT_EQ(system.Particle(1)->age, 19.0f);
    EXPECT_TRUE(system.NeedsReEmit(0, settings.lifeTime));
    EXPECT_EQ(system.WaveCounter(), 1);
    EXPECT_EQ(Frame(1), 2);
    EXPECT_EQ(system.WaveCounter(), 2);
    EXPECT_EQ(system.Particle(0)->age, 1.0f);
    ExpectAt(0, {12, 0, 0});
    EXPECT_EQ(system.Particle(1)->age, 20.0f);

    // Life time 0: a particle lives for one frame, its age held at 0.
    settings.lifeTime = 0;
    Build({{1, 0, 0}});
    EXPECT_EQ(Frame(1), 1);
    EXPECT_EQ(system.Particle(0)->age, 0.0f);
    EXPECT_TRUE(system.NeedsReEmit(0, settings.lifeTime));
}

// Explode count 1: the first wave runs; when particle 0 is due again emission stops and stays
// stopped until a reset.
TEST_F(Particles, ExplodeCountStopsEmissionAfterItsWaves) {
    settings.birthRate = 1;
    settings.lifeTime = 2;
    settings.explodeCount = 1;
    Build({{1, 0, 0}});
    EXPECT_EQ(Frame(1), 1);
    EXPECT_EQ(Frame(1), 1);
    EXPECT_EQ(Frame(1), 0);  // dead, and the second wave is refused
    EXPECT_FALSE(system.EmissionEnabled());
    EXPECT_EQ(Frame(1), 0);
    EXPECT_EQ(system.WaveCounter(), 2);

    system.Reset();
    EXPECT_TRUE(system.EmissionEnabled());
    EXPECT_EQ(system.WaveCounter(), 0);
    EXPECT_EQ(Frame(1), 1);

    // An explode count of 0 leaves emission as it was.
    settings.explodeCount = 0;
    system.Reset();
    system.SetEmissionEnabled(false);
    EXPECT_EQ(Frame(1), 0);
    EXPECT_FALSE(system.EmissionEnabled());
    system.SetEmissionEnabled(true);
    settings.explodeCount = -3;
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(Frame(1), 1);
    EXPECT_EQ(system.WaveCounter(), 5);
}

TEST_F(Particles, QuadsFaceTheCameraWithSizeAndColourOverLife) {
    Build({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    for (int i : {0, 2}) {
        ParticlesExplodeInfo* p = system.Particle(i);
        p->born = true;
        p->position = {0, 0, 5};
        p->startSize = 1;
    }
    settings.endSize = 1;
    const D3DXVECTOR3 expected[4] = {{1, -1, 5}, {-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (const D3DXMATRIX& camera : {identity, Translation(3, -7, 2)}) {
        system.Align(settings, camera);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(system.Vertices()[8 + c].position, expected[c]) << c;
    }
    // A camera turned a quarter about y: the quad turns back to face it.
    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, D3DX_PI / 2);
    system.Align(settings, turned);
    D3DXVECTOR3 corner = system.Vertices()[0].position;
    EXPECT_NEAR(corner.x, 0, 1e-5f);
    EXPECT_NEAR(corner.y, -1, 1e-5f);
    EXPECT_NEAR(std::fabs(corner.z - 5), 1, 1e-5f);

    // The live quads in particle order, packed for the draw.
    ASSERT_EQ(system.LiveQuads(), 2);
    const std::vector<uint16_t> live = {0, 1, 2, 0, 2, 3, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(std::vector<uint16_t>(system.DrawIndices().begin(), system.DrawIndices().begin() + 12), live);
    std::vector<ParticleVertex> packed(8);
    system.CopyLiveQuads(packed.data());
    for (int c = 0; c < 4; ++c) EXPECT_EQ(packed[4 + c].position, system.Vertices()[8 + c].position);
    EXPECT_EQ(packed[3].uv0, D3DXVECTOR2(1, 0));

    // Size and colour run from start to end over the life; the alpha byte is 0.
    settings.lifeTime = 20;
    settings.endSize = 0;
    settings.endColor = {1, 0, 0};
    system.Particle(0)->age = 5;
    system.Particle(2)->age = 0;
    system.Align(settings, identity);
    EXPECT_FLOAT_EQ(system.Particle(0)->size, 0.75f);
    EXPECT_EQ(system.Vertices()[8].diffuse, 0x000066FFu);
    EXPECT_EQ(system.Vertices()[0].diffuse, 0x003F4CBFu);  // (0.25, 0.3, 0.75)
    system.Particle(0)->age = 40;  // beyond the life: the end colour
    system.Align(settings, identity);
    EXPECT_EQ(system.Vertices()[0].diffuse, 0x00FF0000u);

    // Life time 0: start size and start colour.
    settings.lifeTime = 0;
    system.Particle(0)->age = 0;
    system.Align(settings, identity);
    EXPECT_EQ(system.Particle(0)->size, 1.0f);
    EXPECT_EQ(system.Vertices()[0].diffuse, 0x000066FFu);
}

TEST(ParticleColour, ComponentsKeepTheLowByteOfTheTruncatedProduct) {
    struct Case {
        D3DXVECTOR3 color;
        uint32_t diffuse;
    };
    const Case cases[] = {
        {{0, 0.4f, 1}, 0x000066FF},
        {{1.5f, 0, 0}, 0x007E0000},  // 382 truncated to its low 8 bits
        {{-0.5f, 0, 0}, 0x00810000},  // -127
        {{1e30f, std::numeric_limits<float>::quiet_NaN(), -1e30f}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParticleSystem::Diffuse(c.color), c.diffuse) << c.color.x;
}

TEST_F(Particles, CollideInNormalBouncesOrKills) {
    Build({{0, 0, 0}, {0, 0, 0}});
    ParticlesExplodeInfo* p = system.Particle(0);
    p->born = true;
    p->previousPosition = {0, 3, 0};
    p->position = {0, 1, 0};  // moving straight down, 2 units in half a time unit
    p->previousAge = 1.5f;
    p->age = 2;
    system.CollideInNormal(0, {0, 1, 0}, {0, 0, 0}, 0.5f);
    EXPECT_EQ(p->emissionPosition, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(p->age, 0.0f);
    EXPECT_EQ(p->velocity, D3DXVECTOR3(0, 4 * 0.5f, 0));
    EXPECT_TRUE(p->born);

    system.CollideInNormal(0, {0, 1, 0}, {0, 0, 0}, 0);
    EXPECT_FALSE(p->born);
    system.CollideInNormal(7, {0, 1, 0}, {0, 0, 0}, 1);  // out of range: nothing
    system.SetBorn(-1, true);
    EXPECT_EQ(Born(), 0);
}

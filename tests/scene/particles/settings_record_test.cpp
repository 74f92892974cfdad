// The settings record in its file forms, byte for byte: the current 76-byte "PANI" block and the
// older 64-byte "PARI" block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "byte_builder.h"
#include "scene/particle_types.h"

namespace {

// Raw little-endian floats, as the record's table lays them out.
ByteBuilder& Floats(ByteBuilder& out, std::initializer_list<float> values) {
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        out.Size(bits);
    }
    return out;
}

ParticleSettings Sample() {
    ParticleSettings s;
    s.birthRate = 5;
    s.endSize = 0.5f;
    s.lifeTime = 20;
    s.startColor = {0, 0.4f, 1};
    s.endColor = {1, 0.5f, 0.25f};
    s.velocity = 1;
    s.velocityRandomize = 0.05f;
    s.direction = {0.1f, -0.2f, 0.3f};
    s.startSize = 0.25f;
    s.startSizeRandomize = 0.125f;
    s.explodeCount = 3;
    s.useNormalize = true;
    s.gravity = -9;
    return s;
}

}  // namespace

TEST(ParticleRecord, PacksTheFieldsAtTheirOffsets) {
    ByteBuilder expected;
    Floats(expected, {5, 0.5f, 20, 0, 0.4f, 1, 1, 0.5f, 0.25f, 1, 0.05f, 0.1f, -0.2f, 0.3f, 0.25f, 0.125f, 3});
    const uint8_t flagAndReserved[4] = {1, 0, 0, 0};
    expected.Raw(flagAndReserved, 4);
    Floats(expected, {-9});
    ASSERT_EQ(expected.Length(), particle_record::kSettingsSize);

    std::vector<uint8_t> packed(particle_record::kSettingsSize);
    particle_record::Pack(Sample(), packed.data());
    EXPECT_EQ(packed, expected.Bytes());

    // Back again; any non-zero flag byte is true, the reserved bytes do not matter.
    packed[68] = 0x7F;
    packed[69] = packed[70] = packed[71] = 0xEE;
    ParticleSettings read = particle_record::Unpack(packed.data());
    std::vector<uint8_t> again(particle_record::kSettingsSize);
    particle_record::Pack(read, again.data());
    EXPECT_EQ(again, expected.Bytes());
    EXPECT_TRUE(read.useNormalize);
}

TEST(ParticleRecord, OlderRecordTakesItsFieldsAndClearsTheDirection) {
    ByteBuilder older;
    // birth rate, unused, life time, start colour, end colour, velocity, velocity randomize,
    // gravity, start size, unused, explode count, use normalize (+ 3 bytes)
    Floats(older, {2, 99, 30, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 1.5f, 0.25f, 4, 0.75f, 99, 6});
    const uint8_t flag[4] = {0, 9, 9, 9};
    older.Raw(flag, 4);
    ASSERT_EQ(older.Length(), particle_record::kOlderSettingsSize);

    ParticleSettings s = Sample();
    particle_record::UnpackOlder(older.Bytes().data(), s);
    EXPECT_EQ(s.birthRate, 2);
    EXPECT_EQ(s.lifeTime, 30);
    EXPECT_EQ(s.startColor, D3DXVECTOR3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(s.endColor, D3DXVECTOR3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(s.velocity, 1.5f);
    EXPECT_EQ(s.velocityRandomize, 0.25f);
    EXPECT_EQ(s.gravity, 4);
    EXPECT_EQ(s.startSize, 0.75f);
    EXPECT_EQ(s.explodeCount, 6);
    EXPECT_FALSE(s.useNormalize);
    EXPECT_EQ(s.direction, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(s.endSize, 0.5f);             // kept
    EXPECT_EQ(s.startSizeRandomize, 0.125f);  // kept
}

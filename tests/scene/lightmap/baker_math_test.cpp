// The baker's arithmetic: ray-triangle test, normal interpolation, sample points, soft-shadow
// offsets and what one light adds at a point.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_scene.h"
#include "lightmap_math.h"

using namespace lightmap;
using lightmap_test::PointLight;

namespace {

const D3DXVECTOR3 kDown(0.0f, -1.0f, 0.0f);
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

D3DXVECTOR3 Unit(D3DXVECTOR3 v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

void ExpectVector(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what = "") {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

}  // namespace

TEST(BakerMath, IntersectTriangleIsTwoSidedWithoutTolerance) {
    const D3DXVECTOR3 k0(0, 0, 0), k1(1, 0, 0), k2(0, 0, 1);
    float t = 0, b1 = 0, b2 = 0;
    ASSERT_EQ(IntersectTriangle(D3DXVECTOR3(0.25f, 1, 0.5f), kDown, k0, k1, k2, &t, &b1, &b2), 1);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(b1, 0.25f);
    EXPECT_FLOAT_EQ(b2, 0.5f);
    // The other winding is met as well, with the weights swapped.
    ASSERT_EQ(IntersectTriangle(D3DXVECTOR3(0.25f, 1, 0.5f), kDown, k0, k2, k1, &t, &b1, &b2), 1);
    EXPECT_FLOAT_EQ(b1, 0.5f);
    EXPECT_FLOAT_EQ(b2, 0.25f);
    // Outside the triangle, and outside beyond an edge.
    EXPECT_EQ(IntersectTriangle(D3DXVECTOR3(0.75f, 1, 0.75f), kDown, k0, k1, k2, &t, &b1, &b2), 0);
    EXPECT_EQ(IntersectTriangle(D3DXVECTOR3(-0.1f, 1, 0.5f), kDown, k0, k1, k2, &t, &b1, &b2), 0);
    // On the corner itself (no tolerance either way).
    EXPECT_EQ(IntersectTriangle(D3DXVECTOR3(0, 1, 0), kDown, k0, k1, k2, &t, &b1, &b2), 1);
    // Corners on one line in texture space make no triangle: never met, no division by zero.
    EXPECT_EQ(IntersectTriangle(D3DXVECTOR3(0.5f, 1, 0), kDown, k0, k1, D3DXVECTOR3(2, 0, 0), &t, &b1, &b2), 0);
}

TEST(BakerMath, InterpolateNormalAlongTheLineParallelToTheFarEdge) {
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 0, 1);
    const D3DXVECTOR3 n0 = kUp, n1 = Unit(D3DXVECTOR3(1, 1, 0)), n2 = Unit(D3DXVECTOR3(0, 1, 1));
    ExpectVector(InterpolateNormal(p0, p1, p2, n0, n1, n2, p1), n1, "at corner 1");
    ExpectVector(InterpolateNormal(p0, p1, p2, n0, n1, n2, p2), n2, "at corner 2");
    // At corner 0 the line shrinks to a point: the corner's own normal, not a division by zero.
    ExpectVector(InterpolateNormal(p0, p1, p2, n0, n1, n2, p0), n0, "at corner 0");
    // Half-way to the far edge with equal normals there: the mean of n0 and that normal.
    ExpectVector(InterpolateNormal(p0, p1, p2, n0, n1, n1, D3DXVECTOR3(0.25f, 0, 0.25f)), Unit(n0 * 0.5f + n1 * 0.5f));
    // Midpoint of the far edge: the mean of n1 and n2.
    ExpectVector(InterpolateNormal(p0, p1, p2, n0, n1, n2, D3DXVECTOR3(0.5f, 0, 0.5f)), Unit(n1 + n2));
    EXPECT_FLOAT_EQ(LinePlaneParameter(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0.3f, 5, 0), p0, p1), 0.3f);
    EXPECT_EQ(LinePlaneParameter(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0.3f, 5, 0), p0, p1), 0.0f) << "parallel";
}

TEST(BakerMath, SamplesOfATexel) {
    EXPECT_EQ(SamplesPerTexel(-1), 0);
    EXPECT_EQ(SamplesPerTexel(0), 1);
    EXPECT_EQ(SamplesPerTexel(2), 16);
    EXPECT_EQ(SamplesPerTexel(3), 64);
    D3DXVECTOR2 centre = SamplePoint(1, 2, 4, 4, 0, 0);
    EXPECT_FLOAT_EQ(centre.x, 0.375f);
    EXPECT_FLOAT_EQ(centre.y, 0.625f);
    // Mode 1: two samples per axis, row by row: sample 1 is right of sample 0, sample 2 below it.
    D3DXVECTOR2 s1 = SamplePoint(0, 0, 4, 8, 1, 1);
    D3DXVECTOR2 s2 = SamplePoint(0, 0, 4, 8, 1, 2);
    EXPECT_FLOAT_EQ(s1.x, 0.1875f);
    EXPECT_FLOAT_EQ(s1.y, 0.03125f);
    EXPECT_FLOAT_EQ(s2.x, 0.0625f);
    EXPECT_FLOAT_EQ(s2.y, 0.09375f);
}

TEST(BakerMath, SoftShadowOffsetsLieOnTheSphere) {
    const float r = 0.5f;
    std::vector<D3DXVECTOR3> mode2 = SoftShadowOffsets(2, r);
    ASSERT_EQ(mode2.size(), 17u);
    ExpectVector(mode2.front(), D3DXVECTOR3(0, r, 0));
    ExpectVector(mode2.back(), D3DXVECTOR3(0, -r, 0));
    // Ring 1 (polar angle pi/6), point 0 (azimuth 0) and point 1 (azimuth 2pi/3).
    const float pi = 3.14159265f;
    ExpectVector(mode2[1], D3DXVECTOR3(0, r * std::cos(pi / 6), r * std::sin(pi / 6)));
    ExpectVector(mode2[2], D3DXVECTOR3(r * std::sin(pi / 6) * std::sin(2 * pi / 3), r * std::cos(pi / 6),
                                       r * std::sin(pi / 6) * std::cos(2 * pi / 3)));
    for (const D3DXVECTOR3& offset : mode2) EXPECT_NEAR(D3DXVec3Length(&offset), r, 1e-5f);
    EXPECT_EQ(SoftShadowOffsets(3, r).size(), 65u);
    EXPECT_TRUE(SoftShadowOffsets(1, r).empty());
    EXPECT_TRUE(SoftShadowOffsets(4, r).empty());
}

TEST(BakerMath, WhatOneLightAdds) {
    const D3DXVECTOR3 origin(0, 0, 0);
    BakeLight point = PointLight(D3DXVECTOR3(0, 1, 0));
    BakeLight halfRed = PointLight(D3DXVECTOR3(0, 1, 0), {0.5f, 0.5f, 0.5f, 1});
    halfRed.info.Attenuation0 = 0.5f;  // 1 / 0.5 = 2, limited to 1
    BakeLight directional;
    directional.type = 0;
    directional.info.Diffuse = {1, 1, 1, 1};
    directional.info.Direction = D3DXVECTOR3(0, -0.5f, 0);  // not normalised: k = 0.5
    BakeLight spot = PointLight(D3DXVECTOR3(0, 1, 0));
    spot.type = 1;
    spot.info.Direction = D3DXVECTOR3(0, -1, 0);
    spot.info.Phi = 0.5f;
    spot.info.Theta = 0.01f;  // exponent 1: k = cosine of the angle off the axis
    BakeLight unknown = PointLight(D3DXVECTOR3(0, 1, 0));
    unknown.type = 3;
    BakeLight faint = PointLight(D3DXVECTOR3(0, 1, 0), {0.1f, 0, 0, 1});
    faint.info.Position = D3DXVECTOR3(0, -1, 0);  // behind the surface

    Transmission open;
    Transmission half;
    half.blocked = 0.5f;
    half.tint[1] = 0.5f;
    half.tint[2] = 0.0f;
    Transmission blocked;
    blocked.blocked = 1.0f;
    BakeSettings lit;
    BakeSettings plain;
    plain.useColorTransparency = false;
    BakeSettings unlit;
    unlit.useLighting = false;

    const D3DXVECTOR3 offAxis(std::tan(0.3f), 0, 0);  // 0.3 radians off the spot's axis
    const D3DXVECTOR3 outside(1, 0, 0);               // 45 degrees off
    struct Case {
        const char* what;
        const BakeLight& light;
        D3DXVECTOR3 at;
        const Transmission& reach;
        const BakeSettings& settings;
        float red, green, blue;
        bool skipped;
    } cases[] = {
        {"point overhead", point, origin, open, lit, 255, 255, 255, false},
        {"attenuation above 1 is limited", halfRed, origin, open, lit, 127.5f, 127.5f, 127.5f, false},
        {"directional, direction not normalised", directional, origin, open, lit, 127.5f, 127.5f, 127.5f, false},
        {"spot on its axis", spot, origin, open, lit, 255, 255, 255, false},
        {"spot inside its cone", spot, offAxis, open, lit, 255 * std::cos(0.3f), 255 * std::cos(0.3f),
         255 * std::cos(0.3f), false},
        {"spot outside its cone", spot, outside, open, lit, 0, 0, 0, false},
        {"half blocked, tinted", point, origin, half, lit, 255, 191.25f, 127.5f, false},
        {"half blocked, tint off", point, origin, half, plain, 127.5f, 127.5f, 127.5f, false},
        {"fully blocked", point, origin, blocked, lit, 0, 0, 0, true},
        {"lighting off: white, whatever colour and direction", faint, origin, open, unlit, 255, 255, 255, false},
        {"lighting off, half blocked", faint, origin, half, unlit, 127.5f, 127.5f, 127.5f, false},
        {"unknown kind", unknown, origin, open, lit, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        LightTerms terms = ComputeLightTerms(c.light, c.at, kUp, c.reach, c.settings);
        EXPECT_EQ(terms.skipped, c.skipped) << c.what;
        if (c.skipped) continue;
        EXPECT_NEAR(terms.term[0], c.red, 1e-3f) << c.what;
        EXPECT_NEAR(terms.term[1], c.green, 1e-3f) << c.what;
        EXPECT_NEAR(terms.term[2], c.blue, 1e-3f) << c.what;
    }
    // Light from behind gives a negative term, which adds nothing.
    LightTerms behind = ComputeLightTerms(faint, origin, kUp, open, lit);
    EXPECT_LT(behind.term[0], 0.0f);
}

TEST(BakerMath, AddTermTruncatesAndCaps) {
    int accumulator = 0;
    AddTerm(&accumulator, 204.9f, 255);
    EXPECT_EQ(accumulator, 204);
    AddTerm(&accumulator, 204.9f, 255);
    EXPECT_EQ(accumulator, 255);
    AddTerm(&accumulator, -3.0f, 255);
    AddTerm(&accumulator, std::nanf(""), 255);
    EXPECT_EQ(accumulator, 255);
    int overbright = 0;
    AddTerm(&overbright, 204.0f, 1023);
    AddTerm(&overbright, 204.0f, 1023);
    EXPECT_EQ(overbright, 408);
}

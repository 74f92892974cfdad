// Bakes of hand-made meshes and lights against hand-computed texels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "fake_scene.h"
#include "lightmap_calculator.h"

using lightmap::LightmapCalculator;
using namespace lightmap_test;

namespace {

// Puts value into the red, green and blue bytes of 0x00RRGGBB, so Grey(180) is 0xB4B4B4.
uint32_t Grey(int value) { return (uint32_t(value) << 16) | (uint32_t(value) << 8) | uint32_t(value); }

// A 4 × 4 lightmap over a quad of side 4 (so texel (x, y) has its centre at (x + 0.5, 0, y + 0.5)),
// lit by one white point light 1 above the centre of texel (0, 0), without attenuation:
// texel (x, y) = 255 / sqrt(x² + y² + 1), truncated.
class QuadBake : public testing::Test {
protected:
    // Bake(true) sets up the texel grid with its test pattern but bakes nothing; the texels of a
    // bake that fails or stops early still show that pattern. Each test then runs its own
    // Bake(false).
    QuadBake() : mesh(Quad(4.0f)), baker(&scene) {
        scene.mesh = &mesh;
        scene.lights.push_back(PointLight(D3DXVECTOR3(0.5f, 1.0f, 0.5f)));
        baker.Bake(true);
    }
    // The light is sqrt(x² + y² + 1) from texel (x, y), with constant attenuation 1. The up-facing
    // normal gives a cosine of 1/distance, so (2, 1) gets 255/sqrt 6 ≈ 104.1, truncated to 104.
    static int Expected(int x, int y) { return static_cast<int>(255.0 / std::sqrt(x * x + y * y + 1.0)); }

    FakeMesh mesh;
    FakeScene scene;
    // Declared after mesh and scene, so both already exist when baker is built with a pointer to
    // scene.
    LightmapCalculator baker;
};

}  // namespace

TEST_F(QuadBake, PointLightOverAQuad) {
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_EQ(baker.GetTexel(0, 0), Grey(255));
    EXPECT_EQ(baker.GetTexel(1, 0), Grey(180));  // 255 / sqrt 2
    EXPECT_EQ(baker.GetTexel(0, 1), Grey(180));
    EXPECT_EQ(baker.GetTexel(1, 1), Grey(147));  // 255 / sqrt 3
    EXPECT_EQ(baker.GetTexel(2, 1), Grey(104));  // 255 / sqrt 6
    EXPECT_EQ(baker.GetTexel(3, 3), Grey(58));   // 255 / sqrt 19
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            // A tolerance of 1 absorbs the difference between the baker's float arithmetic and
            // this double-precision formula.
            EXPECT_NEAR(static_cast<int>(baker.GetTexel(x, y) & 0xFF), Expected(x, y), 1) << x << ", " << y;
            EXPECT_FALSE(baker.IsTexelEmpty(x, y));
        }
    // Sixteen texels with one light means the default settings give one sample per texel.
    EXPECT_EQ(scene.shadowRays, 16) << "one shadow ray per sample and light";
    // Reads outside the 4 × 4 grid return 0 instead of failing.
    EXPECT_EQ(baker.GetTexel(4, 0), 0u);
    EXPECT_EQ(baker.GetTexel(0, -1), 0u);
}

// Samples pass through the object matrix, so moving the object and the light by the same 10 in x
// leaves every distance, and so every texel, unchanged.
TEST_F(QuadBake, ObjectMatrixCarriesSamplesIntoTheWorld) {
    D3DXMatrixTranslation(&scene.matrix, 10.0f, 0.0f, 0.0f);
    scene.lights[0].info.Position = D3DXVECTOR3(10.5f, 1.0f, 0.5f);
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_EQ(baker.GetTexel(1, 1), Grey(147));
    EXPECT_EQ(baker.GetTexel(3, 3), Grey(58));
}

// The query gets each ray's start and end. Writing colour[3] sets how much is blocked, and
// colour[0..2] set the tint of what gets through.
TEST_F(QuadBake, ShadowsAndTintFromTheShadowQuery) {
    std::set<std::pair<float, float>> targets;
    scene.blocker = [&](const D3DXVECTOR3& from, const D3DXVECTOR3& to, float* colour) {
        targets.insert({to.x, to.z});
        // Sample x is 2.5 or 3.5 only in texel columns 2 and 3.
        if (from.x > 2.0f) colour[3] = 1.0f;  // columns 2 and 3 in full shadow
        if (from.z > 3.0f && from.x < 1.0f) {  // texel (0, 3): half blocked behind a red filter
            colour[1] = colour[2] = 0.0f;
            colour[3] = 0.5f;
        }
        return true;
    };
    ASSERT_TRUE(baker.Bake(false));
    // A covered texel that gets no light is black and not empty, so the fill step leaves it alone.
    EXPECT_EQ(baker.GetTexel(2, 0), 0u) << "covered and unlit: black, not filled";
    EXPECT_EQ(baker.GetTexel(3, 3), 0u);
    EXPECT_FALSE(baker.IsTexelEmpty(3, 3));
    EXPECT_EQ(baker.GetTexel(1, 0), Grey(180));
    // 255 / sqrt 10 = 80.6 unblocked: red keeps it all (0.5 + 0.5 · 1), green and blue half.
    EXPECT_EQ(baker.GetTexel(0, 3), (80u << 16) | (40u << 8) | 40u);
    // Every ray ends at the point light's position, not at a sample.
    EXPECT_EQ(targets, (std::set<std::pair<float, float>>{{0.5f, 0.5f}})) << "rays end at the light";

    // With shadows off the query is never called, and texel (3, 3) gets its unshadowed 58.
    scene.settings.useShadow = false;
    scene.shadowRays = 0;
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_EQ(scene.shadowRays, 0);
    EXPECT_EQ(baker.GetTexel(3, 3), Grey(58));
}

TEST_F(QuadBake, DirectionalLightShadowTargetAndSoftShadowOffsets) {
    std::vector<D3DXVECTOR3> ends;
    scene.blocker = [&](const D3DXVECTOR3&, const D3DXVECTOR3& to, float*) {
        ends.push_back(to);
        return false;
    };
    scene.lights[0].type = 0;
    scene.lights[0].info.Direction = D3DXVECTOR3(0.0f, -2.0f, 0.0f);
    ASSERT_TRUE(baker.Bake(false));
    ASSERT_FALSE(ends.empty());
    // The target is 9000 along the reversed direction. A direction of length 2 still gives y 9000,
    // so the direction is normalised first. x stays 0 while samples sit at x 0.5 or more, so the
    // target does not depend on the sample.
    EXPECT_FLOAT_EQ(ends[0].y, 9000.0f);
    EXPECT_FLOAT_EQ(ends[0].x, 0.0f);

    // Mode 2 with soft shadows: the 16 samples of a texel aim at the light moved by offsets 0..15.
    scene.lights[0] = PointLight(D3DXVECTOR3(0.5f, 1.0f, 0.5f));
    scene.settings.antiAliasMode = 2;
    scene.settings.softUseShadows = true;
    scene.settings.softShadowRadius = 0.25f;
    ends.clear();
    ASSERT_TRUE(baker.Bake(false));
    // Mode 2 takes 16 samples per texel over 16 texels, so there are 256 rays.
    ASSERT_EQ(ends.size(), 16u * 16u);
    // The 17th offset exists but is not used by the 16 samples of one texel.
    ASSERT_EQ(baker.SoftOffsets().size(), 17u);
    for (int s = 0; s < 16; ++s) {
        // The first 16 rays belong to one texel, sample s aiming at the light plus offset s.
        D3DXVECTOR3 want = D3DXVECTOR3(0.5f, 1.0f, 0.5f) + baker.SoftOffsets()[static_cast<size_t>(s)];
        EXPECT_NEAR(ends[static_cast<size_t>(s)].x, want.x, 1e-6f) << s;
        EXPECT_NEAR(ends[static_cast<size_t>(s)].y, want.y, 1e-6f) << s;
        EXPECT_NEAR(ends[static_cast<size_t>(s)].z, want.z, 1e-6f) << s;
    }
}

TEST_F(QuadBake, LightsSumUpToTheCapOrAQuarterWithOverbright) {
    // Two directional lights straight down, each adding 255 · 0.8 = 204.
    scene.lights.clear();
    for (int i = 0; i < 2; ++i) {
        lightmap::BakeLight light;
        light.type = 0;
        light.info.Diffuse = {0.8f, 0.8f, 0.8f, 1};
        light.info.Direction = D3DXVECTOR3(0, -1, 0);
        scene.lights.push_back(light);
    }
    ASSERT_TRUE(baker.Bake(false));
    // Two lights at 204 each sum to 408, which is capped at 255.
    EXPECT_EQ(baker.GetTexel(2, 2), Grey(255));
    scene.settings.useOverbright = true;
    ASSERT_TRUE(baker.Bake(false));
    // With overbright the sum keeps 408 and is stored at a quarter, 408/4 = 102.
    EXPECT_EQ(baker.GetTexel(2, 2), Grey(102));  // 408 stored at a quarter
    scene.settings.useOverbright = false;
    scene.settings.useLighting = false;
    scene.lights.resize(1);
    scene.lights[0].info.Diffuse = {0.1f, 0, 0, 1};
    ASSERT_TRUE(baker.Bake(false));
    // Lighting off makes a lit sample plain white, whatever the light's colour or direction.
    EXPECT_EQ(baker.GetTexel(2, 2), Grey(255)) << "lighting off: plain white";
    scene.lights.clear();
    ASSERT_TRUE(baker.Bake(false));
    // With no lights the texel is covered but black, so it is not empty.
    EXPECT_EQ(baker.GetTexel(2, 2), 0u) << "no lights: black";
    EXPECT_FALSE(baker.IsTexelEmpty(2, 2));
}

TEST_F(QuadBake, UncoveredTexelsAreFilledFromCoveredNeighbours) {
    // Only the triangle u + v <= 1.1: texels with x + y >= 4 are empty.
    FakeMesh corner;
    corner.AddUvTriangle({0, 0}, {1.1f, 0}, {0, 1.1f});
    // Only positions are scaled, so the texture-space triangle stays u + v ≤ 1.1 while it covers
    // the size-4 quad in the world.
    for (MeshVertex& v : corner.vertices) v.position *= 4.0f;
    scene.mesh = &corner;
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_FALSE(baker.IsTexelEmpty(1, 2));
    // Texel (1, 2) has its centre sample at (0.375, 0.625), with sum 1.0, so it is covered. Texel
    // (2, 2) at (0.625, 0.625) sums to 1.25 and is not.
    EXPECT_TRUE(baker.IsTexelEmpty(2, 2));
    auto value = [&](int x, int y) { return static_cast<int>(baker.GetTexel(x, y) & 0xFF); };
    // Of the eight neighbours of (2, 2), only (1, 1), (1, 2) and (2, 1) are covered. The diagonal
    // one counts, and the mean is truncated by integer division.
    EXPECT_EQ(value(2, 2), (value(1, 1) + value(1, 2) + value(2, 1)) / 3);
    // Texel (3, 2) has one covered neighbour, (2, 1). Its filled neighbour (2, 2) adds nothing.
    EXPECT_EQ(value(3, 2), value(2, 1)) << "filled texels feed no one";
    EXPECT_EQ(value(3, 3), 0) << "no covered neighbour: black";
    EXPECT_TRUE(baker.IsTexelEmpty(3, 3));
}

TEST_F(QuadBake, NegativeModeLeavesEveryTexelEmptyAndBlack) {
    // A negative mode yields zero samples per texel, so nothing is covered and the test pattern is
    // cleared to black.
    scene.settings.antiAliasMode = -1;
    ASSERT_TRUE(baker.Bake(false));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(baker.GetTexel(x, y), 0u);
            EXPECT_TRUE(baker.IsTexelEmpty(x, y));
        }
}

TEST_F(QuadBake, ModesAboveThreeBakeAsThree) {
    scene.settings.antiAliasMode = 9;
    ASSERT_TRUE(baker.Bake(false));
    // Mode 9 bakes as mode 3, with 64 samples for each of 16 texels.
    EXPECT_EQ(scene.shadowRays, 16 * 64);
}

TEST_F(QuadBake, EscapeStopsABakeWithTheProgressBarOnly) {
    // The first Escape read sees the key up, and every later read sees it down.
    scene.escapeAfterReads = 1;  // down from the second column on
    ASSERT_TRUE(baker.Bake(false)) << "without the progress bar nothing is read";
    EXPECT_EQ(scene.escapeReads, 0);
    EXPECT_TRUE(scene.progressTexts.empty());

    // Bake(true) puts the test pattern back over the finished bake, so the columns left unbaked
    // below still show it.
    baker.Bake(true);
    scene.settings.useProgressBar = true;
    EXPECT_FALSE(baker.Bake(false));
    EXPECT_TRUE(scene.passedProgressFlag);
    EXPECT_TRUE(scene.progressShown);
    EXPECT_FALSE(scene.progressOpen) << "the display goes with the stopped bake";
    EXPECT_EQ(baker.GetTexel(1, 1), Grey(147)) << "the columns baked stay";
    EXPECT_EQ(baker.GetTexel(2, 0), 0x32FF5Au) << "the rest keeps the test pattern";
    EXPECT_EQ(baker.GetTexel(3, 1), 0x32FF5Au);
    ASSERT_EQ(scene.progressTexts.size(), 3u);
    EXPECT_EQ(scene.progressTexts[0], "Surf: 0/1  Rendertime: ");
    EXPECT_EQ(scene.progressTexts[1].rfind("Surf: 0/1  Rendertime: ", 0), 0u);
    EXPECT_EQ(scene.progressTexts[1].substr(scene.progressTexts[1].size() - 8), " seconds");
    // Columns 0 and 1 of 4 finish and report 1/4 and 2/4 before the bake stops.
    EXPECT_EQ(scene.fractions, (std::vector<float>{0.25f, 0.5f}));
}

TEST_F(QuadBake, ABakeThatCannotStart) {
    scene.textureWidth = 0;
    EXPECT_FALSE(baker.Bake(false));
    // Texture size is checked first, and its failure is reported with this exact text.
    EXPECT_EQ(scene.reports, (std::vector<std::string>{"desc.Width<=0||desc.Height<=0"}));
    scene.textureWidth = 4;
    scene.settings.shadowSurfaceNr = 1;
    EXPECT_FALSE(baker.Bake(false));
    // The two-argument Report joins the text and the value with a space.
    EXPECT_EQ(scene.reports.back(), "surface==NULL :  1");
    scene.settings.shadowSurfaceNr = 0;
    scene.mesh = nullptr;
    EXPECT_FALSE(baker.Bake(false));
    scene.hasObject = false;
    EXPECT_FALSE(baker.Bake(false));
    EXPECT_EQ(scene.reports.size(), 2u) << "the other failures are silent";
    EXPECT_EQ(baker.GetTexel(0, 0), 0x32FF5Au) << "the test pattern stays";
}

TEST_F(QuadBake, MeshesTheBakeCannotUse) {
    // An unsupported polygon type still bakes successfully but covers no texel.
    mesh.polygonType = 5;  // a triangle strip
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_TRUE(baker.IsTexelEmpty(0, 0));
    mesh.polygonType = 4;
    scene.settings.textureCoordSet = 1;  // the mesh has no set 1
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_TRUE(baker.IsTexelEmpty(0, 0));
    mesh.hasSet1 = true;
    // Set 1 is set 0 plus set1Offset, which is zero here, so the texels match the set-0 bake.
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_EQ(baker.GetTexel(1, 1), Grey(147));
}

// The texture-space tree of a 16 × 16 lightmap over a grid mesh deep enough to need it, lit by two
// lights: bakes that keep the tree write what a baker that builds it writes, and a change to what
// the tree was built from builds it again.
TEST(LightmapTree, KeptWhileItsSourceStaysAndBuiltAgainWhenItChanges) {
    // The grid has 12 × 12 cells. copy is an independent value copy, used to restore coordinates
    // and later as a second object with equal data.
    FakeMesh grid = Grid(12, 4.0f);
    FakeMesh copy = grid;
    FakeScene scene;
    scene.mesh = &grid;
    scene.desiredWidth = scene.desiredHeight = scene.textureWidth = scene.textureHeight = 16;
    scene.lights = {PointLight(D3DXVECTOR3(0.5f, 1.0f, 0.5f)), PointLight(D3DXVECTOR3(3.0f, 0.5f, 2.0f), {0.3f, 0.6f, 1, 1})};
    LightmapCalculator baker(&scene);
    baker.Bake(true);
    auto texels = [](const LightmapCalculator& b) {
        std::vector<uint32_t> out;
        for (int x = 0; x < b.GetTexelWidth(); ++x)
            for (int y = 0; y < b.GetTexelHeight(); ++y) out.push_back(b.GetTexel(x, y) | (b.IsTexelEmpty(x, y) ? 1u << 24 : 0u));
        return out;
    };
    // What a baker that builds its tree for this bake writes.
    auto built = [&] {
        // This is a fresh baker over the scene as it stands, which must build its tree exactly
        // once.
        LightmapCalculator fresh(&scene);
        fresh.Bake(true);
        EXPECT_TRUE(fresh.Bake(false));
        EXPECT_EQ(fresh.UvTreeBuilds(), 1);
        return texels(fresh);
    };

    ASSERT_TRUE(baker.Bake(false));
    const std::vector<uint32_t> first = texels(baker);
    ASSERT_EQ(first, built());
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_EQ(baker.UvTreeBuilds(), 1) << "nothing changed: the tree is kept";
    EXPECT_EQ(texels(baker), first);

    struct Change {
        const char* what;
        std::function<void()> apply;
        bool rebuilds;
    } changes[] = {
        {"the same coordinates written again", [&] { grid.vertices[20].uv = copy.vertices[20].uv; }, false},
        {"a light moved", [&] { scene.lights[1].info.Position.x = 1.0f; }, false},
        {"a trailing index, which names no triangle", [&] { grid.indices.push_back(0); }, false},
        {"one texture coordinate", [&] { grid.vertices[20].uv.x += 0.02f; }, true},
        {"the index data", [&] { std::swap(grid.indices[30], grid.indices[31]); }, true},
        {"fewer triangles", [&] { grid.indices.resize(grid.indices.size() - 7); }, true},
        {"the coordinate set in use", [&] { grid.hasSet1 = true; scene.settings.textureCoordSet = 1; }, true},
        {"the same set under another number", [&] { scene.settings.textureCoordSet = 2; }, false},
        {"other object data with the same values", [&] { copy = grid; scene.mesh = &copy; }, true},
        {"back to the first object data", [&] { scene.mesh = &grid; }, true},
    };
    // Changes pile up on one another. Each is checked against a fresh bake of the current scene,
    // and then baked a second time, which must not build the tree again.
    for (const Change& change : changes) {
        // Builds are counted from before this change, so the check reads 0 or 1 per change.
        const long before = baker.UvTreeBuilds();
        change.apply();
        ASSERT_TRUE(baker.Bake(false)) << change.what;
        EXPECT_EQ(baker.UvTreeBuilds() - before, change.rebuilds ? 1 : 0) << change.what;
        EXPECT_EQ(texels(baker), built()) << change.what;
        ASSERT_TRUE(baker.Bake(false)) << change.what;
        EXPECT_EQ(baker.UvTreeBuilds() - before, change.rebuilds ? 1 : 0) << change.what << ", baked again";
    }
}

TEST(LightmapGrid, TestPatternAndSizeFollowTheTexture) {
    FakeScene scene;
    scene.desiredWidth = 0;
    scene.desiredHeight = -3;
    LightmapCalculator baker(&scene);
    // A baker is not ready until its first Bake(true).
    EXPECT_FALSE(baker.IsReady());
    EXPECT_TRUE(baker.Bake(true));
    // With non-positive desired sizes the grid is 32 × 32.
    ASSERT_EQ(baker.GetTexelWidth(), 32);
    ASSERT_EQ(baker.GetTexelHeight(), 32);
    EXPECT_EQ(baker.GetTexel(0, 5), 0x32FF5Au);   // border (50, 255, 90)
    EXPECT_EQ(baker.GetTexel(31, 31), 0x32FF5Au);
    // Texels at x 8 and y 16 lie on the pattern's grid lines, while (3, 5) lies between them and
    // starts empty and black.
    EXPECT_EQ(baker.GetTexel(8, 5), 0x147D28u);   // grid line (20, 125, 40)
    EXPECT_EQ(baker.GetTexel(5, 16), 0x147D28u);
    EXPECT_EQ(baker.GetTexel(3, 5), 0u);
    EXPECT_TRUE(baker.IsTexelEmpty(3, 5));

    // A texture of another size makes the grid again at the desired size.
    FakeMesh quad = Quad(1.0f);
    scene.mesh = &quad;
    scene.desiredWidth = 8;
    scene.desiredHeight = 2;
    scene.textureWidth = 8;
    scene.textureHeight = 2;
    ASSERT_TRUE(baker.Bake(false));
    EXPECT_EQ(baker.GetTexelWidth(), 8);
    // When the texture matches the desired 8 × 2, the grid takes that size.
    EXPECT_EQ(baker.GetTexelHeight(), 2);
}

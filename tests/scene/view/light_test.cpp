// The light channel through the engine: the light record it fills from its links and stored
// values, its placement by its motion channel and its movement over frames, switching through the
// light manager onto the device, unbalanced switching, and its record in group files.
#include <cmath>
#include <cstring>

#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "outside/light_manager.h"
#include "outside/matrix_channel.h"
#include "outside/vector_channel.h"
#include "scene/device_channel.h"
#include "scene/light_channel.h"
#include "scene/motion_channel.h"
#include "scene_engine.h"

namespace {

using Light = Kro_DX8_LightInstanceChannel;

// Exercises a light channel through the scene engine. It checks how the light builds its D3DLIGHT8
// record from linked children or stored values, how its motion child places and aims it, and what
// it reports of movement between frames. It also checks how successive CallChannel calls switch it
// on and off through the engine's light manager onto the device, and how its stored values and
// vectors save and reload. The fixture makes a light with its children and keeps the placement
// motion child. The record is worked out once per frame, so NextFrame must come before it shows a
// change. ColourIs compares within 1e-5 and prints the actual triple on failure.
testing::AssertionResult ColourIs(const D3DCOLORVALUE& c, float r, float g, float b) {
    if (std::abs(c.r - r) < 1e-5f && std::abs(c.g - g) < 1e-5f && std::abs(c.b - b) < 1e-5f)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Copies a D3DVECTOR into a D3DXVECTOR3 so VectorNear can compare it.
D3DXVECTOR3 V(const D3DVECTOR& v) { return D3DXVECTOR3(v.x, v.y, v.z); }

// Each test starts from a fresh engine holding one light made with its children.
class LightTest : public SceneEngine {
protected:
    void SetUp() override {
        SceneEngine::SetUp();
        light = MakeAs<Light>(KRO_DX8_LIGHT_GUID, true);
        ASSERT_NE(light, nullptr);
        // The placement link holds the motion channel that positions and aims the light.
        motion = static_cast<Kro_DX8_MotionChannel*>(light->GetChild(Light::kPlacement));
        ASSERT_NE(motion, nullptr);
    }
    // Checks the record of a new light: directional, white diffuse and specular, no ambient.
    void ExpectDefaultRecord(const D3DLIGHT8& l) {
        EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
        EXPECT_TRUE(ColourIs(l.Diffuse, 1, 1, 1));
        EXPECT_TRUE(ColourIs(l.Specular, 1, 1, 1));
        EXPECT_TRUE(ColourIs(l.Ambient, 0, 0, 0));
        EXPECT_EQ(l.Attenuation0, 1.0f);
        EXPECT_EQ(l.Attenuation1, 0.0f);
        EXPECT_EQ(l.Attenuation2, 0.0f);
        EXPECT_EQ(l.Range, 10000.0f);
        EXPECT_EQ(l.Falloff, 1.0f);
        EXPECT_EQ(l.Theta, 1.0f);
        EXPECT_EQ(l.Phi, 2.0f);
        EXPECT_TRUE(VectorNear(V(l.Position), {0, 0, 0}));
        // With an unmoved placement, the direction is the unit z axis.
        EXPECT_TRUE(VectorNear(V(l.Direction), {0, 0, 1}));
    }

    Light* light = nullptr;
    Kro_DX8_MotionChannel* motion = nullptr;
};

}  // namespace

TEST_F(LightTest, ANewLightIsAWhiteDirectionalLightAtTheOrigin) {
    EXPECT_STREQ(light->GetChannelName(), "DX8 Light");
    EXPECT_EQ(light->GetChannelType().baseType, KRO_DX8_LIGHT_GUID);
    EXPECT_EQ(motion->GetChannelType().type, KRO_DX8_MOTION_GUID);
    // Diffuse and specular share one vector channel.
    ASSERT_NE(light->GetChild(Light::kDiffuse), nullptr);
    // Diffuse and specular return the same child pointer, so writing one colour changes both.
    EXPECT_EQ(light->GetChild(Light::kSpecular), light->GetChild(Light::kDiffuse));
    EXPECT_EQ(light->GetChild(Light::kAmbient), nullptr);
    // Every link from kRange through kLightType has a child.
    for (int link = Light::kRange; link <= Light::kLightType; ++link) EXPECT_NE(light->GetChild(link), nullptr) << link;
    NextFrame();
    ExpectDefaultRecord(light->GetLightInfo());
    EXPECT_EQ(light->GetLightType(), Light::kDirectional);

    // Without children the stored values give the same record.
    auto* bare = MakeAs<Light>(KRO_DX8_LIGHT_GUID, false);
    ASSERT_NE(bare, nullptr);
    // A bare light gives its record from stored values, even without a frame.
    ExpectDefaultRecord(bare->GetLightInfo());
}

TEST_F(LightTest, LightTypeValueDropsItsFraction) {
    struct Case {
        float value;
        D3DLIGHTTYPE type;
    };
    // Values that are no kind keep the type before them.
    for (Case c : {Case{2.7f, D3DLIGHT_POINT}, Case{3.0f, D3DLIGHT_POINT}, Case{1.0f, D3DLIGHT_SPOT},
                   Case{NAN, D3DLIGHT_SPOT}, Case{-0.5f, D3DLIGHT_DIRECTIONAL}, Case{1e20f, D3DLIGHT_DIRECTIONAL}}) {
        SCOPED_TRACE(c.value);
        // This light takes the value first and the link second, unlike the camera. Values are
        // truncated: 2.7 gives 2, point; 1.0 gives spot; -0.5 gives 0, directional. 3, NaN and
        // 1e20 are no kind and keep the previous type, so the order of the cases matters.
        light->SetChannelValue(c.value, Light::kLightType);
        NextFrame();
        EXPECT_EQ(light->GetLightInfo().Type, c.type);
    }
    // SetLightType writes kSpot into the type child as 1.0.
    light->SetLightType(Light::kSpot);
    EXPECT_EQ(light->GetLightType(), Light::kSpot);
    EXPECT_EQ(static_cast<Kro_FloatChannel*>(light->GetChild(Light::kLightType))->GetFloat(), 1.0f);
}

TEST_F(LightTest, ValuesAndVectorsComeFromLinksOrStoredValues) {
    auto* bare = MakeAs<Light>(KRO_DX8_LIGHT_GUID, false);
    // With no children, values land in the stored table.
    bare->SetChannelValue(0.5f, Light::kFalloff);
    EXPECT_EQ(bare->GetChannelValue(Light::kFalloff), 0.5f);
    bare->SetChannelValue(0.5f, Light::kAmbient);  // no value link
    EXPECT_EQ(bare->GetChannelValue(Light::kAmbient), 0.0f);
    // The state-information link keeps no stored value either, nor does link -1.
    bare->SetChannelValue(0.5f, Light::kStateInformation);
    EXPECT_EQ(bare->GetChannelValue(Light::kStateInformation), 0.0f);
    EXPECT_EQ(bare->GetChannelValue(-1), 0.0f);
    bare->SetVectorValue(Light::kAmbient, D3DXVECTOR3(0.1f, 0.2f, 0.3f));
    // Index 2 is the third component, index 3 lies outside the vector, and kRange has no vector at
    // all.
    EXPECT_EQ(bare->GetVectorValue(Light::kAmbient, 2), 0.3f);
    EXPECT_EQ(bare->GetVectorValue(Light::kAmbient, 3), 0.0f);
    EXPECT_EQ(bare->GetVectorValue(Light::kRange, 0), 0.0f);
    // SetLightColor takes 0x00BBGGRR: red 64, green 128, blue 255, each divided by 255 into the
    // diffuse.
    bare->SetLightColor(64u | (128u << 8) | (255u << 16));
    NextFrame();
    D3DLIGHT8 record = bare->GetLightInfo();
    EXPECT_TRUE(ColourIs(record.Diffuse, 64 / 255.0f, 128 / 255.0f, 1.0f));
    EXPECT_TRUE(ColourIs(record.Ambient, 0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(ColourIs(record.Specular, 1, 1, 1));  // its own stored vector

    // A linked child takes reads and writes; a child of another type reads 0 and takes none.
    auto* range = MakeAs<Kro_FloatChannel>(KRO_FLOAT_CHANNEL_GUID);
    // Once a float child is linked, writes to the range go to the child.
    ASSERT_EQ(bare->SetChild(range, -1, Light::kRange), Light::kRange);
    bare->SetChannelValue(42.0f, Light::kRange);
    EXPECT_EQ(range->GetFloat(), 42.0f);
    ASSERT_EQ(bare->SetChild(motion, -1, Light::kPlacement), Light::kPlacement);
    EXPECT_EQ(bare->GetChannelValue(Light::kPlacement), 0.0f);
    bare->SetChannelValue(3.0f, Light::kPlacement);
    EXPECT_EQ(bare->GetChannelValue(Light::kPlacement), 0.0f);
}

TEST_F(LightTest, PlacementAndMovementOverFrames) {
    // Scale 2 on the placement shows up in the direction, which is not normalised.
    motion->GetPosition()->SetVector(D3DXVECTOR3(5, 0, 0));
    motion->GetScale()->SetVector(D3DXVECTOR3(2, 2, 2));
    NextFrame();
    EXPECT_TRUE(VectorNear(light->GetPosition(), {5, 0, 0}));  // before any calculation: the matrix
    D3DLIGHT8 record = light->GetLightInfo();
    EXPECT_TRUE(VectorNear(V(record.Position), {5, 0, 0}));
    EXPECT_TRUE(VectorNear(V(record.Direction), {0, 0, 2}));  // not normalised
    // On the first frame there is no earlier position, so the movement is zero.
    EXPECT_TRUE(VectorNear(light->GetDeltaMovement(), {0, 0, 0}));

    motion->GetPosition()->SetVector(D3DXVECTOR3(6, 2, 3));
    EXPECT_TRUE(VectorNear(V(light->GetLightInfo().Position), {5, 0, 0}));  // once per frame
    NextFrame();
    EXPECT_TRUE(VectorNear(V(light->GetLightInfo().Position), {6, 2, 3}));
    // The movement is this frame's position minus the last one: (6, 2, 3) - (5, 0, 0) = (1, 2, 3).
    EXPECT_TRUE(VectorNear(light->GetDeltaMovement(), {1, 2, 3}));
    EXPECT_TRUE(VectorNear(light->GetPosition(), {6, 2, 3}));
    NextFrame();
    // Reading the record works out this frame; with no move since, the movement falls back to
    // zero.
    light->GetLightInfo();
    EXPECT_TRUE(VectorNear(light->GetDeltaMovement(), {0, 0, 0}));
}

TEST_F(LightTest, TheManagerSetsTheRecordOnTheDeviceWhileTheLightIsOn) {
    auto* device = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    ASSERT_NE(device, nullptr);
    IDirect3DDevice8* d3d = device->GetDirect3dDevice();
    ASSERT_NE(d3d, nullptr);
    auto* manager = static_cast<LightManagerChannel*>(t.engine->GetUniqueChannel(KRO_LIGHT_MANAGER_GUID, nullptr));
    ASSERT_NE(manager, nullptr);
    // The manager must not have logged its failure text during setup.
    EXPECT_FALSE(t.output->Contains("Couldn't initialize dx8 light !"));

    auto* second = MakeAs<Light>(KRO_DX8_LIGHT_GUID, false);
    ASSERT_NE(second, nullptr);
    motion->GetPosition()->SetVector(D3DXVECTOR3(1, 2, 3));
    light->SetLightType(Light::kPoint);
    second->SetLightType(Light::kSpot);
    NextFrame();

    // The first call of each light switches it on. The manager gives the two lights different
    // indices, and the device holds each record at its index.
    light->CallChannel();
    second->CallChannel();
    EXPECT_EQ(manager->GetEnabledLightCount(), 2);
    ASSERT_NE(light->GetLightID(), second->GetLightID());
    D3DLIGHT8 onDevice;
    BOOL on = FALSE;
    ASSERT_EQ(d3d->GetLight(DWORD(light->GetLightID()), &onDevice), D3D_OK);
    EXPECT_EQ(onDevice.Type, D3DLIGHT_POINT);
    EXPECT_TRUE(VectorNear(V(onDevice.Position), {1, 2, 3}));
    EXPECT_EQ(onDevice.Range, 10000.0f);
    ASSERT_EQ(d3d->GetLightEnable(DWORD(light->GetLightID()), &on), D3D_OK);
    EXPECT_TRUE(on);
    ASSERT_EQ(d3d->GetLight(DWORD(second->GetLightID()), &onDevice), D3D_OK);
    EXPECT_EQ(onDevice.Type, D3DLIGHT_SPOT);

    light->CallChannel();  // the second call of the pair switches it off
    EXPECT_FALSE(light->GetIfEnabled());
    ASSERT_EQ(d3d->GetLightEnable(DWORD(light->GetLightID()), &on), D3D_OK);
    EXPECT_FALSE(on);
    // The count drops by one for each light switched off.
    EXPECT_EQ(manager->GetEnabledLightCount(), 1);
    second->CallChannel();
    EXPECT_EQ(manager->GetEnabledLightCount(), 0);

    // A light that goes while on is switched off first.
    auto* loose = static_cast<Light*>(t.Create(KRO_DX8_LIGHT_GUID, nullptr, false));
    ASSERT_NE(loose, nullptr);
    loose->CallChannel();
    ASSERT_EQ(manager->GetEnabledLightCount(), 1);
    // The index is read before deletion so the device can be checked afterwards.
    DWORD index = DWORD(loose->GetLightID());
    delete loose;
    EXPECT_EQ(manager->GetEnabledLightCount(), 0);
    ASSERT_EQ(d3d->GetLightEnable(index, &on), D3D_OK);
    EXPECT_FALSE(on);
}

TEST_F(LightTest, UnbalancedSwitchingIsReportedAndIgnored) {
    auto* state = MakeAs<Kro_FloatChannel>(KRO_FLOAT_CHANNEL_GUID);
    // The state child mirrors the switching: 1 while on, 0 while off.
    ASSERT_EQ(light->SetChild(state, -1, Light::kStateInformation), Light::kStateInformation);

    light->CallChannel();
    EXPECT_TRUE(light->GetIfEnabled());
    EXPECT_EQ(state->GetFloat(), 1.0f);
    // A second EnableLight while on changes nothing and leaves the error text in the debug output.
    light->EnableLight();
    light->EnableLight();
    EXPECT_TRUE(light->GetIfEnabled());
    EXPECT_STREQ(t.ext->GetDebug(5), "ERROR LIGHT IS ENABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : 1");
    // CallChannel switches from the current state, whatever extra calls came before.
    light->CallChannel();
    EXPECT_FALSE(light->GetIfEnabled());
    EXPECT_EQ(state->GetFloat(), 0.0f);
    // Disabling an unlit light is reported the same way.
    light->DisableLight();
    EXPECT_FALSE(light->GetIfEnabled());
    EXPECT_STREQ(t.ext->GetDebug(2), "ERROR LIGHT IS DISABLED TWICE!! FINISH OLD RENDER BEFORE STARTING NEW ONE : 0");
    light->CallChannel();
    EXPECT_TRUE(light->GetIfEnabled());
}

TEST_F(LightTest, StoredValuesRoundTripUnderTheirTags) {
    auto* bare = MakeAs<Light>(KRO_DX8_LIGHT_GUID, false);
    bare->SetChannelValue(500.0f, Light::kRange);
    bare->SetLightType(Light::kPoint);
    bare->SetVectorValue(Light::kAmbient, D3DXVECTOR3(0.25f, 0.5f, 0.75f));
    bare->SetVectorValue(Light::kAttenuation, D3DXVECTOR3(0, 1, 0));

    // The record holds eight floats after LIVI, with the range 500 at index 3. Twelve floats
    // follow after LIVE as four three-component vectors: white at the first and third, the
    // attenuation (0, 1, 0) second and the ambient last.
    float values[8] = {0, 0, 0, 500, 1, 1, 2, 2};
    float vectors[12] = {1, 1, 1, 0, 1, 0, 1, 1, 1, 0.25f, 0.5f, 0.75f};
    ByteBuilder expected;
    expected.Raw(SavedBase(bare)).Tag("LIVI").Block(values, sizeof values).Tag("LIVE").Block(vectors, sizeof vectors);
    EXPECT_EQ(Saved(bare), expected.Bytes());

    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    // The copy is found at the same channel index as the saved light.
    Light* copy = static_cast<Light*>(loaded->GetChannel(bare->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetChannelType().type, KRO_DX8_LIGHT_GUID);
    // A frame is needed before the loaded values show in the record.
    NextFrame();
    D3DLIGHT8 record = copy->GetLightInfo();
    EXPECT_EQ(record.Type, D3DLIGHT_POINT);
    EXPECT_EQ(record.Range, 500.0f);
    EXPECT_EQ(record.Attenuation1, 1.0f);
    EXPECT_TRUE(ColourIs(record.Ambient, 0.25f, 0.5f, 0.75f));
}

TEST_F(LightTest, MissingOrDamagedRecordsKeepTheStoredValues) {
    float fill[16];
    for (float& v : fill) v = 7.0f;
    struct Case {
        const char* name;
        ByteBuilder record;
        int reports;
        float range;            // stored range afterwards
        float ambientRed;       // stored ambient red afterwards
    };
    std::vector<Case> cases;
    // Each tag is checked on its own. A block of exactly 32 or 48 bytes loads the 7s, while a
    // block of another size is reported once and leaves the defaults (range 10000, ambient red 0).
    // The other tag still loads, and two empty blocks give two reports.
    cases.push_back({"nothing", ByteBuilder(), 0, 10000, 0});
    cases.push_back({"values only", ByteBuilder().Tag("LIVI").Block(fill, 32), 0, 7, 0});
    cases.push_back({"vectors only", ByteBuilder().Tag("LIVE").Block(fill, 48), 0, 10000, 7});
    cases.push_back({"short values", ByteBuilder().Tag("LIVI").Block(fill, 28).Tag("LIVE").Block(fill, 48), 1, 10000, 7});
    cases.push_back({"long vectors", ByteBuilder().Tag("LIVI").Block(fill, 32).Tag("LIVE").Block(fill, 64), 1, 7, 0});
    cases.push_back({"empty both", ByteBuilder().Tag("LIVI").Size(0).Tag("LIVE").Size(0), 2, 10000, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.output->Clear();
        auto* fresh = MakeAs<Light>(KRO_DX8_LIGHT_GUID, false);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(LoadRecord(fresh, c.record));
        EXPECT_EQ(fresh->GetChannelValue(Light::kRange), c.range);
        EXPECT_EQ(fresh->GetVectorValue(Light::kAmbient, 0), c.ambientRed);
        int reports = 0;
        for (const std::string& text : t.output->Texts())
            if (text.find("of the wrong size ignored in channel DX8 Light") != std::string::npos) ++reports;
        EXPECT_EQ(reports, c.reports);
    }
}

// The camera channel through the engine and the device stand-in: the fog, projection and view
// states it sets (read back from the recording device), its value links and fallbacks, the camera
// switch, and its record in group files.
#include <cmath>
#include <cstring>
#include <numbers>

#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/projection_info.h"
#include "scene/camera_channel.h"
#include "scene/device_channel.h"
#include "scene/motion_channel.h"
#include "scene_engine.h"

namespace {

using Camera = Kro_DX8_CameraChannel;

// Drives a camera channel through the scene engine and checks the fog, projection and view it
// leaves on the recording device each frame. Fog states are compared as float bit patterns, the
// form the device stores them in. The fixture makes a camera with its children, finds the engine's
// unique device channel and the camera's motion child, and Frame advances the engine before
// calling a camera, so each check reads what that call left behind. Float children on value links
// override stored fallbacks, and a matrix or projection-source child on the projection link
// replaces the computed projection. A named float channel switches grouped cameras off, and the
// last tests round-trip the ten stored values through a group file and feed in damaged records.
DWORD Bits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// D3DX matrices are row-major with the translation in the fourth row, so this is a pure move by
// (x, y, z).
D3DXMATRIX Translation(float x, float y, float z) {
    return D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

// The default projection (near 0.4, far 4000, scale 2, zoom 1), worked out by hand.
const D3DXMATRIX kDefaultProjection(1.85672f, 0, 0, 0, 0, 2.48293f, 0, 0, 0, 0, 1.00010f, 1, 0, 0, -0.40004f, 0);

// Each test starts from a fresh engine holding one camera made with its children.
class CameraTest : public SceneEngine {
protected:
    void SetUp() override {
        SceneEngine::SetUp();
        camera = MakeAs<Camera>(KRO_DX8_CAMERA_GUID, true);
        ASSERT_NE(camera, nullptr);
        // The device channel is unique in the engine, so the camera and the test read the same
        // IDirect3DDevice8.
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        ASSERT_NE(device, nullptr);
        d3d = device->GetDirect3dDevice();
        ASSERT_NE(d3d, nullptr);
        // The camera-matrix link holds a motion channel; moving or turning it moves the camera.
        motion = static_cast<Kro_DX8_MotionChannel*>(camera->GetChild(Camera::kCameraMatrix));
        ASSERT_NE(motion, nullptr);
    }

    DWORD State(D3DRENDERSTATETYPE state) {
        // The sentinel makes a failed read show up as a value that no state under test takes.
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(d3d->GetRenderState(state, &value), D3D_OK);
        return value;
    }
    D3DXMATRIX Transform(D3DTRANSFORMSTATETYPE which) {
        D3DXMATRIX m;
        EXPECT_EQ(d3d->GetTransform(which, &m), D3D_OK);
        return m;
    }
    Kro_FloatChannel* FloatChild(float value, int link) {
        auto* child = MakeAs<Kro_FloatChannel>(KRO_FLOAT_CHANNEL_GUID);
        child->SetFloat(value);
        // SetChild returns the link it used, and the check confirms the child landed on the link
        // asked for.
        EXPECT_EQ(camera->SetChild(child, -1, link), link);
        return child;
    }
    Kro_FloatChannel* Switch() {
        // Found by type and name, so every call returns the one engine-wide switch channel.
        return static_cast<Kro_FloatChannel*>(t.engine->GetUniqueChannel(KRO_FLOAT_CHANNEL_GUID, KRO_CAMERA_SWITCH_NAME));
    }
    void Frame(Camera* which = nullptr) {
        // The frame advances before the camera runs; the loose-camera test passes a camera of its
        // own here.
        NextFrame();
        (which ? which : camera)->CallChannel();
    }

    Camera* camera = nullptr;
    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    IDirect3DDevice8* d3d = nullptr;
    Kro_DX8_MotionChannel* motion = nullptr;
};

}  // namespace

TEST_F(CameraTest, WithOnlyItsMotionSetsFogOffDefaultProjectionAndTheInverseView) {
    EXPECT_STREQ(camera->GetChannelName(), "DX8 Camera");
    EXPECT_EQ(camera->GetChannelType().type, KRO_DX8_CAMERA_GUID);
    EXPECT_EQ(motion->GetChannelType().type, KRO_DX8_MOTION_GUID);
    EXPECT_STREQ(motion->GetChannelName(), "Camera Matrix");

    // The fallbacks of a new camera.
    EXPECT_FALSE(camera->GetUseFog());
    EXPECT_EQ(camera->GetFogMode(), 0);
    EXPECT_EQ(camera->GetFogStart(), 1.0f);
    EXPECT_EQ(camera->GetFogEnd(), 20.0f);
    EXPECT_EQ(camera->GetFogDensity(), 1.0f);
    EXPECT_EQ(camera->GetFogColor(), 0u);
    EXPECT_EQ(camera->GetZoomFactor(), 1.0f);

    // Fog is switched on directly on the device, so the camera must turn it off because its own
    // fog is off.
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    motion->GetPosition()->SetVector(D3DXVECTOR3(1, 2, 3));
    motion->GetRotation()->SetVector(D3DXVECTOR3(0, 0, std::numbers::pi_v<float> / 2));
    Frame();
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    // The depth terms check out by hand: 4000 / (4000 - 0.4) ≈ 1.0001 and -0.4 × 1.0001 ≈
    // -0.40004.
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), kDefaultProjection, 1e-4f));
    // The camera turned a quarter about z and placed at (1, 2, 3): its inverse, by hand.
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, -1, -3, 1)));
    ProjectionInfo info = device->GetProjectionInformation();
    EXPECT_EQ(info.zoom, 1.0f);

    // The zoom factor reaches the projection.
    camera->SetZoomFactor(2.0f);
    Frame();
    D3DXMATRIX zoomed = Transform(D3DTS_PROJECTION);
    // Zoom 2 doubles the x and y scale terms of the default projection.
    EXPECT_NEAR(zoomed._11, 2 * 1.85672f, 1e-3f);
    EXPECT_NEAR(zoomed._22, 2 * 2.48293f, 1e-3f);
}

TEST_F(CameraTest, SetsFogStatesByMode) {
    camera->SetUseFog(true);
    camera->SetFogStart(5.0f);
    camera->SetFogEnd(50.0f);
    camera->SetFogDensity(0.25f);
    struct Case {
        int mode;
        DWORD tableMode;
    };
    // Mode 7 is none of the three: the table mode stays as the mode before left it.
    for (Case c : {Case{1, D3DFOG_EXP}, Case{0, D3DFOG_LINEAR}, Case{2, D3DFOG_EXP2}, Case{7, D3DFOG_EXP2}}) {
        // Cases run in order, and mode 7 depends on the table mode that mode 2 left. Modes 0, 1
        // and 2 select linear, exponential and squared exponential fog.
        SCOPED_TRACE(c.mode);
        camera->SetFogMode(c.mode);
        // The start changes with each case, so a frame that failed to rewrite the fog states would
        // fail the start check.
        camera->SetFogStart(5.0f + float(c.mode));
        Frame();
        EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
        EXPECT_EQ(State(D3DRS_FOGTABLEMODE), c.tableMode);
        EXPECT_EQ(State(D3DRS_FOGSTART), Bits(5.0f + float(c.mode)));
        EXPECT_EQ(State(D3DRS_FOGEND), Bits(50.0f));
        EXPECT_EQ(State(D3DRS_FOGDENSITY), Bits(0.25f));
    }
    camera->SetUseFog(false);
    // With fog off again, the next frame clears the device's fog enable.
    Frame();
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
}

TEST_F(CameraTest, FogColourComesFromThreeValueLinks) {
    // Float children on the three colour links and the on/off link; UpdateCameraInfo reads them
    // without a frame.
    Kro_FloatChannel* red = FloatChild(1.0f, Camera::kFogRed);
    Kro_FloatChannel* green = FloatChild(0.5f, Camera::kFogGreen);
    Kro_FloatChannel* blue = FloatChild(0.0f, Camera::kFogBlue);
    FloatChild(1.0f, Camera::kFogOnOff);
    camera->UpdateCameraInfo();
    EXPECT_TRUE(camera->GetUseFog());
    // Each component is scaled by 255: 0.5 × 255 = 127.5 comes out as 0x7F. Red 0xFF, green 0x7F
    // and blue 0 make 0xFF7F00, and the RGB form swaps red and blue into 0x007FFF.
    EXPECT_EQ(camera->GetFogColor(), 0xFF7F00u);
    EXPECT_EQ(camera->GetRGBFogColor(), 0x007FFFu);
    Frame();
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFF7F00u);

    camera->SetFogColor(0xFF);  // 0x00BBGGRR: pure red
    EXPECT_EQ(camera->GetFogColor(), 0xFF0000u);
    // SetFogColor writes through the linked children, each byte divided by 255.
    EXPECT_NEAR(red->GetFloat(), 1.0f, 1e-6f);
    EXPECT_EQ(green->GetFloat(), 0.0f);
    EXPECT_EQ(blue->GetFloat(), 0.0f);
}

TEST_F(CameraTest, ValueLinksReadChildrenFallbacksOrNothing) {
    // Fallbacks take writes while a link is empty; a linked float channel takes them instead.
    camera->SetChannelValue(Camera::kFogDensity, 0.75f);
    EXPECT_EQ(camera->GetChannelValue(Camera::kFogDensity), 0.75f);
    // Once linked, the child's 3 wins over the fallback 0.75.
    Kro_FloatChannel* density = FloatChild(3.0f, Camera::kFogDensity);
    EXPECT_EQ(camera->GetChannelValue(Camera::kFogDensity), 3.0f);
    // The setter writes into the linked child, not the fallback.
    camera->SetFogDensity(4.0f);
    EXPECT_EQ(density->GetFloat(), 4.0f);
    camera->RemoveChild(Camera::kFogDensity);
    // After unlinking, 0.75 is back, so the write made while linked left the fallback alone.
    EXPECT_EQ(camera->GetChannelValue(Camera::kFogDensity), 0.75f);

    // Matrix links and indices outside the table are no values.
    EXPECT_EQ(camera->GetChannelValue(Camera::kCameraMatrix), 0.0f);
    camera->SetChannelValue(Camera::kCameraMatrix, 5.0f);
    EXPECT_EQ(camera->GetChannelValue(Camera::kCameraMatrix), 0.0f);
    // -1, the projection link, 11 and 1000 all lie outside the value table.
    for (int link : {-1, int(Camera::kProjection), 11, 1000}) {
        camera->SetChannelValue(link, 5.0f);
        EXPECT_EQ(camera->GetChannelValue(link), 0.0f) << link;
    }

    // Made with its children, a camera sets a linked zoom channel to 1.
    Kro_FloatChannel* zoom = FloatChild(3.0f, Camera::kZoomFactor);
    // OneTimeInitialize sets a linked zoom child back to 1 even though it held 3.
    camera->OneTimeInitialize();
    EXPECT_EQ(zoom->GetFloat(), 1.0f);
}

TEST_F(CameraTest, AMatrixOnTheProjectionLinkIsTheProjection) {
    auto* projection = MakeAs<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
    D3DXMATRIX given(3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0);
    projection->SetMatrix(given);
    // A matrix child on the projection link reaches the device unchanged. Zoom 3 is ignored there,
    // and the projection information keeps zoom 1 while the camera still reports 3.
    ASSERT_EQ(camera->SetChild(projection, -1, Camera::kProjection), Camera::kProjection);
    camera->SetZoomFactor(3.0f);
    Frame();
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), given, 0.0f));
    EXPECT_EQ(device->GetProjectionInformation().zoom, 1.0f);  // the numbers stay
    EXPECT_EQ(camera->GetZoomFactor(), 3.0f);
}

TEST_F(CameraTest, AProjectionSourceGivesNearFarAndZoom) {
    // A projection source child supplies near, far and zoom in place of the defaults.
    auto* source = MakeAs<ProjectionInfoChannel>(KRO_PROJECTION_INFO_GUID);
    ASSERT_NE(source, nullptr);
    source->SetNearPlane(1.0f);
    source->SetFarPlane(100.0f);
    source->SetZoomFactor(2.0f);
    ASSERT_EQ(camera->SetChild(source, -1, Camera::kProjection), Camera::kProjection);
    Frame();
    // Near 1, far 100, scale 2, zoom 2, by hand: 2 / (2 * 0.21543333 / 2), 2 / (2 * 0.1611 / 2),
    // 100 / 99 and -1 * 100 / 99.
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION),
                           D3DXMATRIX(9.28362f, 0, 0, 0, 0, 12.41465f, 0, 0, 0, 0, 1.010101f, 1, 0, 0, -1.010101f, 0),
                           1e-3f));
    EXPECT_EQ(camera->GetZoomFactor(), 2.0f);
    ProjectionInfo info = device->GetProjectionInformation();
    EXPECT_EQ(info.nearPlane, 1.0f);
    EXPECT_EQ(info.farPlane, 100.0f);
    EXPECT_EQ(info.zoom, 2.0f);
    // The device channel reports zoom 2 as a current zoom factor of 0.5.
    EXPECT_EQ(device->GetCurrentZoomFactor(), 0.5f);
}

TEST_F(CameraTest, WithoutCameraMatrixTheViewStays) {
    // A camera at z = -5 gives a view that moves by +5, its inverse.
    motion->GetPosition()->SetVector(D3DXVECTOR3(0, 0, -5));
    Frame();
    D3DXMATRIX view = Transform(D3DTS_VIEW);
    EXPECT_TRUE(MatrixNear(view, Translation(0, 0, 5)));
    // Without its matrix link, the camera keeps the last view it computed.
    camera->RemoveChild(Camera::kCameraMatrix);
    for (int frame = 0; frame < 3; ++frame) {
        // Another view is written before every frame, and the camera puts its kept view back
        // exactly, with zero tolerance.
        d3d->SetTransform(D3DTS_VIEW, &kDefaultProjection);  // someone else's view in between
        Frame();
        EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), view, 0.0f));
    }
}

TEST_F(CameraTest, TheSwitchStopsCamerasOfTheGroupTableOnly) {
    // One frame with fog on, so the switch below has a state to clear.
    camera->SetUseFog(true);
    motion->GetPosition()->SetVector(D3DXVECTOR3(0, 0, -5));
    Frame();
    ASSERT_EQ(State(D3DRS_FOGENABLE), 1u);

    Kro_FloatChannel* cameraSwitch = Switch();
    ASSERT_NE(cameraSwitch, nullptr);
    EXPECT_EQ(t.engine->GetUniqueChannel(KRO_FLOAT_CHANNEL_GUID, KRO_CAMERA_SWITCH_NAME), cameraSwitch);
    // A switch value of 1 stops the cameras of the group table.
    cameraSwitch->SetFloat(1.0f);

    // Someone else's view, looking back along -z, and projection; planes still of the old view.
    D3DXMATRIX turned(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    D3DXMATRIX otherProjection = kDefaultProjection;
    otherProjection._11 = 1.0f;
    d3d->SetTransform(D3DTS_VIEW, &turned);
    d3d->SetTransform(D3DTS_PROJECTION, &otherProjection);
    // This box is visible under the view the camera last set.
    const D3DXVECTOR3 low(-1, -1, 9), high(1, 1, 11);
    EXPECT_TRUE(device->CheckAABBVisible(low, high));

    // A stopped camera turns the device's fog off and leaves the view and projection others set.
    motion->GetPosition()->SetVector(D3DXVECTOR3(0, 0, -7));
    Frame();
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), turned, 0.0f));
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_PROJECTION), otherProjection, 0.0f));
    EXPECT_FALSE(device->CheckAABBVisible(low, high));  // the planes follow the device's view

    // The stopped camera still read its matrix: unlinked and switched on again, it shows it.
    camera->RemoveChild(Camera::kCameraMatrix);
    cameraSwitch->SetFloat(0.0f);
    Frame();
    // The stopped frame still read z = -7, and that is the view it shows once switched on.
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), Translation(0, 0, 7)));
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);

    // A camera in no group of the table is not stopped.
    cameraSwitch->SetFloat(2.0f);
    // Created outside the group table and sharing the same motion child; the test deletes it
    // itself at the end.
    auto* loose = static_cast<Camera*>(t.Create(KRO_DX8_CAMERA_GUID, nullptr, false));
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->SetChild(motion, -1, Camera::kCameraMatrix), Camera::kCameraMatrix);
    motion->GetPosition()->SetVector(D3DXVECTOR3(0, 0, -9));
    Frame(loose);
    // With the switch at 2 the loose camera still sets its view.
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), Translation(0, 0, 9)));
    Frame();  // the grouped one still is
    EXPECT_TRUE(MatrixNear(Transform(D3DTS_VIEW), Translation(0, 0, 9)));
    delete loose;
}

TEST_F(CameraTest, FallbackValuesRoundTripUnderTheirTag) {
    camera->SetUseFog(true);
    camera->SetFogMode(2);
    camera->SetFogStart(3.0f);
    camera->SetFogEnd(30.0f);
    camera->SetFogDensity(0.5f);
    camera->SetFogColor(0x336699);
    camera->SetZoomFactor(1.5f);

    // The record: the base record, then the ten values (element 0 unused).
    float values[10] = {0, 1, 2, 3, 30, 0.5f, 0x99 * 0.003921569f, 0x66 * 0.003921569f, 0x33 * 0.003921569f, 1.5f};
    // The fog colour 0x336699 is split low byte first: 0x99 red, 0x66 green, 0x33 blue, each times
    // 1/255 (0.003921569). The ten floats make a 40-byte block after the tag.
    ByteBuilder expected;
    expected.Raw(SavedBase(camera)).Tag("CASE").Block(values, sizeof values);
    EXPECT_EQ(Saved(camera), expected.Bytes());

    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    Camera* copy = nullptr;
    // Scans the loaded group for a channel of the camera type; if several match, the last one
    // wins.
    for (int i = 0; i < loaded->GetChannelCount(); ++i)
        if (loaded->GetChannel(i) && loaded->GetChannel(i)->GetChannelType().type == KRO_DX8_CAMERA_GUID)
            copy = static_cast<Camera*>(loaded->GetChannel(i));
    ASSERT_NE(copy, nullptr);
    // The getters reflect loaded values only after UpdateCameraInfo.
    copy->UpdateCameraInfo();
    EXPECT_TRUE(copy->GetUseFog());
    EXPECT_EQ(copy->GetFogMode(), 2);
    EXPECT_EQ(copy->GetFogEnd(), 30.0f);
    // The loaded colour reads back in RRGGBB form: 0x996633.
    EXPECT_EQ(copy->GetFogColor(), 0x996633u);
    EXPECT_EQ(copy->GetZoomFactor(), 1.5f);
    // The loaded camera again has a motion channel on its matrix link.
    ASSERT_NE(copy->GetChild(Camera::kCameraMatrix), nullptr);
    EXPECT_EQ(copy->GetChild(Camera::kCameraMatrix)->GetChannelType().type, KRO_DX8_MOTION_GUID);
}

TEST_F(CameraTest, MissingOrDamagedValueRecordsKeepTheValues) {
    float nines[10];
    for (float& v : nines) v = 9.0f;
    struct Case {
        const char* name;
        ByteBuilder record;
        bool reported;
    };
    std::vector<Case> cases;
    // No record at all is not reported. The 36-byte block is one float short and the declared 44
    // bytes one float long; both are reported and ignored.
    cases.push_back({"no record", ByteBuilder(), false});
    cases.push_back({"short", ByteBuilder().Tag("CASE").Block(nines, 36), true});
    cases.push_back({"long", ByteBuilder().Tag("CASE").Size(44).Raw(nines, 40).Raw(nines, 4), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.output->Clear();
        auto* fresh = MakeAs<Camera>(KRO_DX8_CAMERA_GUID);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(LoadRecord(fresh, c.record));
        fresh->UpdateCameraInfo();
        // All three values keep the defaults of a new camera: 1, 20 and 1.
        EXPECT_EQ(fresh->GetFogStart(), 1.0f);
        EXPECT_EQ(fresh->GetFogEnd(), 20.0f);
        EXPECT_EQ(fresh->GetZoomFactor(), 1.0f);
        EXPECT_EQ(t.output->Contains("Camera values of the wrong size ignored in channel DX8 Camera"), c.reported);
    }
    // A size beyond the file is refused without reading past it.
    auto* fresh = MakeAs<Camera>(KRO_DX8_CAMERA_GUID);
    ByteBuilder lying;
    // The declared size is near the top of the 32-bit range while only 40 bytes follow, and the
    // loader gets the buffer with its exact length.
    lying.Raw(SavedBase(fresh)).Tag("CASE").Size(0xFFFFFFF0u).Raw(nines, 40);
    std::vector<char> bytes = lying.Chars();
    VekIntakor loader(t.engine);
    loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), true);
    fresh->LoadChannel(loader, group);
    fresh->UpdateCameraInfo();
    // The fog end keeps its default of 20.
    EXPECT_EQ(fresh->GetFogEnd(), 20.0f);
}

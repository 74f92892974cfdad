// Writes the orbit project through the engine: one group, a sphere circling a larger one on an
// Orbit channel, seen by a camera and lit by a sun, saved as orbit.grp, and the project file
// orbit.osr that names it and the channel libraries it uses.
//   write_orbit <install folder> <output folder>
// The install folder must hold the Orbit library in channels/ (cmake --install).
#include <cstdio>
#include <string>
#include <vector>

#include "orbit.h"
#include "outside/frame_time_source.h"
#include "outside/light_manager.h"
#include "outside/renderer_channel.h"
#include "scene/camera_channel.h"
#include "scene/device_channel.h"
#include "scene/light_channel.h"
#include "scene/motion_channel.h"
#include "scene/object_channel.h"
#include "scene/primitive_channel.h"
#include "writer/project_file.h"
#include "writer/scene_builder.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "write_orbit: %s\n", what.c_str());
    return 1;
}

D3DXMATRIX Scaling(float size) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, size, size, size);
    return m;
}

// The scene; false (with the builder's failure) when a channel could not be made or linked.
bool BuildScene(SceneBuilder& b) {
    auto* frame = b.Make<RendererChannel>(KRO_RENDERER_GUID, "Frame");
    if (!frame) return false;

    auto* pose = b.Motion("Camera pose", D3DXVECTOR3(0.0f, 5.0f, -9.0f));
    b.Link(pose, b.Translation("Camera target", 0.0f, 0.5f, 0.0f), Kro_DX8_MotionChannel::kLookAt);
    auto* camera = b.Make<Kro_DX8_CameraChannel>(KRO_DX8_CAMERA_GUID, "Camera");
    b.Link(camera, pose, Kro_DX8_CameraChannel::kCameraMatrix);

    using Light = Kro_DX8_LightInstanceChannel;
    auto* sun = b.Make<Light>(KRO_DX8_LIGHT_GUID, "Sun");
    b.Link(sun, b.Motion("Sun direction", D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(-0.8f, -0.7f, 0.0f)), Light::kPlacement);
    if (sun) {
        sun->SetLightType(Light::kDirectional);
        sun->SetVectorValue(Light::kDiffuse, D3DXVECTOR3(0.8f, 0.8f, 0.75f));
        sun->SetVectorValue(Light::kAmbient, D3DXVECTOR3(0.25f, 0.25f, 0.3f));
    }

    auto* sphere = b.Make<Kro_DX8_Primitive>(KRO_PRIMITIVE_CHANNEL_GUID, "Sphere mesh");
    if (sphere) sphere->SetPrimitiveType(KRO_PRIMITIVE_SPHERE);
    auto* centre = b.Object("Centre", b.Translation("Centre place", 0.0f, 0.5f, 0.0f), b.Matrix("Centre size", Scaling(0.8f)),
                            b.Surface("Centre surface", sphere, D3DCOLORVALUE{1.0f, 0.8f, 0.2f, 1.0f}));

    // The library's channel: it circles the point the "Centre" vector gives, 3 units out, half a
    // turn a second. The planet is placed by it (its size acting first).
    auto* orbit = b.Make<Orbit>(ORBIT_GUID, "Planet orbit");
    if (orbit) orbit->SetOrbit(3.0f, 0.5f);
    b.Link(orbit, b.Vector("Orbit centre", D3DXVECTOR3(0.0f, 0.5f, 0.0f)), Orbit::kCentre);
    auto* planet = b.Object("Planet", orbit, b.Matrix("Planet size", Scaling(0.5f)),
                            b.Surface("Planet surface", sphere, D3DCOLORVALUE{0.2f, 0.45f, 1.0f, 1.0f}));

    // The sun is switched on before the objects are drawn and off after them.
    const std::vector<Vek_Channel*> drawn = {camera, sun, centre, planet, sun};
    for (Vek_Channel* channel : drawn) b.Link(frame, channel, RendererChannel::kObjectsLink);
    b.group->SetStartChannel(frame->GetChannelIDIndexNr());
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: write_orbit <install folder> <output folder>");
    const std::string install = argv[1], out = argv[2];
    writer::WriterEngine writerEngine(install, "Software\\Morvane\\Orbit", "Orbit Writer");
    EngineInterface* engine = writerEngine.Interface();
    if (!engine) return Fail("the engine could not be initialised on " + install);

    Vek_ChannelGroup* group = engine->CreateNewGroup("Orbit", false, 0);
    SceneBuilder builder(engine, group);
    if (!BuildScene(builder)) return Fail("the scene could not be built: " + builder.Failure());
    if (!group->SaveChannelGroup((out + "/orbit.grp").c_str())) return Fail(out + "/orbit.grp could not be saved");

    std::vector<GUID> used;
    writer::AddGroupTypes(group, used);
    // Channels the project's channels make for themselves: the device, the light manager and the
    // time bases, which no group holds.
    for (const GUID& type : {KRO_DX8_DEVICE_GUID, KRO_LIGHT_MANAGER_GUID, KRO_FRAME_TIME_SOURCE_GUID})
        writer::AddType(type, used);
    if (!writer::WriteProjectFile(engine, out + "/orbit.osr", "orbit.grp", used))
        return Fail(out + "/orbit.osr could not be written");
    std::printf("write_orbit: %s/orbit.osr (%zu channel libraries)\n", out.c_str(), used.size());
    return 0;
}

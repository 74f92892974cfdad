// Writes the sample project through the engine: the start group and the props group (see
// start_scene.cpp and props_scene.cpp) saved as group files, and the project file that names the
// start group and the channel libraries the project uses, with their versions and checksums.
//   write_sample <install folder> <output folder>
#include <cstdio>
#include <string>
#include <vector>

#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "outside/frame_time_source.h"
#include "morvane/outside/types.h"
#include "outside/input_device.h"
#include "outside/light_manager.h"
#include "outside/progress_text.h"
#include "physics/physics_types.h"
#include "sample_scenes.h"
#include "scene/device_channel.h"
#include "writer/project_file.h"

namespace {

constexpr const char* kStartFile = "start.grp";
constexpr const char* kPropsFile = "props.grp";
constexpr const char* kPropsPool = "Props";
constexpr const char* kPropsChannel = "Props";

int Fail(const char* what) {
    std::fprintf(stderr, "write_sample: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: write_sample <install folder> <output folder>");
    std::string install = argv[1], out = argv[2];
    bool built = false, saved = false, written = false;
    std::string why;
    size_t libraries = 0;
    {
        writer::WriterEngine writerEngine(install, "Software\\Morvane\\Sample", "Sample Writer");
        EngineInterface* engine = writerEngine.Interface();
        if (!engine) return Fail("the engine could not be initialised");

        // The props group first: saved, it has the file the start group's public call then names.
        Vek_ChannelGroup* propsGroup = engine->CreateNewGroup(kPropsPool, false, 0);
        SceneBuilder props(engine, propsGroup);
        built = BuildPropsScene(props, kPropsChannel);
        const std::string propsFile = out + "/" + kPropsFile;
        saved = built && propsGroup->SaveChannelGroup(propsFile.c_str());

        Vek_ChannelGroup* startGroup = engine->CreateNewGroup("Sample", false, 0);
        SceneBuilder start(engine, startGroup);
        built = built && BuildStartScene(start, kPropsPool, kPropsChannel, kPropsFile);
        saved = saved && built && startGroup->SaveChannelGroup((out + "/" + kStartFile).c_str());

        std::vector<GUID> used;
        writer::AddGroupTypes(startGroup, used);
        writer::AddGroupTypes(propsGroup, used);
        // Channels the project's channels make for themselves: unique and private ones.
        for (const GUID& type : {KRO_DX8_DEVICE_GUID, KRO_ODE_WORLD_GUID, KRO_LIGHT_MANAGER_GUID, KRO_INPUT_DEVICE_GUID,
                                 KRO_FRAME_TIME_SOURCE_GUID, KRO_PROGRESS_TEXT_GUID, KRO_GROUPLOADER_GUID})
            writer::AddType(type, used);
        written = saved && writer::WriteProjectFile(engine, out + "/sample.osr", kStartFile, used);
        why = !props.Ok() ? props.Failure() : start.Failure();
        libraries = used.size();
    }
    if (!built) return Fail(("the scene could not be built: " + why).c_str());
    if (!saved) return Fail((out + "/" + kPropsFile + " and " + kStartFile + " could not be saved").c_str());
    if (!written) return Fail((out + "/sample.osr could not be written").c_str());
    std::printf("write_sample: %s/sample.osr (%zu channel libraries)\n", out.c_str(), libraries);
    return 0;
}

// Writes the sample project through the engine: the start group and the props group (see
// start_scene.cpp and props_scene.cpp) saved as group files, and the project file that names the
// start group and the channel libraries the project uses, with their versions and checksums.
//   write_sample <install folder> <output folder>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <algorithm>
#include <vector>

#include "d3dx8/d3dx8math.h"
#include "morvane/channel_group.h"
#include "morvane/channel_list.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/frame_time_source.h"
#include "morvane/outside/types.h"
#include "outside/input_device.h"
#include "outside/light_manager.h"
#include "outside/progress_text.h"
#include "physics/physics_types.h"
#include "sample_builder.h"
#include "scene/device_channel.h"
#include "win32/paths.h"
#include "win32/registry.h"

namespace {

constexpr const char* kStartFile = "start.grp";
constexpr const char* kPropsFile = "props.grp";
constexpr const char* kPropsPool = "Props";
constexpr const char* kPropsChannel = "Props";

int Fail(const char* what) {
    std::fprintf(stderr, "write_sample: %s\n", what);
    return 1;
}

std::vector<char> ReadWhole(const std::string& path) {
    std::ifstream in(win32::NativePath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One "ONDB" entry: the library's type, its versions and the checksum of its file.
bool WriteLibraryEntry(VekFileSaver& project, ChannelList* list, const GUID& type) {
    ChannelListItem* item = list->GetItem(type);
    if (!item || !item->onDisk || !item->path.GetString()) return false;
    std::vector<char> bytes = ReadWhole(item->path.GetString());
    if (bytes.empty()) return false;
    int32_t versions[3] = {item->type.version, item->type.interfaceVersion, item->type.channelVersion};
    int32_t crc = static_cast<int32_t>(tagged::Crc32(bytes.data(), bytes.size()));
    project.SaveTag("ONDB");
    project.SaveBlockSize(sizeof type);
    project.SaveDataToFile(&type, sizeof type);
    project.SaveBlockSize(sizeof versions);
    project.SaveDataToFile(versions, sizeof versions);
    project.SaveBlockSize(sizeof crc);
    project.SaveDataToFile(&crc, sizeof crc);
    return true;
}

// The types of every channel in the group, once each, added to `types`.
void AddTypes(Vek_ChannelGroup* group, std::vector<GUID>& types) {
    for (int i = 0; i < group->GetChannelCount(); ++i) {
        Vek_Channel* channel = group->GetChannel(i);
        if (!channel) continue;
        const GUID type = channel->GetChannelType().type;
        if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
}

bool WriteProject(EngineInterface* engine, const std::string& path, const std::vector<GUID>& used) {
    // The saver's channel must go before the engine frees its library.
    VekFileSaver project(engine);
    if (!project.OpenSaveFile(path.c_str(), false)) return false;
    bool written = true;
    int32_t one = 1, interfaceId = engine->ext->GetInterfaceID();
    project.SaveTagInt("OSPT", one);
    project.SaveTagString("OSGR", kStartFile);
    project.SaveTagInt("OMVV", interfaceId);
    project.SaveTagInt("ODDC", static_cast<int32_t>(used.size()));
    for (const GUID& type : used) written = WriteLibraryEntry(project, engine->ext->GetChannelList(), type) && written;
    project.SaveTagInt("ODGC", 0);
    project.CloseSaveFile();
    return written && !project.GetIfWriteFailed();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: write_sample <install folder> <output folder>");
    std::string install = argv[1], out = argv[2];
    win32::UseInMemoryRegistry(true);

    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(install.c_str());
    control->SetOstrelRegKey("Software\\Morvane\\Sample");
    char className[] = "Sample Writer";
    if (!control->InitEngine(nullptr, className, nullptr)) return Fail("the engine could not be initialised");
    EngineInterface* engine = control->GetEngineInterface();

    // The props group first: saved, it has the file the start group's public call then names.
    Vek_ChannelGroup* propsGroup = engine->CreateNewGroup(kPropsPool, false, 0);
    SampleBuilder props(engine, propsGroup);
    bool built = BuildPropsScene(props, kPropsChannel);
    const std::string propsFile = out + "/" + kPropsFile;
    bool saved = built && propsGroup->SaveChannelGroup(propsFile.c_str());

    Vek_ChannelGroup* startGroup = engine->CreateNewGroup("Sample", false, 0);
    SampleBuilder start(engine, startGroup);
    built = built && BuildStartScene(start, kPropsPool, kPropsChannel, kPropsFile);
    saved = saved && built && startGroup->SaveChannelGroup((out + "/" + kStartFile).c_str());

    std::vector<GUID> used;
    AddTypes(startGroup, used);
    AddTypes(propsGroup, used);
    // Channels the project's channels make for themselves: unique and private ones.
    for (const GUID& type : {KRO_DX8_DEVICE_GUID, KRO_ODE_WORLD_GUID, KRO_LIGHT_MANAGER_GUID, KRO_INPUT_DEVICE_GUID,
                             KRO_FRAME_TIME_SOURCE_GUID, KRO_PROGRESS_TEXT_GUID, KRO_GROUPLOADER_GUID})
        if (std::find(used.begin(), used.end(), type) == used.end()) used.push_back(type);
    bool written = saved && WriteProject(engine, out + "/sample.osr", used);
    std::string why = !props.Ok() ? props.Failure() : start.Failure();
    delete control;
    if (!built) return Fail(("the scene could not be built: " + why).c_str());
    if (!saved) return Fail((out + "/" + kPropsFile + " and " + kStartFile + " could not be saved").c_str());
    if (!written) return Fail((out + "/sample.osr could not be written").c_str());
    std::printf("write_sample: %s/sample.osr (%zu channel libraries)\n", out.c_str(), used.size());
    return 0;
}


// Writes the sample project through the engine: a start group of value channels (a value that
// follows another, a clock, a matrix) saved as a group file, and the project file that names it
// and the channel libraries it uses, with their versions and checksums.
//   write_sample <install folder> <output folder>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "d3dx8/d3dx8math.h"
#include "morvane/channel_group.h"
#include "morvane/channel_list.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "outside/matrix_channel.h"
#include "win32/paths.h"
#include "win32/registry.h"

namespace {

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

    Vek_ChannelGroup* group = engine->CreateNewGroup("Sample", false, 0);
    auto* speed = static_cast<Kro_FloatChannel*>(engine->InitChannelFromType(KRO_FLOAT_CHANNEL_GUID, group, true));
    auto* base = static_cast<Kro_FloatChannel*>(engine->InitChannelFromType(KRO_FLOAT_CHANNEL_GUID, group, true));
    Vek_Channel* clock = engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, group, true);
    auto* pose = static_cast<Kro_MatrixChannel*>(engine->InitChannelFromType(KRO_MATRIX_CHANNEL_GUID, group, true));
    if (!speed || !base || !clock || !pose) {
        delete control;
        return Fail("the value channel libraries are not installed");
    }
    speed->SetChannelName("Speed");
    base->SetChannelName("Base speed");
    base->SetFloat(2.5f);
    speed->SetChild(base, 0, 0);  // Speed follows Base speed
    clock->SetChannelName("Clock");
    pose->SetChannelName("Pose");
    D3DXMATRIX lift;
    D3DXMatrixTranslation(&lift, 0.0f, 1.5f, 0.0f);
    pose->SetMatrix(lift);
    group->SetStartChannel(speed->GetChannelIDIndexNr());

    std::string groupFile = out + "/start.grp";
    bool saved = group->SaveChannelGroup(groupFile.c_str());

    bool written = false;
    {
        // The saver's channel must go before the engine frees its library.
        VekFileSaver project(engine);
        written = project.OpenSaveFile((out + "/sample.osr").c_str(), false);
        if (written) {
            int32_t one = 1, interfaceId = engine->ext->GetInterfaceID();
            project.SaveTagInt("OSPT", one);
            project.SaveTagString("OSGR", "start.grp");
            project.SaveTagInt("OMVV", interfaceId);
            const GUID used[] = {KRO_FLOAT_CHANNEL_GUID, KRO_FRAME_TIME_SOURCE_GUID, KRO_MATRIX_CHANNEL_GUID};
            project.SaveTagInt("ODDC", static_cast<int32_t>(std::size(used)));
            for (const GUID& type : used)
                written = WriteLibraryEntry(project, engine->ext->GetChannelList(), type) && written;
            project.SaveTagInt("ODGC", 0);
            project.CloseSaveFile();
            written = written && !project.GetIfWriteFailed();
        }
    }
    delete control;
    if (!saved) return Fail("the start group could not be saved");
    if (!written) return Fail("the project file could not be written");
    std::printf("write_sample: %s/sample.osr\n", out.c_str());
    return 0;
}

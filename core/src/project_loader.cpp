// The project loader: the project file names the start group and the libraries a project needs.
#include "project_loader.h"

#include <cstring>
#include <vector>

#include "morvane/channel_list.h"
#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "win32/compare_no_case.h"
#include "win32/file_handle.h"

// A library copy carried in the project file.
struct ProjectLoader::Embedded {
    std::string name;
    // Set once the size tag was read, even if no data follows.
    bool hasSize = false;
    int32_t size = 0;
    // Set only when a data block of exactly the announced size was read into `data`.
    bool hasData = false;
    std::vector<char> data;
};

namespace {

// Serves both as the shown message and as the kept failure reason.
constexpr const char* kDamaged = "The project file is damaged: a record is cut off by the end of the file.";

// A copy may only be written as a plain file name into its folder.
bool PlainFileName(const std::string& name) {
    // "chan.dll" passes. "..\x.dll", "a/b.dll", "C:x.dll" and even "a..b.dll" are refused, so a
    // copy can only land directly in its folder.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

ProjectLoader::ProjectLoader(EngineInterface* engineInterface) : engine(engineInterface) {}
ProjectLoader::~ProjectLoader() = default;

// Points into the member string, so it stays valid only until the next LoadProjectFile sets it
// again.
const char* ProjectLoader::GetStartGroupPath() { return startGroupPath.c_str(); }

// Shown only in verbose mode and only with an engine; otherwise the text is dropped.
void ProjectLoader::Report(const char* text) {
    if (verbose && engine) engine->showMessageBox(text);
}

void ProjectLoader::Report(const char* text, const ReportPath& path) {
    if (verbose && engine) engine->showMessageBox(text, path);
}

// The finding is kept whatever the verbose setting, so that CopyMissing can name the library. In
// verbose mode the text and the GUID are shown as two separate messages.
void ProjectLoader::ReportGuid(const char* text, const GUID& guid) {
    char id[37];
    diagnostics::FormatGuid(guid, id);
    finding = std::string(text) + " " + id;
    if (!verbose || !engine) return;
    engine->showMessageBox(text);
    engine->showMessageBox(guid);
}

// Records the reason and gives back the result code unchanged.
int ProjectLoader::Fail(int result, const std::string& reason) {
    failure = reason;
    return result;
}

int ProjectLoader::Damaged() {
    Report(kDamaged);
    return Fail(1, kDamaged);
}

// The reason is built from the last finding, e.g. "Channel not found : <GUID>: the project carries
// no copy ...".
int ProjectLoader::CopyMissing() {
    return Fail(2, finding + ": the project carries no copy of the library that could be installed");
}

int ProjectLoader::LoadProjectFile(const char* path) {
    // This early exit leaves `failure` and `finding` as they were after the previous call.
    if (!engine || !engine->ext) return 1;
    EngineInterfaceExt* ext = engine->ext;
    char value[260] = {};
    // Verbose only when WriteErrorLog reads "Yes", ignoring case.
    verbose = ext->GetRegData("WriteErrorLog", value, sizeof value) && win32::EqualNoCase(value, "Yes");
    // Clears the buffer so the second registry read does not start on the first value's text.
    std::memset(value, 0, sizeof value);
    // The CRC check is on by default; only an explicit "No" turns it off, and a missing value
    // keeps it on.
    bool crcCheck = !(ext->GetRegData("OsrCrCCheck", value, sizeof value) && win32::EqualNoCase(value, "No"));
    // Per-load state is reset here so one loader object can read several projects.
    lastDependencyCrc = 0;
    failure.clear();
    finding.clear();

    if (!path) {
        Report("There was no filename given");
        return Fail(1, "There was no filename given");
    }
    std::string text = path;
    // The folder keeps its trailing separator: "C:\proj\demo.osr" gives "C:\proj\". A bare file
    // name gives an empty folder.
    size_t cut = text.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);

    VekIntakor project(engine);
    if (!project.LoadFile(path)) {
        const ReportPath file(path, win32::ReadProblem(path));
        Report("The loader was unable to load the given file: ", file);
        return Fail(1, "The loader was unable to load the given file: " + file.Text());
    }
    // A file with the XLTF header is first handed to the extension to translate; only then must
    // the OSPT header be present.
    if (project.CheckHeader(const_cast<char*>("XLTF"), false)) ext->TranslateFile(&project);
    if (!project.CheckHeader(const_cast<char*>("OSPT"), false)) {
        Report("There is no OSR header found.");
        return Fail(1, "There is no OSR header found.");
    }
    // The OSPT block's content is not used; it is stepped over to reach the records after it.
    project.NextTag("OSPT");
    project.SkipBlock();

    std::string name;
    if (project.NextTag("OSGR")) {
        if (project.GetSizeDataBlock(false) < 400)
            name = project.ReadString(400);
        else
            project.SkipBlock();  // too long a name: stepped over, the start group stays the folder
    }
    // With folder "C:\proj\" and name "main.grp", the start group is "C:\proj\main.grp". Without
    // an OSGR tag it is the folder alone.
    startGroupPath = folder + name;

    int32_t required = 0;
    // Without an OMVV tag, `required` stays 0 and any installation passes the check below.
    project.ReadTagInt("OMVV", &required);
    // A name or an interface ID cut off is no requirement to judge the installation by.
    if (project.GetIfReadError()) return Damaged();
    // An installation whose interface ID is lower than the project's requirement gives result 2.
    if (ext->GetInterfaceID() < required) {
        Report("The version of Morvane is not correct.");
        return Fail(2, "The version of Morvane is not correct.");
    }
    // The mere presence of the OFKR tag keeps the application running.
    if (project.NextTag("OFKR")) ext->SetIfKeepRunningApplication(true);

    int32_t n = 0;
    // A project without an ODDC tag succeeds here and never reaches the dependency list; only a
    // read error makes it damaged.
    if (!project.ReadTagInt("ODDC", &n)) return project.GetIfReadError() ? Damaged() : 0;
    // One reader is reused for every CRC comparison, of channels and of dependencies alike.
    VekIntakor library(engine);
    for (int32_t i = 0; i < n; ++i) {
        // An OFDB entry counts toward `n` but carries nothing to check.
        if (project.NextTag("OFDB")) continue;
        if (!project.NextTag("ONDB")) {
            // The list ends early; at the end of the file, the file was cut.
            if (project.GetRemainingSize() == 0 || project.GetIfReadError()) return Damaged();
            break;
        }
        // The first nonzero result from an entry ends the whole load.
        if (int result = CheckChannelEntry(project, library, crcCheck)) return result;
    }
    int32_t m = 0;
    if (project.ReadTagInt("ODGC", &m)) {
        for (int32_t i = 0; i < m; ++i) {
            // Checked before each entry, so a count larger than the entries left in the file is
            // reported as damage.
            if (project.GetRemainingSize() == 0) return Damaged();  // entries promised, the file ended
            // An ODFF entry counts toward `m` and is skipped, like OFDB above.
            if (project.NextTag("ODFF")) continue;
            if (int result = CheckDependencyEntry(project, library)) return result;
        }
    }
    // A read error anywhere in the last records still marks the file damaged, even after every
    // entry passed.
    return project.GetIfReadError() ? Damaged() : 0;
}

bool ProjectLoader::ReadCopy(VekIntakor& project, const char* nameTag, const char* sizeTag, const char* dataTag,
                             Embedded* copy) {
    // Returns false only when the name tag is absent; with a name, it returns true even when size
    // or data are missing.
    if (!project.NextTag(nameTag)) return false;
    copy->name = project.ReadString(500);
    if (project.ReadTagInt(sizeTag, &copy->size)) {
        copy->hasSize = true;
        if (project.NextTag(dataTag)) {
            unsigned long size = project.GetSizeDataBlock(false);
            // The block must be exactly the size announced, and all of it in the file.
            if (copy->size >= 0 && size == static_cast<unsigned long>(copy->size) && size + 4 <= project.GetRemainingSize()) {
                copy->data.resize(size);
                project.ReadBlock(copy->data.data(), size);
                copy->hasData = true;
            } else {
                // Skipping keeps the reader positioned after the block, so the next record is read
                // from the right place.
                project.SkipBlock();
            }
        }
    }
    return true;
}

int ProjectLoader::InstallCopy(const std::string& folder, const Embedded& copy) {
    // A copy without data, with empty data, or with a name that is not a plain file name gives
    // result 2 without writing anything.
    if (!copy.hasData || copy.data.empty() || !PlainFileName(copy.name)) return CopyMissing();
    const std::string path = folder + copy.name;
    VekFileSaver saver(engine);
    if (saver.OpenSaveFile(path.c_str(), false)) {
        saver.SaveDataToFile(copy.data.data(), static_cast<unsigned long>(copy.data.size()));
        saver.CloseSaveFile();
    }
    // Success is judged only by GetIfWriteFailed after the attempt, whether or not the file
    // opened.
    if (!saver.GetIfWriteFailed()) return 0;
    return Fail(2, finding + ": its copy could not be installed: " +
                       ReportPath(path.c_str(), saver.GetWriteFailure()).Text());
}

int ProjectLoader::CheckChannelEntry(VekIntakor& project, VekIntakor& library, bool crcCheck) {
    GUID type = GUID_NULL;
    int32_t versions[3] = {0, 0, 0};
    int32_t crc = 0;
    // The entry starts with raw bytes in a fixed order: GUID, then the three versions, then the
    // CRC.
    project.ReadBlock(&type, sizeof type);
    project.ReadBlock(versions, sizeof versions);
    project.ReadBlock(&crc, sizeof crc);
    if (project.GetIfReadError()) return Damaged();  // before a cut GUID or version is looked up

    bool needsCopy = false;
    // Without a channel list every type counts as not found, and its version is compared against a
    // default ChannelType.
    ChannelList* list = engine->ext->GetChannelList();
    ChannelListItem* item = list ? list->GetItem(type) : nullptr;
    if (!item) {
        ReportGuid("Channel not found :", type);
        needsCopy = true;
    } else if (!item->onDisk) {
        ReportGuid("Channel not found on disk", type);
        needsCopy = true;
    }
    // A channel of the type is created and deleted at once. The list item is fetched again
    // afterwards rather than reusing the earlier pointer.
    if (Vek_Channel* channel = engine->InitChannelFromType(type, nullptr, false)) delete channel;
    ChannelType local = list ? list->GetChannelType(type) : ChannelType();
    // A copy is needed if any one of the three local versions is lower than the project's; higher
    // local versions pass.
    if (local.version < versions[0] || local.interfaceVersion < versions[1] || local.channelVersion < versions[2]) {
        ReportGuid("Local channel version error", type);
        needsCopy = true;
    }
    item = list ? list->GetItem(type) : nullptr;
    // The CRC is compared only when all three versions match exactly, the check is on, the item
    // has a path, and its file loads. A file that fails to load is not counted as a CRC error.
    bool sameVersions = local.version == versions[0] && local.interfaceVersion == versions[1] &&
                        local.channelVersion == versions[2];
    if (crcCheck && sameVersions && item && item->path.GetString() && library.LoadFile(item->path.GetString()) &&
        library.GetCRC() != crc) {
        ReportGuid("Crc error in local version", type);
        needsCopy = true;
    }

    Embedded copy;
    // The copy record is read even when no copy is needed, so the reader moves past it to the next
    // entry.
    ReadCopy(project, "OCAN", "OCAS", "OCAF", &copy);
    if (project.GetIfReadError()) return Damaged();  // a copy cut off is never installed
    if (!needsCopy) return 0;
    if (int result = InstallCopy(std::string(engine->GetInstallDir()) + "\\channels\\", copy)) return result;
    // The project's versions are recorded for the type only after its copy was installed.
    if (list) list->SetVersionInfo(type, versions);
    return 0;
}

int ProjectLoader::CheckDependencyEntry(VekIntakor& project, VekIntakor& library) {
    std::string name;
    // Without an ODDF tag the name is empty, and the path below is the "3rd" folder itself.
    if (project.NextTag("ODDF")) name = project.ReadString(500);
    project.ReadTagInt("OCRC", &lastDependencyCrc);
    if (project.GetIfReadError()) return Damaged();
    bool needsCopy = false;
    std::string path = std::string(engine->GetInstallDir()) + "\\3rd\\" + name;
    // An unreadable library keeps the read problem as its cause in both the report and the
    // finding.
    if (!library.LoadFile(path.c_str())) {
        const ReportPath file(path.c_str(), win32::ReadProblem(path.c_str()));
        Report("Can't locate thirth party dll : ", file);
        finding = "Can't locate thirth party dll : " + file.Text();
        needsCopy = true;
    } else if (library.GetCRC() != lastDependencyCrc) {  // (a library not read keeps its cause)
        const ReportPath file(path.c_str());
        Report("Crc error in local dll : ", file);
        finding = "Crc error in local dll : " + file.Text();
        needsCopy = true;
    }
    Embedded copy;
    ReadCopy(project, "ODLN", "ODLS", "ODLF", &copy);
    if (project.GetIfReadError()) return Damaged();
    // The copy goes into the same "3rd" folder the library was looked for in.
    return needsCopy ? InstallCopy(std::string(engine->GetInstallDir()) + "\\3rd\\", copy) : 0;
}

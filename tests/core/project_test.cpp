#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "byte_builder.h"
#include "morvane/outside/file_dialog_channel.h"
#include "morvane/outside/types.h"
#include "morvane/tagged_file.h"
#include "test_channels.h"
#include "test_engine.h"

namespace {

const GUID kLib = win32::MakeGuid("A9000000-0000-0000-0000-000000000001");

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An engine whose registry holds a fake channel library of versions 1, 32, 3 with a file on disk.
class Project : public testing::Test {
protected:
    void SetUp() override {
        ChannelType type = fakes::MakeType("Lib", kLib);
        type.channelVersion = 3;
        t.AddFakeType<TestChannel>(type);
        libraryBytes = {'l', 'i', 'b', 'r', 'a', 'r', 'y'};
        libraryFile = t.installDir + "/channels/" + fakes::LibraryFileName(kLib);
        WriteFile(libraryFile, libraryBytes);
        projectFile = t.installDir + "/game/main.osr";
        std::filesystem::create_directories(t.installDir + "/game");
    }
    int Load(const ByteBuilder& project) {
        WriteFile(projectFile, project.Bytes());
        return t.ext->InitializeOSRFile(projectFile.c_str());
    }
    static ByteBuilder Header() {
        ByteBuilder b;
        b.Tag("OSPT").Int32(1).Tag("OSGR").String("start.grp");
        return b;
    }
    static ByteBuilder Entry(int v0, int v1, int v2, uint32_t crc) {
        int32_t versions[3] = {v0, v1, v2};
        ByteBuilder b;
        b.Tag("ONDB").Guid(kLib).Block(versions, sizeof versions).Int32(static_cast<int32_t>(crc));
        return b;
    }
    uint32_t LibraryCrc() const { return tagged::Crc32(libraryBytes.data(), libraryBytes.size()); }

    TestEngine t{TestEngine::CopyInstall()};
    std::vector<uint8_t> libraryBytes;
    std::string libraryFile, projectFile;
};

}  // namespace

TEST_F(Project, HeaderStartGroupAndInterfaceId) {
    EXPECT_EQ(Load(Header()), 0);
    EXPECT_FALSE(t.ext->GetIfKeepRunningApplication());
    struct Case {
        int required;
        int result;
    } cases[] = {{0, 0}, {100005, 0}, {100006, 2}};
    for (const Case& c : cases) {
        ByteBuilder b = Header();
        if (c.required) b.Tag("OMVV").Int32(c.required);
        b.Tag("OFKR");
        EXPECT_EQ(Load(b), c.result) << c.required;
    }
    EXPECT_TRUE(t.ext->GetIfKeepRunningApplication());
    EXPECT_EQ(Load(ByteBuilder().Tag("OSGR").String("x")), 1);
    EXPECT_EQ(t.ext->InitializeOSRFile((t.installDir + "/none.osr").c_str()), 1);
    EXPECT_EQ(t.ext->InitializeOSRFile(nullptr), 1);

    ASSERT_EQ(Load(Header()), 0);
    // The start group lies beside the project file.
    Vek_ChannelGroup* none = t.ext->GetOSRStartGroup();
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(t.output->Contains("Vek_ChannelGroup::LoadChannelGroupFromFile error loading file :  " + t.installDir +
                                   "/game/start.grp: No such file or directory"));

    // A name of 400 bytes or more is stepped over; the records after it are still read.
    ByteBuilder longName;
    longName.Tag("OSPT").Int32(1).Tag("OSGR").String(std::string(450, 'n')).Tag("OMVV").Int32(100006);
    EXPECT_EQ(Load(longName), 2);
}

TEST_F(Project, ChannelLibrariesAreCheckedAndCopiesInstalled) {
    // Equal versions, another checksum, no copy: the project cannot run; unless the check is off.
    ByteBuilder mismatch = Header();
    mismatch.Tag("ODDC").Int32(1).Append(Entry(1, 32, 3, LibraryCrc() + 1));
    EXPECT_EQ(Load(mismatch), 2);
    ASSERT_TRUE(t.ext->SetRegData("OsrCrCCheck", "no"));
    EXPECT_EQ(Load(mismatch), 0);
    ASSERT_TRUE(t.ext->SetRegData("OsrCrCCheck", "Yes"));

    ByteBuilder matching = Header();
    matching.Tag("ODDC").Int32(2).Tag("OFDB").Append(Entry(1, 32, 3, LibraryCrc()));
    EXPECT_EQ(Load(matching), 0);

    // A newer channel version with a copy: written over the library file, versions taken over.
    std::vector<uint8_t> copy = {'n', 'e', 'w', 'e', 'r'};
    ByteBuilder newer = Header();
    newer.Tag("ODDC").Int32(1).Append(Entry(1, 32, 5, 0));
    newer.Tag("OCAN").String(fakes::LibraryFileName(kLib)).Tag("OCAS").Int32(5).Tag("OCAF").Block(copy.data(), copy.size());
    EXPECT_EQ(Load(newer), 0);
    EXPECT_EQ(ReadFile(libraryFile), copy);
    EXPECT_EQ(t.ext->GetChannelList()->GetChannelType(kLib).channelVersion, 5);
}

TEST_F(Project, CopiesMustBeWholeAndPlainlyNamed) {
    std::vector<uint8_t> copy = {'c', 'o', 'p', 'y'};
    struct Case {
        const char* name;
        int announced;
        bool data;
    } cases[] = {{"..\\escape.so", 4, true}, {"/tmp/escape.so", 4, true}, {"C:escape.so", 4, true}, {"..", 4, true},
                 {"ok.so", 2, true},  // the block is larger than announced
                 {"ok.so", 4, false}};  // announced, never carried
    for (const Case& c : cases) {
        ByteBuilder b = Header();
        b.Tag("ODDC").Int32(1).Append(Entry(1, 32, 9, 0));
        b.Tag("OCAN").String(c.name).Tag("OCAS").Int32(c.announced);
        if (c.data) b.Tag("OCAF").Block(copy.data(), copy.size());
        EXPECT_EQ(Load(b), 2) << c.name << " " << c.announced;
        EXPECT_EQ(ReadFile(libraryFile), libraryBytes);
        EXPECT_FALSE(std::filesystem::exists(t.installDir + "/channels/ok.so"));
    }
}

TEST_F(Project, DependencyLibraries) {
    std::vector<uint8_t> dep = {'d', 'e', 'p'};
    uint32_t crc = tagged::Crc32(dep.data(), dep.size());
    ByteBuilder missing = Header();
    missing.Tag("ODDC").Int32(0).Tag("ODGC").Int32(1).Tag("ODDF").String("libdep.so").Tag("OCRC").Int32(static_cast<int32_t>(crc));
    EXPECT_EQ(Load(missing), 2);

    ByteBuilder carried = missing;
    carried.Tag("ODLN").String("libdep.so").Tag("ODLS").Int32(3).Tag("ODLF").Block(dep.data(), dep.size());
    EXPECT_EQ(Load(carried), 0);
    EXPECT_EQ(ReadFile(t.installDir + "/3rd/libdep.so"), dep);
    EXPECT_EQ(Load(missing), 0);  // now present with the right checksum

    WriteFile(t.installDir + "/3rd/libdep.so", {'x'});
    EXPECT_EQ(Load(missing), 2);  // a checksum mismatch without a copy

    // A copy that cannot be written where it belongs: the failure says why.
    std::filesystem::remove(t.installDir + "/3rd/libdep.so");
    std::filesystem::create_directory(t.installDir + "/3rd/libdep.so");
    EXPECT_EQ(Load(carried), 2);
    EXPECT_EQ(std::string(t.ext->GetOSRFailure()),
              "Can't locate thirth party dll : " + t.installDir + "/3rd/libdep.so: it is a folder: its copy could not be "
              "installed: " + t.installDir + "/3rd/libdep.so: is a directory");
}

// Files that are no files (a named pipe with no writer, a device) are never read: the project
// file is refused, and a dependency library named by one counts as missing.
TEST_F(Project, PipesAndDevicesAreNoFiles) {
    std::string pipe = t.installDir + "/3rd/pipe.so";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(t.ext->InitializeOSRFile(pipe.c_str()), 1);

    std::string up;
    for (int i = 0; i < 64; ++i) up += "..\\";
    for (const std::string& name : {std::string("pipe.so"), up + "dev\\zero"}) {
        ByteBuilder b = Header();
        b.Tag("ODDC").Int32(0).Tag("ODGC").Int32(1).Tag("ODDF").String(name).Tag("OCRC").Int32(0);
        EXPECT_EQ(Load(b), 2) << name;
    }
}

TEST_F(Project, VerboseReportsOnlyWithYes) {
    ByteBuilder mismatch = Header();
    mismatch.Tag("ODDC").Int32(1).Append(Entry(1, 32, 3, LibraryCrc() + 1));
    for (const char* value : {"x", "Yes"}) {
        ASSERT_TRUE(t.ext->SetRegData("WriteErrorLog", value));
        MessageBoxRecorder boxes;
        t.output->Clear();
        EXPECT_EQ(Load(mismatch), 2);
        bool verbose = std::string(value) == "Yes";
        EXPECT_EQ(t.output->Contains("Crc error in local version"), verbose) << value;
        EXPECT_EQ(t.output->Contains("A9000000-0000-0000-0000-000000000001"), verbose) << value;
    }
}

// The sample's project file cut short is a damaged file (1), never one that needs a newer
// installation (2) or that loads (0); a file that ends between records where nothing more is
// promised still loads.
TEST_F(Project, CutProjectFilesAreDamaged) {
    const std::vector<uint8_t> whole = ReadFile(std::string(MORVANE_SAMPLE_DIR) + "/sample.osr");
    auto at = [&whole](const char* tag, int nth = 1) {
        auto from = whole.begin();
        for (;; ++from) {
            from = std::search(from, whole.end(), tag, tag + 4);
            if (from == whole.end() || --nth == 0) break;
        }
        EXPECT_NE(from, whole.end()) << tag;
        return static_cast<size_t>(from - whole.begin());
    };
    const size_t name = at("OSGR"), id = at("OMVV"), entry = at("ONDB"), next = at("ONDB", 2), dependencies = at("ODGC");
    struct Case {
        const char* where;
        size_t length;
        int result;
    } cases[] = {{"inside the header's block", name - 2, 1},
                 {"inside the start group's name", name + 12, 1},
                 {"inside the interface ID", id + 10, 1},
                 {"inside a library entry's GUID", entry + 12, 1},
                 {"between library entries, more promised", next, 1},
                 {"inside a library entry's tag", next + 2, 1},
                 {"inside the dependency count's size", dependencies + 6, 1},
                 {"inside the dependency count", whole.size() - 2, 1},
                 {"before the dependency count", dependencies, 0},
                 {"the whole file", whole.size(), 0}};
    for (const Case& c : cases) {
        WriteFile(projectFile, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(c.length)));
        EXPECT_EQ(t.ext->InitializeOSRFile(projectFile.c_str()), c.result) << c.where;
        EXPECT_STREQ(t.ext->GetOSRFailure(),
                     c.result ? "The project file is damaged: a record is cut off by the end of the file." : "")
            << c.where;
    }
}

// After a failed LoadProject the host gets one line that names the file and the cause.
TEST_F(Project, LoadFailureNamesTheFileAndItsCause) {
    ByteBuilder newer = Header();
    newer.Tag("OMVV").Int32(100006);
    ByteBuilder mismatch = Header();
    mismatch.Tag("ODDC").Int32(1).Append(Entry(1, 32, 3, LibraryCrc() + 1));
    const std::vector<uint8_t> sample = ReadFile(std::string(MORVANE_SAMPLE_DIR) + "/sample.osr");
    const std::string project = "the project " + projectFile + " could not be loaded: ";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // none: the file is not there
        int result;
        std::string failure;
    } cases[] = {
        {"missing", {}, 1,
         project + "The loader was unable to load the given file: " + projectFile + ": No such file or directory"},
        {"no header", ByteBuilder().Tag("OSGR").String("x").Bytes(), 1, project + "There is no OSR header found."},
        {"cut", std::vector<uint8_t>(sample.begin(), sample.begin() + 100), 1,
         project + "The project file is damaged: a record is cut off by the end of the file."},
        {"newer engine", newer.Bytes(), 2, project + "The version of Morvane is not correct."},
        {"library differs", mismatch.Bytes(), 2,
         project + "Crc error in local version A9000000-0000-0000-0000-000000000001: the project carries no copy of "
                   "the library that could be installed"},
        {"no start group", Header().Bytes(), 4, "the start group " + t.installDir + "/game/start.grp could not be loaded"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(projectFile);
        if (!c.bytes.empty()) WriteFile(projectFile, c.bytes);
        t.control->SetCommandLine(projectFile.data());
        EXPECT_EQ(t.control->LoadProject(), c.result) << c.what;
        EXPECT_EQ(t.control->GetLoadFailure(), c.failure) << c.what;
    }
    // The verbose setting decides the reports, not the cause kept for the host.
    EXPECT_FALSE(t.output->Contains("The version of Morvane is not correct."));

    std::string whole = std::string(MORVANE_SAMPLE_DIR) + "/sample.osr";
    t.control->SetCommandLine(whole.data());
    EXPECT_EQ(t.control->LoadProject(), KRO_PROJECT_LOADED);
    EXPECT_STREQ(t.control->GetLoadFailure(), "");
}

namespace {

// A folder below `base` whose path is at least `length` characters long (names of at most 200).
std::string DeepFolder(const std::string& base, size_t length) {
    std::string folder = base;
    while (folder.size() < length) folder += "/" + std::string(std::min<size_t>(200, length - folder.size()), 'd');
    std::filesystem::create_directories(folder);
    return folder;
}

// A file dialog that fills the whole buffer it is given: a path without its end.
class OverfullDialog : public FileDialogChannel {
public:
    void SetTitle(const char*) override {}
    void SetInitialFolder(const char*) override {}
    const char* GetInitialFolder() override { return ""; }
    void SetOwnerWindow(HWND) override {}
    bool AskSaveFileName(const char*, const char*, char*) override { return false; }
    bool AskFolderName(char*) override { return false; }
    const char* GetLastFileName() override { return ""; }
    void SetMultiSelect(bool) override {}
    int GetSelectedCount() override { return 1; }
    bool AskFileName(const char*, const char*, char* path) override {
        std::memset(path, 'n', kPathSize);
        return true;
    }
};

}  // namespace

// The project path of the command line is taken whole, however long: the project in a deep folder
// loads, and one that is not there is named whole with the system's cause.
TEST_F(Project, TheCommandLineIsTakenWhole) {
    for (size_t length : {260, 1200}) {
        const std::string folder = DeepFolder(t.installDir + "/deep", length);
        for (const char* name : {"sample.osr", "start.grp", "props.grp"})
            std::filesystem::copy_file(std::string(MORVANE_SAMPLE_DIR) + "/" + name, folder + "/" + name);
        std::string project = folder + "/sample.osr";
        t.control->SetCommandLine(project.data());
        EXPECT_EQ(t.control->LoadProject(), KRO_PROJECT_LOADED) << length << ": " << t.control->GetLoadFailure();

        std::string missing = folder + "/none.osr";
        t.control->SetCommandLine(missing.data());
        EXPECT_EQ(t.control->LoadProject(), KRO_PROJECT_ERROR);
        EXPECT_EQ(t.control->GetLoadFailure(), "the project " + missing + " could not be loaded: The loader was unable "
                                               "to load the given file: " + missing + ": No such file or directory");
        std::filesystem::remove_all(t.installDir + "/deep");
    }
}

// A file dialog that fills its whole buffer has not given a path the engine can read: refused
// with the cause, and the groups are kept.
TEST_F(Project, AFileDialogPathWithoutItsEndIsRefused) {
    t.AddFakeType<OverfullDialog>(fakes::MakeType("Dialog", KRO_FILEDIALOG_GUID));
    t.engine->CreateNewGroup("Kept", false, 0);
    char empty[] = "";
    t.control->SetCommandLine(empty);
    EXPECT_EQ(t.control->LoadProject(), KRO_PROJECT_ERROR);
    const std::string cause =
        "the file dialog gave a path longer than its buffer of 260 bytes; the engine takes at most 259 characters";
    EXPECT_EQ(t.control->GetLoadFailure(), cause);
    EXPECT_TRUE(t.output->Contains("EngineControl::LoadProject(): " + cause));
    EXPECT_NE(t.engine->GetPoolGroup("Kept", 0), nullptr);
}

// The installed player as a user meets it: a process run on the sample's files in a folder of its
// own. Every failure ends with its status and names the file and the cause on stderr, and nothing
// but the target of a run is created or replaced.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "player_process.h"

namespace {

using namespace player_test;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kRunLimit = seconds(300);

// The sample's three files, copied into the run's folder so that a row may cut or remove them.
void CopySample(const Scratch& scratch) {
    for (const char* name : {"sample.osr", "start.grp", "props.grp"})
        fs::copy_file(fs::path(MORVANE_SAMPLE_DIR) / name, fs::path(scratch.work) / name);
}

void CutTo(const std::string& path, uintmax_t size) { fs::resize_file(path, size); }

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A channel library of the sample, by its file name and its type.
constexpr const char* kParticleType = "0FEF5091-D660-C8CE-8F6B-44E0A3920882";
constexpr const char* kParticleLibrary = "0FEF5091-D660-C8CE-8F6B-44E0A3920882.so";

// A line of the registry file: one value of another key.
const std::string kSetting = "hkcu\\software\\other\tname\t1\t4e6f\n";

// A registry line copied with blanks for its tabs, and a comment.
const std::string kUnreadLines = "hkcu\\software\\morvane\\player writeerrorlog 1 596573\n# the error log, on\n";

bool IsPng(const std::string& path) { return ReadFile(path).rfind("\x89PNG", 0) == 0; }

// An argument that starts with this is the run's work folder followed by the rest.
constexpr const char* kWork = "<work>";

// Folders below the work folder whose paths are longer than the engine's fixed buffers (259
// characters) hold.
const std::string kDeepSample = "deep/" + std::string(200, 'e') + "/" + std::string(100, 'e');
const std::string kDeepInstall = "inst/" + std::string(200, 'i') + "/" + std::string(100, 'i');

// The file dialog's library: no run with a project named loads it, except the scan for its type.
constexpr const char* kDialogLibrary = "A1497090-00B0-D1B5-C7A9-4205FD565B28.so";

// The sample's files, copied into `folder` below the work folder; its path.
std::string CopySampleInto(const Scratch& scratch, const std::string& folder) {
    const fs::path to = fs::path(scratch.work) / folder;
    fs::create_directories(to);
    for (const char* name : {"sample.osr", "start.grp", "props.grp"})
        fs::copy_file(fs::path(MORVANE_SAMPLE_DIR) / name, to / name);
    return to.string();
}

// An install folder at `folder` whose entries, and the libraries of its channels folder, are links
// to the player's own: a library may be replaced there without touching the installation.
void LinkInstallEntries(const fs::path& folder) {
    const fs::path installed = fs::path(MORVANE_PLAYER).parent_path();
    fs::create_directories(folder / "channels");
    for (const auto& entry : fs::directory_iterator(installed))
        if (entry.path().filename() != "channels" && entry.path().filename() != "channel.lst")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    for (const auto& library : fs::directory_iterator(installed / "channels"))
        fs::create_symlink(library.path(), folder / "channels" / library.path().filename());
}

struct Row {
    std::string name;
    std::function<void(Scratch&)> setup;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> told;      // each of these on stderr
    std::set<std::string> written;      // the entries of the folder a run may create or replace
    std::function<void(const Scratch&, const std::string& told)> check = nullptr;
    // Each of these in the error log: the row runs with an install folder of its own, whose log
    // the registry turns on.
    std::vector<std::string> logged = {};
};

// The ways a file can be there and not be read, with the cause the system gives for each.
struct Unreadable {
    const char* name;
    std::function<void(Scratch&, const std::string& path)> make;
    const char* cause;
};
const Unreadable kUnreadable[] = {
    {"missing", [](Scratch&, const std::string& path) { fs::remove(path); }, "No such file or directory"},
    {"a folder",
     [](Scratch&, const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
     },
     "it is a folder"},
    {"a pipe",
     [](Scratch&, const std::string& path) {
         fs::remove(path);
         mkfifo(path.c_str(), 0644);
     },
     "it is not a regular file"},
    {"unreadable",
     [](Scratch& s, const std::string& path) {
         if (!MakeUnreadable(path)) s.skip = "this user reads a file of mode 000";
     },
     "Permission denied"},
};

std::vector<Row> Rows() {
    const std::vector<std::string> run = {"sample.osr", "--frames", "2", "--step", "1"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = run;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    auto nothing = [](const Scratch&) {};
    // The player's own words only: a library's words for the same failure are not added.
    auto noLibraryWords = [](const Scratch&, const std::string& told) {
        EXPECT_EQ(told.find("libpng"), std::string::npos);
    };
    auto toldOnce = [](const Scratch&, const std::string& told) {
        EXPECT_EQ(told.find("registry file"), told.rfind("registry file")) << told;
    };
    auto notBlamed = [](const Scratch&, const std::string& told) { EXPECT_EQ(told.find("project"), std::string::npos); };
    auto noSuchFile = [](const Scratch&, const std::string& told) {
        EXPECT_EQ(told.find("No such file"), std::string::npos) << told;
    };
    const uintmax_t startSize = fs::file_size(fs::path(MORVANE_SAMPLE_DIR) / "start.grp");
    std::vector<Row> rows = {
        {"an image into a missing folder", nothing, with({"--png", "missing/x.png"}), 3,
         {"missing/x.png", "No such file or directory"}, {}},
        {"an image onto a pipe", [](const Scratch& s) { mkfifo((s.work + "/pipe.png").c_str(), 0644); },
         with({"--png", "pipe.png"}), 3, {"pipe.png", "not a regular file"}, {}},
        {"an image onto a folder", [](const Scratch& s) { fs::create_directory(s.work + "/out.png"); },
         with({"--png", "out.png"}), 3, {"out.png", "not a regular file"}, {}},
        {"an image through a link writes the file it names",
         [](const Scratch& s) {
             Write(s.work + "/real.png", "old");
             fs::create_symlink("real.png", s.work + "/link.png");
         },
         with({"--png", "link.png"}), 0, {}, {"real.png"},
         [](const Scratch& s, const std::string&) {
             EXPECT_TRUE(fs::is_symlink(s.work + "/link.png"));
             EXPECT_TRUE(IsPng(s.work + "/real.png"));
         }},
        {"a sequence stops at the first image it cannot write",
         [](const Scratch& s) {
             fs::create_directory(s.work + "/seq");
             mkfifo((s.work + "/seq/frame-00002.png").c_str(), 0644);
         },
         {"sample.osr", "--frames", "4", "--step", "1", "--png-every", "1", "seq"}, 3,
         {"seq/frame-00002.png", "not a regular file", "stops at frame 2"}, {"seq/frame-00001.png"},
         [](const Scratch& s, const std::string&) { EXPECT_TRUE(IsPng(s.work + "/seq/frame-00001.png")); }},
        {"a start group of its first 8 bytes", [](const Scratch& s) { CutTo(s.work + "/start.grp", 8); }, run, 1,
         {"start.grp", "No itemcount"}, {}},
        {"a start group of its first 12 bytes", [](const Scratch& s) { CutTo(s.work + "/start.grp", 12); }, run, 1,
         {"start.grp", "No itemcount"}, {}},
        {"a start group cut inside its last channel",
         [=](const Scratch& s) { CutTo(s.work + "/start.grp", startSize - 110); }, run, 1,
         {"start.grp", "Couldn't load channel"}, {}},
        {"a group reached by a public call is missing", [](const Scratch& s) { fs::remove(s.work + "/props.grp"); },
         run, 0, {"engine error: ./props.grp\n", "/work/props.grp: No such file or directory"}, {}},
        {"--quiet leaves the engine's reports to its log", [](const Scratch& s) { fs::remove(s.work + "/props.grp"); },
         with({"--quiet"}), 0, {}, {}, [](const Scratch&, const std::string& told) { EXPECT_EQ(told, ""); }},
        // 30 bytes end cleanly after the start group's name; 33 cut the next record's size.
        {"a project file cut short", [](const Scratch& s) { CutTo(s.work + "/sample.osr", 33); }, run, 1,
         {"sample.osr", "could not be read"}, {}},
        {"a file that is no project", [](const Scratch& s) { Write(s.work + "/notes.osr", "just some notes\n"); },
         {"notes.osr", "--frames", "2"}, 1, {"notes.osr", "There is no OSR header found."}, {}},
        {"a missing project file", nothing, {"none.osr", "--frames", "2"}, 1,
         {"none.osr", "No such file or directory"}, {}},
        {"a missing install folder", nothing, with({"--install", "nowhere"}), 1,
         {"install folder nowhere", "No such file or directory"}, {}},
        // A folder that holds no installation is named with what it lacks; the project is not blamed.
        {"an empty install folder", [](const Scratch& s) { fs::create_directory(s.work + "/empty"); },
         with({"--install", "empty"}), 1, {"install folder empty", "channels folder empty/channels: No such file"}, {},
         notBlamed},
        {"the sample's folder as install folder", nothing, with({"--install", "."}), 1,
         {"install folder .", "channels folder ./channels: No such file"}, {}, notBlamed},
        {"an install folder without the file loader",
         [](const Scratch& s) { fs::create_directories(s.work + "/inst/channels"); }, with({"--install", "inst"}), 1,
         {"install folder inst", "file loader library inst/channels/Intakor.so: No such file"}, {}, notBlamed},
        // A write beyond the file-size limit fails with its cause and leaves no temporary file behind.
        // The library the project needs cannot be opened: the reason is told as the libraries are
        // scanned, before the project names what it misses.
        {"a channel library that cannot be opened",
         [](const Scratch& s) {
             LinkInstallEntries(fs::path(s.work) / "inst");
             const fs::path channels = fs::path(s.work) / "inst" / "channels";
             fs::remove(channels / kParticleLibrary);
             Write((channels / kParticleLibrary).string(), "not a library\n");
         },
         with({"--install", "inst"}), 1,
         {std::string(kParticleLibrary) + ": file too short", std::string("Channel not found : ") + kParticleType},
         {"inst/channel.lst"}},
        // Paths longer than the engine's fixed buffers hold are taken whole: the sample in such a
        // folder runs by its name from inside the folder and by its absolute path, and nothing is
        // blamed on a file that is not there.
        {"the sample in a folder of over 259 characters, by its name from inside it",
         [](Scratch& s) { s.cwd = CopySampleInto(s, kDeepSample); }, run, 0, {}, {}, noSuchFile},
        {"the sample in a folder of over 259 characters, by its absolute path",
         [](const Scratch& s) { CopySampleInto(s, kDeepSample); },
         {kWork + ("/" + kDeepSample) + "/sample.osr", "--frames", "2", "--step", "1"}, 0, {}, {}, noSuchFile},
        // An install folder as long runs, and the channel.lst it writes serves the next start: no
        // library is scanned again (a library swapped for one that cannot be opened is not told).
        {"an install folder of over 259 characters",
         [](const Scratch& s) { LinkInstallEntries(fs::path(s.work) / kDeepInstall); },
         with({"--install", kWork + ("/" + kDeepInstall)}), 0, {}, {kDeepInstall + "/channel.lst"},
         [](const Scratch& s, const std::string&) {
             const fs::path install = fs::path(s.work) / kDeepInstall;
             EXPECT_NE(ReadFile((install / "channel.lst").string()).find(install.string()), std::string::npos);
             fs::remove(install / "channels" / kDialogLibrary);
             Write((install / "channels" / kDialogLibrary).string(), "not a library\n");
             PlayerProcess again(s, {"sample.osr", "--frames", "2", "--step", "1", "--install", install.string()});
             EXPECT_EQ(again.Wait(kRunLimit), 0) << again.Stderr();
             EXPECT_EQ(again.Stderr().find(kDialogLibrary), std::string::npos) << again.Stderr();
         }},
        {"an image under a file-size limit", [](Scratch& s) { s.fileSizeLimit = 20 * 1024; },
         with({"--png", "x.png"}), 3, {"x.png could not be written: file too large"}, {}, noLibraryWords},
        {"a sequence under a file-size limit", [](Scratch& s) { s.fileSizeLimit = 20 * 1024; },
         with({"--png-every", "1", "seq"}), 3,
         {"seq/frame-00001.png could not be written: file too large", "stops at frame 1"}, {"seq"}, noLibraryWords},
        // A registry file that cannot be used is told once, and the run goes on; nothing waits on a
        // pipe, nothing is made where the file was named, and a file that could not be read is kept.
        // Told at shutdown, when the engine saves it; the count of the libraries it loaded is not.
        {"a channel-type cache that cannot be written",
         [](Scratch& s) { fs::create_directories(s.meta + "/install/channel.lst"); }, run, 0,
         {"engine error: Couldn't write the channel-type cache: ", "install/channel.lst: is a directory"}, {},
         [](const Scratch&, const std::string& told) { EXPECT_EQ(told.find("Libraries loaded"), std::string::npos); },
         {"Couldn't write the channel-type cache: ", "Libraries loaded"}},
        {"a folder as the registry file", [](Scratch& s) { fs::create_directory(s.registry); }, run, 0,
         {"registry file", "meta/registry cannot be used: it is a folder"}, {}, toldOnce},
        {"a pipe as the registry file", [](Scratch& s) { mkfifo(s.registry.c_str(), 0644); }, run, 0,
         {"meta/registry cannot be used: it is not a regular file"}, {}, toldOnce},
        {"a registry file in a missing folder", [](Scratch& s) { s.registry = s.meta + "/none/registry"; }, run, 0,
         {"meta/none/registry cannot be used: there is no folder"}, {},
         [=](const Scratch& s, const std::string& told) {
             toldOnce(s, told);
             EXPECT_FALSE(fs::exists(s.meta + "/none"));
         }},
        {"an unreadable registry file",
         [](Scratch& s) {
             Write(s.registry, kSetting);
             if (!MakeUnreadable(s.registry)) s.skip = "this user reads a file of mode 000";
         },
         run, 0, {"meta/registry cannot be used: Permission denied"}, {},
         [=](const Scratch& s, const std::string& told) {
             toldOnce(s, told);
             chmod(s.registry.c_str(), 0644);
             EXPECT_EQ(ReadFile(s.registry), kSetting);
         }},
        // A line the store cannot read (blanks where tabs belong, a comment) stays as the user
        // wrote it, beside the value the engine writes; each is told once with its number.
        {"a registry file with lines it cannot read",
         [](Scratch& s) { Write(s.registry, kUnreadLines); }, run, 0,
         {"meta/registry: lines 1 and 2 are not registry lines (a key, a value name, a type and the text's bytes "
          "in hexadecimal, separated by tabs)"},
         {},
         [=](const Scratch& s, const std::string& told) {
             toldOnce(s, told);
             EXPECT_EQ(ReadFile(s.registry),
                       kUnreadLines + "hkcu\\software\\morvane\\player\twriteerrorlog\t1\t4e6f\n");
         }},
    };
    // A start group, or the group the start group loads by a public call, that cannot be read is
    // named with the system's cause in the engine's own report: on stderr and in the error log.
    for (const Unreadable& kind : kUnreadable) {
        for (const auto& [name, status] : {std::pair{"start.grp", 1}, std::pair{"props.grp", 0}}) {
            const std::string group = name;
            const std::string file = group + ": " + kind.cause;
            std::vector<std::string> told = {"LoadChannelGroupFromFile error loading file :  ", file};
            if (status == 1) told.push_back("the start group could not be loaded (4)");
            rows.push_back({group + " " + kind.name,
                            [=, make = kind.make](Scratch& s) { make(s, s.work + "/" + group); }, run, status, told,
                            {}, nullptr, {file}});
        }
    }
    return rows;
}

TEST(PlayerProcess, EveryRowEndsWithItsStatusTellsItsCauseAndTouchesOnlyItsTarget) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        Scratch scratch;
        CopySample(scratch);
        row.setup(scratch);
        if (!scratch.skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", row.name.c_str(), scratch.skip.c_str());
            continue;
        }
        std::vector<std::string> args = row.args;
        for (std::string& arg : args)
            if (arg.rfind(kWork, 0) == 0) arg.replace(0, std::strlen(kWork), scratch.work);
        const std::string install = scratch.meta + "/install";
        if (!row.logged.empty()) {
            LinkInstall(install);
            Write(scratch.registry, "hkcu\\software\\morvane\\player\twriteerrorlog\t1\t596573\n");
            args.insert(args.end(), {"--install", install});
        }
        const auto before = Snapshot(scratch.work);
        PlayerProcess player(scratch, args);
        EXPECT_EQ(player.Wait(kRunLimit), row.status) << player.Stderr();
        const std::string told = player.Stderr();
        for (const std::string& text : row.told) EXPECT_NE(told.find(text), std::string::npos) << text << " in:\n" << told;
        if (row.status != 0) {
            EXPECT_EQ(player.Stdout().find("written"), std::string::npos) << player.Stdout();
        }

        auto after = Snapshot(scratch.work);
        for (const std::string& name : row.written) {
            EXPECT_TRUE(after.count(name)) << name;
            after.erase(name);
            if (auto it = before.find(name); it != before.end()) after[name] = it->second;
        }
        EXPECT_EQ(after, before) << "something else was created or replaced";
        if (row.check) row.check(scratch, told);
        const std::string log = ReadFile(install + "/error.log");
        for (const std::string& text : row.logged) EXPECT_NE(log.find(text), std::string::npos) << text << " in:\n" << log;
        // Paths are shown as a shell takes them, however the system stores them.
        EXPECT_EQ(told.find('\\'), std::string::npos) << told;
        EXPECT_EQ(log.find('\\'), std::string::npos) << log;
    }
}

// Options outside their ranges are refused before anything runs, naming the range.
TEST(PlayerProcess, OptionsOutsideTheirRangesAreRefusedWithTheRange) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--size", "16384x8"}, "8192"},       {{"--size", "0x480"}, "8192"},
        {{"--size", "99999999999x8"}, "8192"}, {{"--fps", "1e-9"}, "0.01 to 1000"},
        {{"--fps", "1e-12"}, "0.01 to 1000"},  {{"--fps", "nan"}, "0.01 to 1000"},
        {{"--fps", "inf"}, "0.01 to 1000"},    {{"--step", "1e-300"}, "0.001 to 1000"},
        {{"--step", "nan"}, "0.001 to 1000"},  {{"--step", "1001"}, "0.001 to 1000"},
        {{"--frames", "1e30"}, "whole number"}, {{"--frames", "99999999999999999999"}, "whole number"},
        {{"--png-every", "0", "seq"}, "whole number"},
        {{"--key", "Software\\X\nInjected"}, "control characters"},
        {{"--key", "Software\\X\tInjected"}, "control characters"},
        {{"--key", ""}, "--key wants a key name"},
        // Numbers are decimal only: no hexadecimal, no blanks, no words.
        {{"--fps", "0x10"}, "number from 0.01 to 1000"},     {{"--fps", " 5"}, "0.01 to 1000"},
        {{"--fps", "infinity"}, "0.01 to 1000"},             {{"--step", "0x1"}, "0.001 to 1000"},
        {{"--step", "inf"}, "0.001 to 1000"},                {{"--frames", " 10"}, "whole number"},
        {{"--frames", "nan"}, "whole number"},               {{"--size", "64x 64"}, "8192"},
        {{"--png-every", " 2", "seq"}, "whole number"},      {{"--png-every", "0x2", "seq"}, "whole number"},
        // A number's forms by the one rule, refused where the value is not the option's.
        {{"--frames", ".5"}, "whole number"},                {{"--frames", "2.5"}, "whole number"},
        {{"--frames", "-1"}, "whole number of 0 or more"},   {{"--png-every", "1e-1", "seq"}, "whole number"},
        {{"--size", "1.5x16"}, "8192"},                      {{"--size", "-16x16"}, "8192"},
        {{"--fps", "-5"}, "0.01 to 1000"},                   {{"--step", "-.5"}, "0.001 to 1000"},
        {{"--step", "."}, "0.001 to 1000"},                  {{"--fps", "1e"}, "0.01 to 1000"},
        // An option in the place of a value is refused with the option that wants one.
        {{"--png-every", "2", "--frames", "1"}, "--png-every wants a folder after its number, not the option --frames"},
        {{"--png-every", "--frames", "1"},
         "--png-every wants a whole number of 1 or more, and a folder, not the option --frames"},
        {{"--frames", "--step", "1"}, "--frames wants a whole number of 0 or more, not the option --step"},
        {{"--fps", "--quiet"},
         "--fps wants 0 or a number from 0.01 to 1000 (frames per second), not the option --quiet"},
        {{"--step", "--png", "x.png"}, "--step wants a number from 0.001 to 1000"},
        {{"--size", "--frames", "2"},
         "--size wants WIDTHxHEIGHT, each side a whole number from 1 to 8192, not the option --frames"},
        {{"--png", "--frames", "2"}, "--png wants a file name, not the option --frames"},
        {{"--install", "--quiet"}, "--install wants a folder, not the option --quiet"},
        {{"--key", "--quiet"}, "--key wants a key name, not the option --quiet"},
    };
    for (const auto& [args, range] : rows) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Scratch scratch;
        std::vector<std::string> all = args;
        all.push_back("sample.osr");
        PlayerProcess player(scratch, all);
        EXPECT_EQ(player.Wait(kRunLimit), 2);
        EXPECT_NE(player.Stderr().find(range), std::string::npos) << player.Stderr();
        EXPECT_FALSE(fs::exists(scratch.meta + "/registry"));
    }
}

// Every number is read by one rule: each of its forms (a sign, a point with no digit after or before
// it, an exponent) is taken by every numeric option, with the value it writes.
TEST(PlayerProcess, EveryNumericOptionTakesEveryFormOfANumber) {
    const struct {
        const char* form;
        const char *frames, *every, *size, *step, *fps;
    } rows[] = {
        {"a sign", "+2", "+2", "+16x+16", "+1", "+1000"},
        {"no digit after the point", "2.", "2.", "16.x16.", "1.", "1000."},
        {"no digit before the point", ".2e1", ".2e1", ".16e2x.16e2", ".5", ".1e4"},
        {"an exponent", "2e0", "2E+0", "1.6e1x160e-1", "1e0", "1e3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        Scratch scratch;
        CopySample(scratch);
        PlayerProcess player(scratch, {"sample.osr", "--frames", row.frames, "--png-every", row.every, "seq", "--size",
                                       row.size, "--step", row.step, "--fps", row.fps, "--png", "x.png"});
        EXPECT_EQ(player.Wait(kRunLimit), 0) << player.Stderr();
        const std::string said = player.Stdout();
        for (const char* text : {"2 frames in", "every 2nd frame written to seq", "frame written to x.png (16x16)"})
            EXPECT_NE(said.find(text), std::string::npos) << text << " in:\n" << said;
    }
}

// The frames run and the sequence written are told in words.
TEST(PlayerProcess, FramesAndSequencesAreToldInWords) {
    const struct {
        const char* every;
        const char* frames;
        const char* ran;
        const char* written;
    } rows[] = {
        {"1", "1", "1 frame in", "every frame written to seq"},
        {"2", "2", "2 frames in", "every 2nd frame written to seq"},
        {"3", "3", "3 frames in", "every 3rd frame written to seq"},
        {"11", "11", "11 frames in", "every 11th frame written to seq"},
        {"12", "13", "13 frames in", "every 12th frame written to seq"},
        {"21", "21", "21 frames in", "every 21st frame written to seq"},
        // Nothing was due: the run says so and why.
        {"5", "4", "4 frames in", "no image written to seq: 4 frames ran, fewer than 5"},
        {"101", "30", "30 frames in", "no image written to seq: 30 frames ran, fewer than 101"},
        {"2", "1", "1 frame in", "no image written to seq: 1 frame ran, fewer than 2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.every);
        Scratch scratch;
        CopySample(scratch);
        PlayerProcess player(scratch, {"sample.osr", "--step", "1", "--size", "16x16", "--frames", row.frames,
                                       "--png-every", row.every, "seq"});
        EXPECT_EQ(player.Wait(kRunLimit), 0) << player.Stderr();
        const std::string said = player.Stdout();
        EXPECT_NE(said.find(row.ran), std::string::npos) << said;
        EXPECT_NE(said.find(row.written), std::string::npos) << said;
    }
}

// A stop signal wakes the pacing wait at once, and the last frame is still written.
TEST(PlayerProcess, AStopSignalEndsAPacedRunAtOnceAndWritesItsImage) {
    for (auto [signal, fps] : {std::pair{SIGTERM, "0.05"}, std::pair{SIGINT, "0.01"}}) {
        SCOPED_TRACE(signal);
        Scratch scratch;
        CopySample(scratch);
        PlayerProcess player(scratch, {"sample.osr", "--frames", "0", "--fps", fps, "--png", "last.png"});
        const auto start = std::chrono::steady_clock::now();
        while (player.Stdout().find("project loaded") == std::string::npos &&
               std::chrono::steady_clock::now() - start < kRunLimit)
            usleep(20'000);
        usleep(500'000);  // the first frame runs, then the wait for the next one (20 s or 100 s)
        const auto signalled = std::chrono::steady_clock::now();
        player.Signal(signal);
        // Far below the wait it would otherwise sleep out; the image is written in this time too.
        EXPECT_EQ(player.Wait(seconds(10)), 128 + signal) << player.Stderr();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, seconds(10));
        EXPECT_TRUE(IsPng(scratch.work + "/last.png"));
        EXPECT_NE(player.Stdout().find("1 frame in"), std::string::npos) << player.Stdout();
    }
}

// A stop signal that comes while the project loads ends the run before any frame with the signal's
// status; no image is written, and the player says why.
TEST(PlayerProcess, AStopSignalDuringTheLoadEndsTheRunWithItsStatus) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Scratch scratch;
        CopySample(scratch);
        PlayerProcess player(scratch, {"sample.osr", "--step", "1", "--png", "last.png", "--png-every", "1", "seq"});
        // The player is stopped as soon as it handles the signal, which it does before it loads;
        // the signal waits while it stands still and lands as it goes on.
        const auto start = std::chrono::steady_clock::now();
        while (!player.Catches(signal) && std::chrono::steady_clock::now() - start < kRunLimit) usleep(200);
        ASSERT_TRUE(player.Stop());
        ASSERT_EQ(player.Stdout().find("project loaded"), std::string::npos) << "the load was over before the signal";
        player.Signal(signal);
        player.Signal(SIGCONT);
        EXPECT_EQ(player.Wait(kRunLimit), 128 + signal) << player.Stderr();
        EXPECT_NE(player.Stdout().find("0 frames in"), std::string::npos) << player.Stdout();
        EXPECT_EQ(player.Stdout().find("written"), std::string::npos) << player.Stdout();
        EXPECT_NE(player.Stderr().find("last.png not written: the run was stopped before any frame"), std::string::npos)
            << player.Stderr();
        EXPECT_NE(player.Stderr().find("no image written to seq: the run was stopped after 0 frames, before frame 1"),
                  std::string::npos)
            << player.Stderr();
        EXPECT_FALSE(fs::exists(scratch.work + "/last.png"));
        EXPECT_TRUE(fs::is_empty(scratch.work + "/seq"));
    }
}

}  // namespace

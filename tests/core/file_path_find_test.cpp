/*
 * Checks FilePathFind, which turns paths into forms relative to a source group file and back,
 * against tables of source, input and expected output. Each test points the finder at an
 * EngineInterface and counts what it reported through a RecordingOutput, where a target on another
 * drive must leave exactly one kOtherDrive text. The tables cover drive letters, "/" roots,
 * "\\server" shares and URLs, and ScopedCurrentFolder fixes the current folder for sources given
 * relatively or not at all. Later tests cover the in-place buffer normaliser, the folder counting
 * helpers, trailing separators and paths thousands of characters long.
 */
#include "morvane/file_path_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "morvane/engine_interface.h"
#include "recording_output.h"

namespace {

// Must match the finder's report exactly, since Count compares whole texts.
const char* const kOtherDrive = "Autoload group is on different drive";

// Counts recorded texts equal to text as a whole; a longer text that merely contains it is not
// counted. Tests compare the running count after each step, so any extra report shows up.
int Count(RecordingOutput& output, const std::string& text) {
    std::vector<std::string> texts = output.Texts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// One table row: the source group file set on the finder, the path handed in, and the expected
// result; in is null where only the source matters.
struct PathCase {
    const char* source;
    const char* in;
    const char* out;
};

// The fixed form of a folder the operating system gives: "/" root, then "\" between names.
std::string FixedForm(const std::filesystem::path& folder) {
    std::string text = folder.string();
    // Replacing from the second character keeps a leading "/" root, so "/base/work" becomes
    // "/base\work", the form the finder returns; the path must not be empty.
    std::replace(text.begin() + 1, text.end(), '/', '\\');
    return text;
}

// Switches to a fresh folder for one test and back afterwards.
class ScopedCurrentFolder {
public:
    // The previous folder is stored before anything changes, so the destructor can put it back and
    // later tests start from the folder they expect.
    ScopedCurrentFolder() : previous(std::filesystem::current_path()) {
        // A fixed folder under the system temp folder; create_directories is no error when it is
        // left over from an earlier run.
        folder = std::filesystem::temp_directory_path() / "file_path_find_test" / "work";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        folder = std::filesystem::current_path();  // as the system spells it
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(previous); }
    std::string Fixed() const { return FixedForm(folder); }

private:
    std::filesystem::path previous;
    std::filesystem::path folder;
};

class FilePathFindTest : public ::testing::Test {
protected:
    // The finder reports through engine; a test may set it to null to check the path with nobody
    // to tell.
    void SetUp() override { finder.engine = &engine; }
    void TearDown() override { engine.ext->Release(); }

    EngineInterface engine;
    RecordingOutput reports;
    FilePathFind finder;
};

// Every result starts with ".\" when no folder is climbed and with one "..\" per folder left:
// source folders a\b against target D:\x.grp share none, so two climbs give "..\..\x.grp".
// Separators, doubled separators and ".." in the input are folded before comparing.
TEST_F(FilePathFindTest, RelativeFromSource) {
    const PathCase cases[] = {
        {"D:\\Game\\Groups\\Main.grp", "D:\\Game\\Levels\\One.grp", "..\\Levels\\One.grp"},
        {"D:\\Game\\Groups\\Main.grp", "D:\\Game\\Groups\\Sub\\Two.grp", ".\\Sub\\Two.grp"},
        {"D:\\Game\\Groups\\Main.grp", "D:\\Game\\Groups\\Other.grp", ".\\Other.grp"},
        {"D:\\a\\b\\c.grp", "D:\\x.grp", "..\\..\\x.grp"},
        {"D:\\a\\b\\c.grp", "D:\\A\\B\\x.grp", ".\\x.grp"},                // folders ignore case on drives
        {"D:\\Game\\Groups\\Main.grp", "D:/Game//Levels/One.grp", "..\\Levels\\One.grp"},
        {"D:\\Game\\Groups\\Main.grp", "D:\\Game\\Groups\\..\\Levels\\One.grp", "..\\Levels\\One.grp"},
        {"/a/b/c.grp", "/a/d/e.grp", "..\\d\\e.grp"},
        {"/a/b/c.grp", "/a/b/sub/e.grp", ".\\sub\\e.grp"},
        {"/a/b/c.grp", "/x.grp", "..\\..\\x.grp"},
        {"/a/B/c.grp", "/a/b/e.grp", "..\\b\\e.grp"},                      // but not under "/"
        {"\\a\\b\\c.grp", "/a/d/e.grp", "..\\d\\e.grp"},
        {"http://host/p/main.grp", "http://host/q/x.grp", "..\\q\\x.grp"},
    };
    for (const PathCase& c : cases) {
        finder.SetSourcePath(c.source);
        const char* relative = finder.GetValidRelativeDir(c.in);
        // Stops this test on a null result, so the string comparison below never receives null.
        ASSERT_NE(relative, nullptr) << c.source << " " << c.in;
        EXPECT_STREQ(relative, c.out) << c.source << " " << c.in;
    }
    // Every source and target share a drive or root, so none of these calls may report anything.
    EXPECT_TRUE(reports.Texts().empty());
}

// The inverse of RelativeFromSource: a relative path is resolved from the source's folder. A plain
// name or ".hidden.grp" lies under that folder, absolute inputs are only brought to fixed form, a
// "/" root keeps its "/" while the rest gets "\", a URL keeps its "/" separators, and on a
// "\\server\share" source the share is a folder that "..\" can leave.
TEST_F(FilePathFindTest, CompleteFromSource) {
    const PathCase cases[] = {
        {"D:\\Game\\Groups\\Main.grp", "..\\Levels\\One.grp", "D:\\Game\\Levels\\One.grp"},
        {"D:\\Game\\Groups\\Main.grp", ".\\Sub\\Two.grp", "D:\\Game\\Groups\\Sub\\Two.grp"},
        {"D:\\a\\b\\c.grp", "..\\..\\x.grp", "D:\\x.grp"},
        {"D:\\a\\b\\c.grp", "..\\..\\..\\x.grp", "D:\\x.grp"},  // nothing above the root
        {"D:\\a\\b\\c.grp", "Sub\\x.grp", "D:\\a\\b\\Sub\\x.grp"},
        {"D:\\a\\b\\c.grp", ".hidden.grp", "D:\\a\\b\\.hidden.grp"},
        {"D:\\a\\b\\c.grp", "x.grp", "D:\\a\\b\\x.grp"},
        {"D:\\a\\b\\c.grp", "E:/y//z.grp", "E:\\y\\z.grp"},  // absolute: fixed form only
        {"D:\\c.grp", ".\\x.grp", "D:\\x.grp"},
        {"/a/b/c.grp", "..\\d\\e.grp", "/a\\d\\e.grp"},
        {"/a/b/c.grp", "./d/e.grp", "/a\\b\\d\\e.grp"},
        {"/c.grp", ".\\x.grp", "/x.grp"},
        {"/a/b/c.grp", "/q/r.grp", "/q\\r.grp"},
        {"\\\\server\\share\\g.grp", "..\\other\\x.grp", "\\\\server\\other\\x.grp"},
        {"http://host/p/main.grp", "..\\q\\x.grp", "http://host/q/x.grp"},
    };
    for (const PathCase& c : cases) {
        finder.SetSourcePath(c.source);
        const char* complete = finder.GetCompleteFilePath(c.in);
        ASSERT_NE(complete, nullptr) << c.source << " " << c.in;
        EXPECT_STREQ(complete, c.out) << c.source << " " << c.in;
    }
}

// For every source, name and prefix the relative form must start with ".\" or "..\" and resolve
// back to exactly the target, tying the two directions together.
TEST_F(FilePathFindTest, RelativeThenCompleteGivesTheTargetBack) {
    const char* sources[] = {"D:\\Game\\Groups\\Main.grp", "D:\\Main.grp", "/srv/game/groups/main.grp", "/main.grp"};
    const char* names[] = {"x.grp", "Levels\\One.grp", "Groups\\Sub\\Two.grp", "a\\b\\c\\d.grp"};
    for (const char* source : sources) {
        finder.SetSourcePath(source);
        // Targets share the source's root, so no other-drive report arises here.
        std::string root = source[0] == '/' ? "/" : "D:\\";
        for (const char* name : names) {
            // The prefixes vary how far the target lies from the source folder: with none and
            // source D:\Game\Groups\Main.grp, target D:\x.grp needs "..\..\x.grp".
            for (std::string prefix : {std::string(), std::string("Game\\"), std::string("srv\\game\\other\\")}) {
                std::string target = root + prefix + name;
                std::string relative = finder.GetValidRelativeDir(target.c_str());
                EXPECT_TRUE(relative.rfind(".\\", 0) == 0 || relative.rfind("..\\", 0) == 0) << relative;
                EXPECT_EQ(finder.GetCompleteFilePath(relative.c_str()), target) << source << " " << relative;
            }
        }
    }
}

// On another drive the input comes back unchanged and the finder reports once: a "/" root differs
// from a drive letter, and a URL source differs from a "/" root.
TEST_F(FilePathFindTest, AnotherDriveIsReportedAndKeptAbsolute) {
    const PathCase cases[] = {
        {"D:\\a\\b.grp", "E:\\a\\c.grp", "E:\\a\\c.grp"},
        {"D:\\a\\b.grp", "d:\\a\\c.grp", "d:\\a\\c.grp"},  // drive letters compare with case
        {"/a/b.grp", "D:/a/c.grp", "D:/a/c.grp"},
        {"http://host/a/b.grp", "/a/c.grp", "/a/c.grp"},
    };
    int expected = 0;
    for (const PathCase& c : cases) {
        finder.SetSourcePath(c.source);
        EXPECT_STREQ(finder.GetValidRelativeDir(c.in), c.out) << c.source;
        // expected grows by one per case, so each call must add exactly one report.
        EXPECT_EQ(Count(reports, kOtherDrive), ++expected) << c.source;
    }
    finder.engine = nullptr;  // without an engine there is nobody to tell
    // With no engine the result is still the unchanged input; the count below shows no report was
    // made.
    EXPECT_STREQ(finder.GetValidRelativeDir("E:\\z.grp"), "E:\\z.grp");
    EXPECT_EQ(Count(reports, kOtherDrive), expected);
}

// Shows what SetSourcePath stores: drive paths in fixed form, URLs as given, and relative sources
// resolved against the current folder.
TEST_F(FilePathFindTest, SourcePathForms) {
    ScopedCurrentFolder current;
    const PathCase cases[] = {
        {"D:/Game//Groups/Main.grp", nullptr, "D:\\Game\\Groups\\Main.grp"},
        {"http://host/a//b.grp", nullptr, "http://host/a//b.grp"},  // kept as given
        {"https://host/a/b.grp", nullptr, "https://host/a/b.grp"},
        {"Groups\\Main.grp", nullptr, "\\Groups\\Main.grp"},         // relative: under the current folder
        {".\\Groups\\Main.grp", nullptr, "\\Groups\\Main.grp"},
        {"..\\Main.grp", nullptr, "..\\Main.grp"},
    };
    // Expected values are built from the real folders: "..\Main.grp" becomes the parent plus
    // "\Main.grp", and a row starting with "\" gets the current folder in front, giving
    // "<current>\Groups\Main.grp".
    std::string parent = FixedForm(std::filesystem::current_path().parent_path());
    for (const PathCase& c : cases) {
        finder.SetSourcePath(c.source);
        std::string expected = c.out;
        // substr(2) drops only the two dots, so the "\" before Main.grp stays.
        if (expected.rfind("..\\", 0) == 0)
            expected = parent + expected.substr(2);
        else if (expected[0] == '\\')
            expected = current.Fixed() + expected;
        EXPECT_EQ(finder.GetSourcePath(), expected) << c.source;
    }
    finder.SetSourcePath(nullptr);  // changes nothing
    // The source kept is the last table row's, resolved against the parent folder.
    EXPECT_EQ(finder.GetSourcePath(), parent + "\\Main.grp");

    // A relative source gives real folders, not a root made of its first letters.
    finder.SetSourcePath("Groups\\Main.grp");
    // Resolving ".." from the source's Groups folder lands in the current folder itself, and the
    // reverse call climbs back out of Groups.
    EXPECT_STREQ(finder.GetCompleteFilePath("..\\Levels\\One.grp"), (current.Fixed() + "\\Levels\\One.grp").c_str());
    EXPECT_STREQ(finder.GetValidRelativeDir((current.Fixed() + "\\Levels\\One.grp").c_str()), "..\\Levels\\One.grp");
}

// With no source set, GetSourcePath is empty and the current folder serves as the source folder in
// both directions.
TEST_F(FilePathFindTest, WithoutSourceTheCurrentFolderStandsIn) {
    ScopedCurrentFolder current;
    EXPECT_STREQ(finder.GetSourcePath(), "");
    EXPECT_STREQ(finder.GetCompleteFilePath("Sub\\x.grp"), (current.Fixed() + "\\Sub\\x.grp").c_str());
    EXPECT_STREQ(finder.GetCompleteFilePath("..\\x.grp"),
                 (FixedForm(std::filesystem::current_path().parent_path()) + "\\x.grp").c_str());
    // Forward slashes in the target are accepted; the result uses "\".
    EXPECT_STREQ(finder.GetValidRelativeDir((current.Fixed() + "/Sub/x.grp").c_str()), ".\\Sub\\x.grp");
    // An empty source acts as no source.
    finder.SetSourcePath("");  // a group without a file
    EXPECT_STREQ(finder.GetCompleteFilePath(".\\x.grp"), (current.Fixed() + "\\x.grp").c_str());
    // Null input gives null from both directions.
    EXPECT_EQ(finder.GetValidRelativeDir(nullptr), nullptr);
    EXPECT_EQ(finder.GetCompleteFilePath(nullptr), nullptr);
}

// CreateValidFilePath rewrites the buffer in place against the given folder: "." becomes the
// folder, a leading ".\" is replaced by it, and "..\" paths and plain names are left as they are.
// Separators are folded, a leading "\" becomes a "/" root, and a "//" start becomes a "\\" share.
TEST_F(FilePathFindTest, CreateValidFilePathNormalisesInPlace) {
    const PathCase cases[] = {
        {"D:\\f", "D:/a//b", "D:\\a\\b"},
        {"D:\\f", "\\\\server\\x", "\\\\server\\x"},
        {"D:\\f", "//server//x", "\\\\server\\x"},
        {"D:\\f", ".", "D:\\f"},
        {"D:\\f", ".\\a\\b", "D:\\f\\a\\b"},
        {"D:\\", ".\\a", "D:\\a"},  // folder ending in a separator: no doubled one
        {"/", "./a", "/a"},
        {"/w/f", ".\\a", "/w\\f\\a"},
        {"D:\\f", ".hidden.grp", ".hidden.grp"},
        {"D:\\f", "..\\x", "..\\x"},
        {"D:\\f", "/a/b//c.grp", "/a\\b\\c.grp"},
        {"D:\\f", "\\a\\b", "/a\\b"},
    };
    for (const PathCase& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        EXPECT_TRUE(finder.CreateValidFilePath(buffer, sizeof buffer, c.source)) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char small[8] = ".\\a";
    // Joined, "D:\folder\a" needs 12 bytes with its terminator but only 8 are given, so the call
    // fails and the buffer keeps its text.
    EXPECT_FALSE(finder.CreateValidFilePath(small, sizeof small, "D:\\folder"));
    EXPECT_STREQ(small, ".\\a");
    // A null buffer or a null folder is refused.
    EXPECT_FALSE(finder.CreateValidFilePath(nullptr, 8, "D:\\"));
    EXPECT_FALSE(finder.CreateValidFilePath(small, sizeof small, nullptr));
}

// Folders are counted from the first one after the root and stop before the file name:
// "D:\Game\Groups\Main.grp" holds Game and Groups, so 2 folders, index 1 is Groups and index 2 is
// the file.
TEST_F(FilePathFindTest, FolderHelpers) {
    const char* path = "D:\\Game\\Groups\\Main.grp";
    EXPECT_EQ(finder.GetDirCount(path), 2);
    EXPECT_EQ(finder.GetDirCount("/a/b/c/d.grp"), 3);
    EXPECT_EQ(finder.GetDirCount("D:\\Main.grp"), 0);
    EXPECT_EQ(finder.GetDirCount(nullptr), 0);

    char name[8];
    EXPECT_STREQ(finder.GetDirName(name, sizeof name, path, 1), "Groups");
    EXPECT_EQ(finder.GetDirName(name, sizeof name, path, 2), nullptr);  // the file is no folder
    EXPECT_EQ(finder.GetDirName(name, sizeof name, path, -1), nullptr);
    // "Groups" needs 7 bytes with its terminator, so a 6-byte buffer is refused while the 8-byte
    // one fits.
    EXPECT_EQ(finder.GetDirName(name, 6, path, 1), nullptr);  // does not fit
    EXPECT_STREQ(finder.GetDirName(name, sizeof name, "/srv/game/x.grp", 0), "srv");

    // Drive folders compare without case, so Game and GAME count as shared; under "/" they differ.
    EXPECT_EQ(finder.GetDirShareCount(path, "D:\\GAME\\Levels\\One.grp"), 1);
    EXPECT_EQ(finder.GetDirShareCount("/Game/a.grp", "/game/b.grp"), 0);
    // A negative count climbs from the source, a positive one descends: Levels shares one of the
    // source's two folders, giving -1; Sub lies below both, giving 1.
    EXPECT_EQ(finder.GetRelativeDirCount("D:\\Game\\Levels\\One.grp", path), -1);
    EXPECT_EQ(finder.GetRelativeDirCount("D:\\Game\\Groups\\Sub\\Two.grp", path), 1);

    // True only for the same drive letter, compared with case, or two rooted paths whether "/" or
    // "\"; relative paths and null give false.
    EXPECT_TRUE(finder.CheckValidDrive("D:\\a.grp", path));
    EXPECT_TRUE(finder.CheckValidDrive("/a.grp", "\\b\\c.grp"));
    EXPECT_FALSE(finder.CheckValidDrive("d:\\a.grp", path));
    EXPECT_FALSE(finder.CheckValidDrive(".\\a.grp", path));
    EXPECT_FALSE(finder.CheckValidDrive("a.grp", "b.grp"));
    EXPECT_FALSE(finder.CheckValidDrive(nullptr, path));

    const char* back = "..\\..\\Levels\\Sub\\One.grp";
    // GetBackDirCount gives the leading "..\" steps as a negative number; the other back-dir
    // helpers count only the folders after them, Levels and Sub here, and the file is again no
    // folder.
    EXPECT_EQ(finder.GetBackDirCount(back), -2);
    EXPECT_EQ(finder.GetBackDirCount(".\\x.grp"), 0);
    EXPECT_EQ(finder.GetDirCountFromBackDir(back), 2);
    EXPECT_STREQ(finder.GetDirNameFromBackDir(name, sizeof name, back, 1), "Sub");
    EXPECT_EQ(finder.GetDirNameFromBackDir(name, sizeof name, back, 2), nullptr);

    char cut[32] = "D:\\Game\\Main.grp";
    // GetFilePath cuts the buffer at the last separator; GetFileName leaves only the name in it,
    // so the second call finds no separator.
    EXPECT_STREQ(finder.GetFilePath(cut), "D:\\Game");
    std::strcpy(cut, "/srv/x.grp");
    EXPECT_STREQ(finder.GetFileName(cut), "x.grp");
    EXPECT_STREQ(finder.GetFileName(cut), "x.grp");  // no separator: unchanged
}

// The last character never counts as a folder separator, also when it is one.
TEST_F(FilePathFindTest, TrailingSeparatorIsNoFolder) {
    struct Case {
        const char* path;
        int folders;
    };
    // A trailing separator ends the last name instead of opening a folder: "D:\a\b\" has the
    // single folder a, like "D:\a\b".
    for (const Case& c :
         {Case{"D:\\a\\b\\", 1}, Case{"D:\\a\\", 0}, Case{"D:\\", 0}, Case{"/srv/game/", 1}, Case{"D:\\a\\b", 1}})
        EXPECT_EQ(finder.GetDirCount(c.path), c.folders) << c.path;
    for (const Case& c :
         {Case{"..\\Levels\\", 0}, Case{"..\\..\\Levels\\Sub\\", 1}, Case{"..\\Levels\\One.grp", 1}, Case{"..\\", 0}})
        EXPECT_EQ(finder.GetDirCountFromBackDir(c.path), c.folders) << c.path;
}

// Folder names of 3000 characters and a 2000-character file name check that no step depends on a
// fixed-size buffer: both directions must still give exact results.
TEST_F(FilePathFindTest, LongPathsDoNotOverflow) {
    std::string folder(3000, 'f');
    std::string source = "D:\\" + folder + "\\" + folder + "\\Main.grp";
    std::string target = "D:\\" + folder + "\\Other\\" + std::string(2000, 'n') + ".grp";
    finder.SetSourcePath(source.c_str());
    EXPECT_EQ(finder.GetSourcePath(), source);
    std::string relative = finder.GetValidRelativeDir(target.c_str());
    EXPECT_EQ(relative, "..\\Other\\" + std::string(2000, 'n') + ".grp");
    EXPECT_EQ(finder.GetCompleteFilePath(relative.c_str()), target);

    char name[16] = {};
    // The 3000-character first folder cannot fit in 16 bytes: null comes back and the zeroed
    // buffer stays empty.
    EXPECT_EQ(finder.GetDirName(name, sizeof name, source.c_str(), 0), nullptr);
    EXPECT_STREQ(name, "");
    std::vector<char> buffer(source.begin(), source.end());
    buffer.push_back('\0');
    // The call is told the buffer holds 64 bytes while the path in it is far longer, so it fails
    // and the path is left as it was.
    EXPECT_FALSE(finder.CreateValidFilePath(buffer.data(), 64, "D:\\"));
    EXPECT_EQ(std::string(buffer.data()), source);
}

}  // namespace

// The registry's file: where it is written, what is refused before it reaches the file, and the
// lines it reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../support/writer_checks.h"
#include "win32/registry.h"

namespace {

using writer_checks::ReadText;

// The registry on a file of the test's own, and back on the suite's file afterwards.
class RegistryFileTest : public testing::Test {
protected:
    RegistryFileTest() {
        if (const char* file = std::getenv("MORVANE_REGISTRY_FILE")) previous = file;
        UseFile((folder.Path() / "registry").string());
    }
    ~RegistryFileTest() override {
        if (previous.empty())
            unsetenv("MORVANE_REGISTRY_FILE");
        else
            setenv("MORVANE_REGISTRY_FILE", previous.c_str(), 1);
        win32::UseInMemoryRegistry(false);
    }
    // A fresh start on the file at `path`: nothing read yet.
    static void UseFile(const std::string& path) {
        setenv("MORVANE_REGISTRY_FILE", path.c_str(), 1);
        win32::UseInMemoryRegistry(false);
    }
    static LONG Set(const char* key, const char* name, DWORD type, const std::string& bytes) {
        HKEY handle;
        LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
        if (result != 0) return result;
        result = RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()));
        RegCloseKey(handle);
        return result;
    }
    // The value's bytes, or "(none)".
    static std::string Get(const char* key, const char* name) {
        HKEY handle;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != 0) return "(none)";
        char data[64];
        DWORD size = sizeof data;
        LONG result = RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(handle);
        return result == 0 ? std::string(data, size) : "(none)";
    }

    writer_checks::ScratchFolder folder{"win32-registry"};
    std::string previous;
};

TEST_F(RegistryFileTest, SavesFollowLinksAndRefuseWhatIsNotAFile) {
    writer_checks::Writer writer;
    writer.write = [](const std::string& path, std::string*) {
        UseFile(path);
        return Set("Software\\Morvane\\Test", "Name", REG_SZ, "Yes") == 0;
    };
    // A target that held "old" keeps it, as a line the store cannot read.
    writer.holdsWhatWasWritten = [](const std::string& path) {
        const std::string line = "hkcu\\software\\morvane\\test\tname\t1\t596573\n";
        return ReadText(path) == line || ReadText(path) == "old\n" + line;
    };
    writer.givesReason = false;
    // A file named by MORVANE_REGISTRY_FILE is used where it is named: a missing folder is not made.
    writer.makesMissingFolder = false;
    writer_checks::CheckTargets(folder.Path() / "targets", writer);
}

// The store's own place is made on first use; a place the store cannot use is told once.
TEST_F(RegistryFileTest, TheDefaultPlaceIsMadeAndAPlaceThatCannotBeUsedIsTold) {
    std::string config;
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) config = value;
    unsetenv("MORVANE_REGISTRY_FILE");
    setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
    win32::UseInMemoryRegistry(false);
    EXPECT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, "Yes"), 0);
    EXPECT_EQ(ReadText((folder.Path() / "config/morvane/registry").string()), "hkcu\\software\\morvane\tkept\t1\t596573\n");
    EXPECT_EQ(win32::RegistryProblem(), "");
    if (config.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const std::string named = (folder.Path() / "none/registry").string();
    const struct {
        std::function<void()> make;
        std::string path;
        std::string problem;
    } cases[] = {
        {[] {}, named, "there is no folder " + (folder.Path() / "none").string()},
        {[&] { std::filesystem::create_directory(folder.Path() / "dir"); }, (folder.Path() / "dir").string(),
         "it is a folder"},
    };
    for (const auto& c : cases) {
        c.make();
        UseFile(c.path);
        EXPECT_EQ(Get("Software\\Morvane", "Kept"), "(none)");
        EXPECT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, "Yes"), ERROR_CANTWRITE);
        EXPECT_EQ(win32::RegistryProblem(), c.problem) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none"));
}

TEST_F(RegistryFileTest, ControlCharactersAreRefusedAndNeverWritten) {
    ASSERT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, "Yes"), 0);
    const std::string file = (folder.Path() / "registry").string();
    const std::string before = ReadText(file);

    struct Case {
        const char* name;
        std::string key, value, data;
        DWORD type;
        LONG result;
    };
    const std::vector<Case> cases = {
        {"line break in the key", "Software\\X\nhkcu\\injected", "Name", "Yes", REG_SZ, ERROR_BADKEY},
        {"tab in the key", "Software\\X\tY", "Name", "Yes", REG_SZ, ERROR_BADKEY},
        {"delete character in the key", "Software\\X\x7F", "Name", "Yes", REG_SZ, ERROR_BADKEY},
        {"carriage return in the name", "Software\\X", "Name\r", "Yes", REG_SZ, ERROR_INVALID_PARAMETER},
        {"tab in the name", "Software\\X", "Na\tme", "Yes", REG_SZ, ERROR_INVALID_PARAMETER},
        {"line break in text", "Software\\X", "Name", "Yes\nhkcu\\x\ty\t1\t00", REG_SZ, ERROR_INVALID_PARAMETER},
        {"NUL inside text", "Software\\X", "Name", std::string("Y\0s", 3), REG_SZ, ERROR_INVALID_PARAMETER},
        {"NUL ending text", "Software\\X", "Name", std::string("Yes\0", 4), REG_SZ, 0},
        {"line break in binary data", "Software\\X", "Bytes", "\n\t\x7F", REG_BINARY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Set(c.key.c_str(), c.value.c_str(), c.type, c.data), c.result);
        EXPECT_EQ(Get(c.key.c_str(), c.value.c_str()), c.result == 0 ? c.data : "(none)");
        if (c.result == ERROR_BADKEY) {
            HKEY handle;
            EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.key.c_str(), 0, KEY_READ, &handle), ERROR_BADKEY);
        }
    }
    // What was taken is written hex-encoded, one line a value in the order set; nothing refused
    // reached the file.
    EXPECT_EQ(ReadText(file), before + "hkcu\\software\\x\tname\t1\t59657300\nhkcu\\software\\x\tbytes\t3\t0a097f\n");
    UseFile(file);
    EXPECT_EQ(Get("Software\\Morvane", "Kept"), "Yes");
    EXPECT_EQ(Get("Software\\X", "Bytes"), "\n\t\x7F");
}

TEST_F(RegistryFileTest, LinesReadInAnyLetterCase) {
    const std::string file = (folder.Path() / "registry").string();
    writer_checks::MakeFile(file,
                            "HKCU\\Software\\Morvane\\Player\tWriteErrorLog\t1\t596573\n"
                            "hkcu\\software\\upper\tName\t1\t4E6F\r\n"
                            "hkcu\\software\\mixed\tBytes\t3\t0aFfC0\n"
                            "hkcu\\software\\skipped\todd\t1\t596\n"
                            "hkcu\\software\\skipped\tnot hex\t1\t5z\n"
                            "hkcu\\software\\skipped\ttype\tone\t59\n"
                            "hkcu\\software\\skipped\x01\tcontrol\t1\t59\n"
                            "hkcu\\software\\skipped\ttwo fields\n");
    UseFile(file);
    EXPECT_EQ(Get("Software\\Morvane\\Player", "writeerrorlog"), "Yes");
    EXPECT_EQ(Get("SOFTWARE\\MORVANE\\PLAYER", "WRITEERRORLOG"), "Yes");
    EXPECT_EQ(Get("Software\\Upper", "name"), "No");
    EXPECT_EQ(Get("Software\\Mixed", "bytes"), "\n\xFF\xC0");
    for (const char* name : {"odd", "not hex", "type", "two fields"})
        EXPECT_EQ(Get("Software\\Skipped", name), "(none)") << name;

    // The next save writes the value set in the store's own (lower) case, in the line that held
    // it; every other line stays as it stood.
    ASSERT_EQ(Set("Software\\Morvane\\Player", "WriteErrorLog", REG_SZ, "No"), 0);
    EXPECT_EQ(ReadText(file),
              "hkcu\\software\\morvane\\player\twriteerrorlog\t1\t4e6f\n"
              "hkcu\\software\\upper\tName\t1\t4E6F\r\n"
              "hkcu\\software\\mixed\tBytes\t3\t0aFfC0\n"
              "hkcu\\software\\skipped\todd\t1\t596\n"
              "hkcu\\software\\skipped\tnot hex\t1\t5z\n"
              "hkcu\\software\\skipped\ttype\tone\t59\n"
              "hkcu\\software\\skipped\x01\tcontrol\t1\t59\n"
              "hkcu\\software\\skipped\ttwo fields\n");
}

// A line the store cannot read is the user's all the same: it stays in the file byte for byte
// and in its place at every save, and is told once with its number and what a registry line is.
TEST_F(RegistryFileTest, LinesThatCannotBeReadAreKeptInTheirPlaceAndTold) {
    std::string random(300, '\0');
    unsigned state = 12345;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    const std::string kept = "hkcu\\software\\kept\tname\t1\t4e6f\n";
    const struct {
        const char* name;
        std::string text;
        const char* told;  // the line numbers named
    } cases[] = {
        {"blanks for tabs", kept + "hkcu\\software\\morvane\\player writeerrorlog 1 596573\n", "line 2 is"},
        {"a comment", "# my settings\n" + kept, "line 1 is"},
        {"a wrong type", kept + "hkcu\\software\\x\tname\ttext\t59\n", "line 2 is"},
        {"odd hexadecimal", "hkcu\\software\\x\tname\t1\t596\n" + kept + "\n" + "stray\n", "lines 1 and 4 are"},
        {"a last line without its line break", kept + "hkcu\\software\\x\tname", "line 2 is"},
        {"random bytes", random, "line"},
        {"NUL bytes and no line end", std::string("\0\0\0registry\0", 12), "line 1 is"},
    };
    const std::string file = (folder.Path() / "registry").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        UseFile(file);
        EXPECT_EQ(Get("Software\\Morvane\\Player", "WriteErrorLog"), "(none)");
        const std::string told = win32::RegistryLinesNotRead();
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_NE(told.find("a key, a value name, a type and the text's bytes in hexadecimal, separated by tabs"),
                  std::string::npos);
        // Set twice: the value added after the lines, then its own line replaced in its place.
        ASSERT_EQ(Set("Software\\Morvane\\Player", "WriteErrorLog", REG_SZ, "No"), 0);
        ASSERT_EQ(Set("Software\\Morvane\\Player", "WriteErrorLog", REG_SZ, "Yes"), 0);
        const std::string joined = c.text.empty() || c.text.back() == '\n' ? c.text : c.text + "\n";
        EXPECT_EQ(ReadText(file), joined + "hkcu\\software\\morvane\\player\twriteerrorlog\t1\t596573\n");
        if (c.text.find(kept) != std::string::npos) {
            EXPECT_EQ(Get("Software\\Kept", "name"), "No");
        }
        // Told once: the saves add nothing to tell.
        EXPECT_EQ(win32::RegistryLinesNotRead(), told);
        // Read again, the file tells the same lines and holds the value set.
        UseFile(file);
        EXPECT_EQ(Get("Software\\Morvane\\Player", "WriteErrorLog"), "Yes");
        EXPECT_EQ(win32::RegistryLinesNotRead(), told);
    }
}

TEST_F(RegistryFileTest, AValueThatCouldNotBeSavedIsNotKept) {
    const std::string file = (folder.Path() / "registry").string();
    ASSERT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, "old"), 0);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);  // the store cannot be replaced now
    EXPECT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, "new"), ERROR_CANTWRITE);
    EXPECT_EQ(Set("Software\\Morvane", "Added", REG_SZ, "new"), ERROR_CANTWRITE);
    EXPECT_EQ(Get("Software\\Morvane", "Kept"), "old");
    EXPECT_EQ(Get("Software\\Morvane", "Added"), "(none)");

    // A store its file-size limit cannot hold: refused the same way, the file as it was and no
    // temporary file beside it.
    UseFile((folder.Path() / "limited").string());
    ASSERT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, "old"), 0);
    const auto before = writer_checks::Entries(folder.Path());
    {
        writer_checks::FileSizeLimit limit(48);
        EXPECT_EQ(Set("Software\\Morvane", "Kept", REG_SZ, std::string(64, 'n')), ERROR_CANTWRITE);
    }
    EXPECT_EQ(writer_checks::Entries(folder.Path()), before);
    EXPECT_EQ(Get("Software\\Morvane", "Kept"), "old");
}

}  // namespace

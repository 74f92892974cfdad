#pragma once
// What every writer that replaces a file must make of what it finds at the path it is given: a
// file, a link to one (followed: the link stays a link and its file is written), a dangling link
// (its file is written when its folder exists), and things that are not files (a named pipe, a
// socket, a folder, a link loop, a missing folder), which are refused and left as they were. In
// no case is a temporary file left behind. Header only: suites of every library use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace writer_checks {

namespace fs = std::filesystem;

// A writer under test: writes the file at `path` and says whether it did, with the reason when
// it gives one; `holdsWhatWasWritten` recognises its bytes in the file at a path.
struct Writer {
    std::function<bool(const std::string& path, std::string* reason)> write;
    std::function<bool(const std::string& path)> holdsWhatWasWritten;
    bool givesReason = true;
    bool makesMissingFolder = false;  // the registry makes its configuration folder
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder for the current test, removed with it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& suite) {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        path = fs::path(testing::TempDir()) / suite / (std::string(test->test_suite_name()) + "." + test->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return path; }

private:
    fs::path path;
};

// Sets a file-size limit for this process while it lives, so that writes beyond it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int);
};

// Every entry below a folder: its kind, a link's text, a file's bytes.
inline std::map<std::string, std::string> Entries(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            entries[name] = "file " + ReadText(entry.path().string());
        else if (fs::is_directory(status))
            entries[name] = "folder";
        else if (fs::is_fifo(status))
            entries[name] = "pipe";
        else if (fs::is_socket(status))
            entries[name] = "socket";
        else
            entries[name] = "other";
    }
    return entries;
}

inline void MakeFile(const fs::path& path, const char* text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

inline void MakeSocket(const fs::path& path) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(s);
}

struct Target {
    const char* name;
    std::function<void(const fs::path& folder)> make;  // what stands in the folder beforehand
    const char* path;     // given to the writer, in the folder
    const char* written;  // the file that gets written, or null when the writer must refuse
    const char* reason;   // why it refuses (writers that give a reason)
    mode_t mode = 0;      // the written file's permissions, when they were set beforehand
    bool folderMissing = false;
};

// Runs `writer` against every kind of target, each in a folder of its own below `folder`.
inline void CheckTargets(const fs::path& folder, const Writer& writer) {
    const std::vector<Target> targets = {
        {"new file", [](const fs::path&) {}, "target", "target", ""},
        {"file whose permissions stay", [](const fs::path& f) { MakeFile(f / "target", "old", 0640); }, "target",
         "target", "", 0640},
        {"link to a file",
         [](const fs::path& f) {
             MakeFile(f / "real", "old", 0600);
             fs::create_symlink("real", f / "target");
         },
         "target", "real", "", 0600},
        {"link to a link in another folder",
         [](const fs::path& f) {
             fs::create_directory(f / "sub");
             MakeFile(f / "sub/real", "old");
             fs::create_symlink("real", f / "sub/link");
             fs::create_symlink("sub/link", f / "target");
         },
         "target", "sub/real", ""},
        {"dangling link", [](const fs::path& f) { fs::create_symlink("later", f / "target"); }, "target", "later",
         ""},
        {"dangling link into a missing folder",
         [](const fs::path& f) { fs::create_symlink("gone/later", f / "target"); }, "target", nullptr,
         "no such file or directory"},
        {"link loop", [](const fs::path& f) { fs::create_symlink("target", f / "target"); }, "target", nullptr,
         "too many levels of symbolic links"},
        {"named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "target").c_str(), 0644), 0); }, "target",
         nullptr, "not a regular file"},
        {"socket", [](const fs::path& f) { MakeSocket(f / "target"); }, "target", nullptr, "not a regular file"},
        {"folder", [](const fs::path& f) { fs::create_directory(f / "target"); }, "target", nullptr,
         "is a directory"},
        {"link to a folder",
         [](const fs::path& f) {
             fs::create_directory(f / "dir");
             fs::create_symlink("dir", f / "target");
         },
         "target", nullptr, "is a directory"},
        {"missing folder", [](const fs::path&) {}, "missing/target", nullptr, "no such file or directory", 0, true},
    };
    int number = 0;
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        const fs::path here = folder / std::to_string(number++);
        fs::create_directories(here);
        t.make(here);
        const std::string written = t.written                                   ? t.written
                                    : t.folderMissing && writer.makesMissingFolder ? t.path
                                                                                   : "";
        const bool writes = !written.empty();
        const auto before = Entries(here);
        // A reader on every pipe, so that a writer that opened one would not wait, and what it
        // wrote could be seen.
        std::vector<int> readers;
        for (const auto& [name, kind] : before)
            if (kind == "pipe") readers.push_back(::open((here / name).c_str(), O_RDONLY | O_NONBLOCK));

        std::string reason;
        EXPECT_EQ(writer.write((here / t.path).string(), &reason), writes) << reason;
        if (!writes && writer.givesReason) {
            EXPECT_EQ(reason, t.reason);
        }

        auto after = Entries(here);
        if (writes) {
            ASSERT_TRUE(after.count(written));
            EXPECT_EQ(after[written].rfind("file ", 0), 0u) << after[written];
            EXPECT_TRUE(writer.holdsWhatWasWritten((here / written).string()));
            if (t.mode != 0) {
                struct stat st {};
                ASSERT_EQ(::stat((here / written).c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, t.mode);
            }
            after.erase(written);
            for (fs::path p = fs::path(written).parent_path(); !p.empty(); p = p.parent_path())
                if (!before.count(p.string())) after.erase(p.string());  // a folder the writer made
        }
        auto unchanged = before;
        if (writes) unchanged.erase(written);
        // Links stay links naming what they named, nothing else changed, nothing left behind.
        EXPECT_EQ(after, unchanged);
        for (int reader : readers) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "bytes were written into the pipe";
            ::close(reader);
        }
    }
}

}  // namespace writer_checks

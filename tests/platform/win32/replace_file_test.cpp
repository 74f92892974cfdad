// Replacing a file through a temporary one: what stands at the target, and failures at every step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../../support/writer_checks.h"
#include "win32/replace_file.h"

namespace {

using writer_checks::Entries;
using writer_checks::ReadText;
namespace fs = std::filesystem;

// The && chain stops at the first failing step; Write takes no reason, so only Open or Commit fill
// it.
bool Replace(const std::string& path, const std::string& text, std::string* reason) {
    win32::FileReplacement file;
    return file.Open(path.c_str(), reason) && file.Write(text) && file.Commit(reason);
}

TEST(Win32FileReplacement, FollowsLinksAndRefusesWhatIsNotAFile) {
    writer_checks::ScratchFolder folder("win32-replace");
    // The second function tells CheckTargets whether a target ended up holding exactly "new".
    writer_checks::CheckTargets(
        folder.Path(), {[](const std::string& path, std::string* reason) { return Replace(path, "new", reason); },
                        [](const std::string& path) { return ReadText(path) == "new"; }});
}

TEST(Win32FileReplacement, FailuresLeaveTheTargetAsItWasAndNothingBeside) {
    writer_checks::ScratchFolder folder("win32-replace");
    const fs::path target = folder.Path() / "kept";
    // The name the writers used to take for their temporary file is somebody else's file now.
    writer_checks::MakeFile(folder.Path() / "kept.tmp", "theirs");

    struct Case {
        const char* name;
        std::function<bool(win32::FileReplacement&, std::string*)> run;
        const char* reason;
    };
    const Case cases[] = {
        {"a write beyond the file-size limit",
         [](win32::FileReplacement& f, std::string* reason) {
             // The limit holds only inside this lambda; a 10-byte write over a 4-byte limit fails,
             // and Commit then reports "file too large".
             writer_checks::FileSizeLimit limit(4);
             bool wrote = f.Write("0123456789");
             EXPECT_FALSE(wrote);
             EXPECT_FALSE(f.Write("x"));  // nothing after a failure
             return f.Commit(reason);
         },
         "file too large"},
        {"abandoned",
         [](win32::FileReplacement& f, std::string*) {
             f.Write("new");
             f.Abandon();
             return false;
         },
         ""},
        {"a pipe put in the target's place before the commit",
         [&](win32::FileReplacement& f, std::string* reason) {
             f.Write("new");
             // Between write and commit the target is moved aside and a FIFO takes its name; after
             // the refused commit the original is put back for the next case.
             fs::rename(target, folder.Path() / "moved");
             EXPECT_EQ(::mkfifo(target.c_str(), 0600), 0);
             bool done = f.Commit(reason);
             fs::remove(target);
             fs::rename(folder.Path() / "moved", target);
             return done;
         },
         "not a regular file"},
        {"committed after it was abandoned",
         [](win32::FileReplacement& f, std::string* reason) {
             f.Abandon();
             return f.Commit(reason);
         },
         "no file open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writer_checks::MakeFile(target, "old");
        // Taken before Open, so the comparison after the block proves the temporary file is gone
        // however the case ended.
        const auto before = Entries(folder.Path());
        {
            win32::FileReplacement file;
            ASSERT_TRUE(file.Open(target.c_str()));
            EXPECT_EQ(Entries(folder.Path()).size(), before.size() + 1);  // the temporary file
            std::string reason;
            EXPECT_FALSE(c.run(file, &reason));
            EXPECT_EQ(reason, c.reason);
            // Success, failure and abandonment all leave the replacement closed.
            EXPECT_FALSE(file.IsOpen());
        }
        EXPECT_EQ(Entries(folder.Path()), before);
    }

    // Destroyed while open; no name at all.
    {
        win32::FileReplacement file;
        ASSERT_TRUE(file.Open(target.c_str()));
        file.Write("new");
    }
    // Destruction while open discards the written text and the temporary file.
    EXPECT_EQ(ReadText(target), "old");
    // Only "kept" and "kept.tmp" remain.
    EXPECT_EQ(Entries(folder.Path()).size(), 2u);
    std::string reason;
    win32::FileReplacement file;
    EXPECT_FALSE(file.Open("", &reason));
    EXPECT_EQ(reason, "no file name");
    EXPECT_FALSE(file.Open(nullptr, &reason));
}

TEST(Win32FileReplacement, ReplacementsAtOnceTakeTemporaryFilesOfTheirOwn) {
    writer_checks::ScratchFolder folder("win32-replace");
    std::string path = (folder.Path() / "shared").string();
    // The backslashes are turned back into native separators, as TargetPath shows below.
    for (char& c : path)
        if (c == '/') c = '\\';  // as the system writes paths
    win32::FileReplacement first, second;
    ASSERT_TRUE(first.Open(path.c_str()));
    ASSERT_TRUE(second.Open(path.c_str()));
    // Two replacements of one target at once each get a distinct temporary file.
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    EXPECT_EQ(first.TargetPath(), (folder.Path() / "shared").string());
    ASSERT_TRUE(first.Write("first") && second.Write("second"));
    // Committed in reverse order: the later commit wins, so "first" stands, and no temporary file
    // is left.
    ASSERT_TRUE(second.Commit());
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(ReadText((folder.Path() / "shared").string()), "first");
    EXPECT_EQ(Entries(folder.Path()).size(), 1u);
}

}  // namespace

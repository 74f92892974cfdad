// The file-saver library: exact bytes, temporary file and rename, failures that keep the old
// file, what stands at the target (links, pipes, folders), memory mode, and a file read back
// through the loader library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/byte_builder.h"
#include "../support/writer_checks.h"
#include "fixtures.h"
#include "morvane/outside/file_saver_channel.h"
#include "morvane/outside/intakor_channel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file as raw bytes; a path that cannot be opened yields an empty vector, because
// both stream iterators are then already at the end.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the saver's memory bytes out, turning a null buffer into an empty vector so tests can
// compare it with {} without reading through null.
Bytes BufferOf(FileSaverChannel& saver) {
    const auto* p = reinterpret_cast<const uint8_t*>(saver.GetBuffer());
    return p != nullptr ? Bytes(p, p + saver.GetBufferSize()) : Bytes();
}

// Each test gets a fresh saver made from the library and its own ScratchFolder, named after the
// test and removed with everything in it when the fixture goes.
class FileSaverTest : public ChannelTest<FileSaverChannel> {
protected:
    FileSaverTest() : ChannelTest("23738896-B101-A853-F06A-0FDAA293E189.so") {}
    // Names are sorted so comparisons do not depend on directory order; during a save the
    // temporary file shows up here as an extra entry.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Writes the three bytes OLD; later checks read them back to prove that a failed or unfinished
    // save left the target untouched.
    void WriteOld(const std::string& path) { ASSERT_TRUE(ByteBuilder().Raw("OLD", 3).SaveTo(path)); }

    std::unique_ptr<FileSaverChannel>& saver = channel;
    ScratchFolder folder;
};

// One write sequence, run once against a file and once against memory, with the bytes both results
// must hold.
struct Encoding {
    const char* name;
    std::function<void(FileSaverChannel&)> write;
    Bytes expected;
};

TEST_F(FileSaverTest, WritesExactBytesToFileAndMemory) {
    const uint8_t raw[5] = {0, 1, 2, 0xFE, 0xFF};
    // The cases fix the layout: a tag is its four characters, a block size is four low-first
    // bytes, and data is copied byte for byte. So CHIX, size 4 and value 5 give 43 48 49 58, 04 00
    // 00 00, 05 00 00 00.
    const std::vector<Encoding> cases = {
        {"CHIX 5",
         [](FileSaverChannel& s) {
             int32_t five = 5;
             s.SaveTag("CHIX");
             s.SaveBlockSize(4);
             s.SaveDataToFile(&five, 4);
         },
         {0x43, 0x48, 0x49, 0x58, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"tag alone", [](FileSaverChannel& s) { s.SaveTag("VEKG"); }, {'V', 'E', 'K', 'G'}},
        {"raw only", [&](FileSaverChannel& s) { s.SaveDataToFile(raw, 5); }, Bytes(raw, raw + 5)},
        {"largest size", [](FileSaverChannel& s) { s.SaveBlockSize(0xFFFFFFFFul); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"nothing", [](FileSaverChannel&) {}, {}},
    };
    for (const Encoding& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round reopens the same out.bin, so the later cases, "nothing" above all, also
        // prove that a save replaces the earlier bytes rather than appending to them.
        ASSERT_TRUE(saver->OpenSaveFile((folder / "out.bin").c_str(), false));
        c.write(*saver);
        saver->CloseSaveFile();
        EXPECT_FALSE(saver->GetIfWriteFailed());
        EXPECT_EQ(ReadFile(folder / "out.bin"), c.expected);

        // The same writes in memory mode must give exactly the file's bytes.
        saver->OpenMemory();
        c.write(*saver);
        saver->CloseMemory();
        EXPECT_FALSE(saver->GetIfWriteFailed());
        EXPECT_EQ(BufferOf(*saver), c.expected);
    }
}

TEST_F(FileSaverTest, ReplacesTheTargetOnlyWhenClosed) {
    std::string target = folder / "group.grp";
    WriteOld(target);
    // The target is named with backslashes; GetSaveingFileName gives back that same text, while
    // the file lands at the slash path.
    std::string windowsPath = target;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');

    ASSERT_TRUE(saver->OpenSaveFile(windowsPath.c_str(), false));
    EXPECT_STREQ(saver->GetSaveingFileName(), windowsPath.c_str());
    saver->SaveTag("VEKG");
    // Until the close, the old file stands and the new bytes sit in a second file beside it.
    EXPECT_EQ(ReadFile(target), Bytes({'O', 'L', 'D'}));
    // The old target and the temporary file holding the new bytes.
    EXPECT_EQ(Entries().size(), 2u);
    saver->CloseSaveFile();
    EXPECT_FALSE(saver->GetIfWriteFailed());
    EXPECT_EQ(ReadFile(target), Bytes({'V', 'E', 'K', 'G'}));
    // On close the temporary file has taken the target's name, so only group.grp is left.
    EXPECT_EQ(Entries(), std::vector<std::string>{"group.grp"});
}

using writer_checks::FileSizeLimit;

struct Failure {
    const char* name;
    std::function<void(FileSaverChannel&)> write;
    const char* cause;  // what GetWriteFailure tells
};

// Each case starts from a fresh OLD target and writes VEKG first, so the failure comes in the
// middle of a save, with bytes already written.
TEST_F(FileSaverTest, FailedSaveKeepsTheOldFile) {
    const std::vector<Failure> cases = {
        {"size above 32 bits", [](FileSaverChannel& s) { s.SaveBlockSize(0x100000000ul); },
         "a block size beyond 32 bits"},
        {"tag of 3 characters", [](FileSaverChannel& s) { s.SaveTag("ABC"); }, "a tag that is not 4 characters"},
        {"no data", [](FileSaverChannel& s) { s.SaveDataToFile(nullptr, 3); }, "no data to write"},
        {"disk refuses",
         [](FileSaverChannel& s) {
             // The 64 KiB written is far above the 4096 passed to FileSizeLimit, and the limit
             // stays in force until the lambda ends.
             FileSizeLimit limit(4096);
             std::vector<char> big(64 * 1024, 'x');
             s.SaveDataToFile(big.data(), big.size());
             // Data may still be buffered after SaveDataToFile returns, so the close runs while
             // the limit still stands; the test's own CloseSaveFile afterwards must keep the
             // failure.
             s.CloseSaveFile();  // the buffered rest fails at the latest here
         },
         "file too large"},
    };
    std::string target = folder / "keep.bin";
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOld(target);
        ASSERT_TRUE(saver->OpenSaveFile(target.c_str(), false));
        saver->SaveTag("VEKG");
        c.write(*saver);
        EXPECT_TRUE(saver->GetIfWriteFailed());
        // Once the save has failed, SaveTag returns 0 and adds nothing.
        EXPECT_EQ(saver->SaveTag("CHIX"), 0);  // nothing more is written after a failure
        saver->CloseSaveFile();
        EXPECT_TRUE(saver->GetIfWriteFailed());
        EXPECT_STREQ(saver->GetWriteFailure(), c.cause);  // the first failure's, not the refused tag's
        EXPECT_EQ(ReadFile(target), Bytes({'O', 'L', 'D'}));
        EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
    }
}

TEST_F(FileSaverTest, UnfinishedOrImpossibleSavesLeaveNoTrace) {
    std::string target = folder / "keep.bin";
    WriteOld(target);
    // Destroyed while open: the target stays, the temporary file goes.
    ASSERT_TRUE(saver->OpenSaveFile(target.c_str(), false));
    saver->SaveTag("VEKG");
    // Destroying the saver in the middle of a save drops its temporary file and leaves the target
    // as it was.
    saver.reset();
    EXPECT_EQ(ReadFile(target), Bytes({'O', 'L', 'D'}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});

    // A folder stands at the target: refused at the open, nothing written.
    saver = library.Make<FileSaverChannel>();
    std::filesystem::create_directories(folder / "taken/inside");
    // A folder cannot be replaced by a file, so the open itself fails and sets the failure flag;
    // the later SaveTag returns 0, and the close leaves the folder and its content alone.
    EXPECT_FALSE(saver->OpenSaveFile((folder / "taken").c_str(), false));
    EXPECT_TRUE(saver->GetIfWriteFailed());
    EXPECT_EQ(saver->SaveTag("VEKG"), 0);
    saver->CloseSaveFile();
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken/inside"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"keep.bin", "taken"}));

    // No folder to put it in, or no name.
    EXPECT_FALSE(saver->OpenSaveFile((folder / "missing/x.bin").c_str(), false));
    EXPECT_TRUE(saver->GetIfWriteFailed());
    EXPECT_FALSE(saver->OpenSaveFile("", false));
    EXPECT_FALSE(saver->OpenSaveFile(nullptr, false));
    // After the open with a null name, no saving file name is kept.
    EXPECT_EQ(saver->GetSaveingFileName(), nullptr);
    EXPECT_EQ(saver->SaveTag("VEKG"), 0);
}

TEST_F(FileSaverTest, SavesFollowLinksAndRefuseWhatIsNotAFile) {
    writer_checks::Writer writer;
    // Reports success only when the failure flag stays clear and fills reason from
    // GetWriteFailure, which CheckTargets reads because givesReason is set.
    writer.write = [&](const std::string& path, std::string* reason) {
        if (saver->OpenSaveFile(path.c_str(), false)) {
            saver->SaveTag("VEKG");
            saver->CloseSaveFile();
        }
        *reason = saver->GetWriteFailure();
        return !saver->GetIfWriteFailed();
    };
    writer.holdsWhatWasWritten = [](const std::string& path) { return ReadFile(path) == Bytes({'V', 'E', 'K', 'G'}); };
    writer.givesReason = true;  // the channel tells why it failed
    writer_checks::CheckTargets(folder.Native(), writer);
}

TEST_F(FileSaverTest, MemoryKeepsItsBytesUntilReopened) {
    // After CloseMemory the bytes stay readable, but any further write is refused and sets the
    // failure flag.
    saver->OpenMemory();
    saver->SaveTag("VEKG");
    saver->CloseMemory();
    EXPECT_EQ(saver->SaveTag("CHIX"), 0);  // closed: not added
    EXPECT_TRUE(saver->GetIfWriteFailed());
    EXPECT_EQ(BufferOf(*saver), Bytes({'V', 'E', 'K', 'G'}));

    // A file save leaves the memory bytes alone; the next OpenMemory starts empty.
    ASSERT_TRUE(saver->OpenSaveFile((folder / "f.bin").c_str(), false));
    saver->SaveTag("FILE");
    saver->CloseSaveFile();
    EXPECT_EQ(BufferOf(*saver), Bytes({'V', 'E', 'K', 'G'}));
    saver->OpenMemory();
    // OpenMemory clears the flag left by the refused SaveTag and drops the old bytes, leaving size
    // 0 and a null buffer.
    EXPECT_FALSE(saver->GetIfWriteFailed());
    EXPECT_EQ(saver->GetBufferSize(), 0u);
    EXPECT_EQ(saver->GetBuffer(), nullptr);
}

TEST_F(FileSaverTest, SavedFileReadsBackThroughTheLoader) {
    // The loader is declared after its library, so it is destroyed first, while the library
    // holding its code is still open.
    ChannelLibrary loaderLibrary("Intakor.so");
    auto loader = loaderLibrary.Make<Kro_IntakorChannel>();
    ASSERT_NE(loader, nullptr);
    const GUID guid = win32::MakeGuid("7DFC6449-D828-6EAE-265D-6F5710A8BE8C");
    const char name[] = "Main Group";
    const int32_t index = -7;
    const float value = 2.5f;
    ASSERT_TRUE(saver->OpenSaveFile((folder / "g.grp").c_str(), false));
    saver->SaveTag("VEKG");
    saver->SaveTag("CHNA");
    saver->SaveBlockSize(sizeof name);
    saver->SaveDataToFile(name, sizeof name);
    saver->SaveTag("CHIX");
    saver->SaveBlockSize(4);
    saver->SaveDataToFile(&index, 4);
    // This record holds two blocks in a row, 16 bytes and then 4, each written as its own size
    // followed by its data.
    saver->SaveTag("ONDB");
    saver->SaveBlockSize(16);
    saver->SaveDataToFile(&guid, 16);
    saver->SaveBlockSize(4);
    saver->SaveDataToFile(&value, 4);
    saver->CloseSaveFile();
    ASSERT_FALSE(saver->GetIfWriteFailed());

    // Built independently of the saver; String writes the size and then the text with its
    // terminating zero, matching sizeof name.
    const Bytes expected = ByteBuilder().Tag("VEKG").Tag("CHNA").String(name).Tag("CHIX").Int32(index)
                               .Tag("ONDB").Guid(guid).Float(value).Bytes();
    EXPECT_EQ(ReadFile(folder / "g.grp"), expected);

    char vekg[] = "VEKG", chna[] = "CHNA", chix[] = "CHIX", ondb[] = "ONDB";
    ASSERT_TRUE(loader->LoadFile((folder / "g.grp").c_str()));
    // VEKG has no block, so consuming it as a header leaves CHNA as the next tag.
    EXPECT_TRUE(loader->CheckHeader(vekg, true));
    ASSERT_TRUE(loader->GetInfoIfTag(chna));
    char readName[sizeof name];
    loader->CopyTagDataToPointer(readName);
    EXPECT_STREQ(readName, name);
    ASSERT_TRUE(loader->GetInfoIfTag(chix));
    int32_t readIndex = 0;
    loader->CopyTagDataToPointer(&readIndex);
    EXPECT_EQ(readIndex, index);
    ASSERT_TRUE(loader->GetInfoIfTag(ondb));
    GUID readGuid{};
    float readValue = 0;
    loader->CopyTagDataToPointer(&readGuid);
    // Each call takes the next block of the ONDB record, so the order matches the order of
    // writing.
    loader->CopyTagDataToPointer(&readValue);
    EXPECT_EQ(readGuid, guid);
    EXPECT_EQ(readValue, value);
    // End of file with no read error: every written byte was read back, and none were missing.
    EXPECT_TRUE(loader->GetIfEndOfFile());
    EXPECT_FALSE(loader->GetIfReadError());
}

}  // namespace

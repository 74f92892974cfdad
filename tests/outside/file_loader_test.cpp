// The file-loader library: reading rules, hostile input (run under the sanitizers), checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../support/byte_builder.h"
#include "fixtures.h"
#include "morvane/outside/intakor_channel.h"
#include "win32/guid.h"

namespace {

class FileLoaderTest : public ChannelTest<Kro_IntakorChannel> {
protected:
    FileLoaderTest() : ChannelTest("Intakor.so") {}
    // Reads from an exact-size copy owned by the test, so a read past its end is caught.
    void Use(const ByteBuilder& builder) {
        bytes = builder.Chars();
        loader->SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
    }
    size_t Position() const { return bytes.size() - loader->GetRemainingSize(); }

    std::unique_ptr<Kro_IntakorChannel>& loader = channel;
    std::vector<char> bytes;
};

char kOSPT[] = "OSPT", kOFKR[] = "OFKR", kONDB[] = "ONDB", kOSGR[] = "OSGR", kCHIX[] = "CHIX", kTAGX[] = "TAGX";

TEST_F(FileLoaderTest, ReadsRecordsInOrderAndProbesWithoutConsuming) {
    const GUID guid = win32::MakeGuid("0CC2F2C6-DEE0-3ECD-20EB-DB8BA16AE7A7");
    const int32_t versions[3] = {1, 32, 7};
    Use(ByteBuilder()
            .Tag("OSPT").Int32(1)
            .Tag("OFKR")
            .Tag("ONDB").Guid(guid).Block(versions, 12).Int32(-5)
            .Tag("OSGR").String("start.grp"));

    // A header test at the start, without and with consuming.
    EXPECT_TRUE(loader->CheckHeader(kOSPT, false));
    EXPECT_EQ(Position(), 0u);
    EXPECT_FALSE(loader->CheckHeader(kOFKR, true));
    EXPECT_TRUE(loader->CheckHeader(kOSPT, true));
    EXPECT_EQ(Position(), 4u);
    // The size is read without moving, twice alike; stepping leaves GetBuffer at the data.
    EXPECT_EQ(loader->GetSizeDataBlock(false), 4u);
    EXPECT_EQ(loader->GetSizeDataBlock(false), 4u);
    EXPECT_EQ(Position(), 4u);
    EXPECT_EQ(loader->GetSizeDataBlock(true), 4u);
    int32_t value = 0;
    std::memcpy(&value, loader->GetBuffer(), 4);
    EXPECT_EQ(value, 1);
    loader->AddBufferPos(4);

    // Probing a tag that is not next consumes nothing; a record without blocks is its tag alone.
    EXPECT_FALSE(loader->GetInfoIfTag(kONDB));
    EXPECT_TRUE(loader->GetInfoIfTag(kOFKR));
    EXPECT_TRUE(loader->GetInfoIfTag(kONDB));

    // Three blocks into 16, 12 and 4 bytes.
    GUID readGuid{};
    int32_t readVersions[3] = {};
    int32_t crc = 0;
    loader->CopyTagDataToPointer(&readGuid);
    loader->CopyTagDataToPointer(readVersions);
    loader->CopyTagDataToPointer(&crc);
    EXPECT_EQ(readGuid, guid);
    EXPECT_EQ(std::memcmp(readVersions, versions, 12), 0);
    EXPECT_EQ(crc, -5);

    ASSERT_TRUE(loader->GetInfoIfTag(kOSGR));
    char name[10];
    ASSERT_EQ(loader->GetSizeDataBlock(false), 10u);
    loader->CopyTagDataToPointer(name);
    EXPECT_STREQ(name, "start.grp");

    // At the end: no tag and size 0; probing there is no error, stepping over a size that is not
    // there is.
    EXPECT_TRUE(loader->GetIfEndOfFile());
    EXPECT_FALSE(loader->GetInfoIfTag(kOSGR));
    EXPECT_EQ(loader->GetSizeDataBlock(false), 0u);
    EXPECT_FALSE(loader->GetIfReadError());
    EXPECT_EQ(loader->GetSizeDataBlock(true), 0u);
    EXPECT_TRUE(loader->GetIfReadError());
    EXPECT_EQ(loader->GetBufferSize(), static_cast<int>(bytes.size()));
}

TEST_F(FileLoaderTest, ShortTextsAreNeverTags) {
    Use(ByteBuilder().Raw("AB\0\0", 4));
    char shortTag[] = "AB";
    EXPECT_FALSE(loader->GetInfoIfTag(shortTag));
    EXPECT_FALSE(loader->GetInfoIfTag(nullptr));
    EXPECT_EQ(Position(), 0u);
}

struct HostileCase {
    const char* name;
    ByteBuilder bytes;  // all begin with the tag "TAGX"
};

class FileLoaderHostileTest : public FileLoaderTest, public testing::WithParamInterface<HostileCase> {};

// A block that is missing, truncated or longer than the buffer copies nothing, sets the error flag
// and ends reading; the destination is never written.
TEST_P(FileLoaderHostileTest, BlockRunningPastTheEndCopiesNothing) {
    Use(GetParam().bytes);
    ASSERT_TRUE(loader->GetInfoIfTag(kTAGX));
    char destination[8];
    std::memset(destination, 0x5A, sizeof destination);
    loader->CopyTagDataToPointer(destination);
    EXPECT_EQ(std::string(destination, 8), std::string(8, 0x5A));
    EXPECT_TRUE(loader->GetIfReadError());
    EXPECT_TRUE(loader->GetIfEndOfFile());
    EXPECT_EQ(loader->GetRemainingSize(), 0u);
    EXPECT_EQ(loader->GetSizeDataBlock(true), 0u);
    EXPECT_FALSE(loader->SkipCurrentTag());
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, FileLoaderHostileTest,
    testing::Values(HostileCase{"SizePastTheEnd", ByteBuilder().Tag("TAGX").Size(100).Raw("abc", 3)},
                    HostileCase{"SizeOneTooLarge", ByteBuilder().Tag("TAGX").Size(4).Raw("abc", 3)},
                    HostileCase{"HugeSize", ByteBuilder().Tag("TAGX").Size(0xFFFFFFFFu).Raw("abcdefgh", 8)},
                    HostileCase{"TruncatedSize", ByteBuilder().Tag("TAGX").Raw("\x02\x00", 2)},
                    HostileCase{"NoBlock", ByteBuilder().Tag("TAGX")}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST_F(FileLoaderTest, PositionStaysInsideTheBuffer) {
    Use(ByteBuilder().Tag("CHIX").Int32(5));
    loader->AddBufferPos(-3);
    EXPECT_EQ(Position(), 0u);
    loader->AddBufferPos(6);
    EXPECT_EQ(Position(), 6u);
    loader->AddBufferPos(1000);
    EXPECT_EQ(Position(), 12u);
    EXPECT_EQ(loader->GetBuffer(), bytes.data() + 12);
    loader->ResetPosition();
    EXPECT_TRUE(loader->GetInfoIfTag(kCHIX));
}

TEST_F(FileLoaderTest, NoBytesMeansNothingToRead) {
    EXPECT_EQ(loader->GetBuffer(), nullptr);
    EXPECT_EQ(loader->GetBufferSize(), 0);
    EXPECT_TRUE(loader->GetIfEndOfFile());
    EXPECT_FALSE(loader->CheckHeader(kCHIX, false));
    EXPECT_EQ(loader->GetSizeDataBlock(false), 0u);
    loader->SetBuffer(nullptr, 10, true);
    EXPECT_EQ(loader->GetBuffer(), nullptr);
    std::vector<char> some = ByteBuilder().Tag("CHIX").Chars();
    loader->SetBuffer(some.data(), -1, false);
    EXPECT_EQ(loader->GetBufferSize(), 0);
}

TEST_F(FileLoaderTest, CopiedBytesAreIndependentBorrowedOnesAreNot) {
    std::vector<char> source = ByteBuilder().Tag("CHIX").Chars();
    loader->SetBuffer(source.data(), 4, true);
    source[0] = 'X';
    EXPECT_TRUE(loader->CheckHeader(kCHIX, false));
    loader->SetBufferChar(1, 'Q');
    loader->SetBufferChar(4, 'Q');  // outside: ignored
    EXPECT_EQ(loader->GetBuffer()[1], 'Q');

    loader->SetBuffer(source.data(), 4, false);
    EXPECT_EQ(loader->GetBuffer(), source.data());
    loader->SetBufferChar(1, 'Q');  // never writes into borrowed bytes
    EXPECT_EQ(source[1], 'H');
}

// A translator hands back part of the loader's own buffer: it stays readable after the old
// buffer is freed, copied or not.
TEST_F(FileLoaderTest, OwnBytesHandedBackAreKept) {
    std::vector<char> source = ByteBuilder().Tag("XLTF").Tag("CHIX").Int32(5).Chars();
    for (bool copy : {false, true}) {
        loader->SetBuffer(source.data(), static_cast<int>(source.size()), true);
        char* inside = const_cast<char*>(loader->GetBuffer()) + 4;
        loader->SetBuffer(inside, 1000, copy);  // the size is bounded by the old buffer
        EXPECT_EQ(loader->GetBufferSize(), 12);
        EXPECT_TRUE(loader->GetInfoIfTag(kCHIX));
        int32_t value = 0;
        loader->CopyTagDataToPointer(&value);
        EXPECT_EQ(value, 5);
    }
}

TEST_F(FileLoaderTest, HeuristicTagSearchAndSkip) {
    Use(ByteBuilder().Tag("CHIX").Int32(1).Tag("CHIX").Int32(2).Tag("TAGX"));
    int32_t value = 0;
    EXPECT_FALSE(loader->GotoTag(kONDB, 1));
    EXPECT_TRUE(loader->GotoTag(kCHIX, 2));
    EXPECT_EQ(Position(), 12u);
    ASSERT_TRUE(loader->GetInfoIfTag(kCHIX));
    loader->CopyTagDataToPointer(&value);
    EXPECT_EQ(value, 2);

    loader->ResetPosition();
    EXPECT_TRUE(loader->SkipCurrentTag());
    EXPECT_EQ(Position(), 12u);
    EXPECT_TRUE(loader->SkipCurrentTag());
    EXPECT_FALSE(loader->SkipCurrentTag());  // a tag without a block: nothing moves
    EXPECT_EQ(Position(), 24u);
}

TEST_F(FileLoaderTest, LoadsWholeFileAndKeepsItsChecksum) {
    ScratchFolder folder;
    ASSERT_TRUE(ByteBuilder().Raw("123456789", 9).SaveTo(folder / "check.bin"));
    // The system writes paths with "\".
    std::string windowsPath = folder / "check.bin";
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    ASSERT_TRUE(loader->LoadFile(windowsPath.c_str()));
    EXPECT_EQ(static_cast<uint32_t>(loader->GetCRC()), 0xCBF43926u);
    EXPECT_EQ(loader->GetBufferSize(), 9);
    EXPECT_EQ(std::string(loader->GetBuffer(), 9), "123456789");
    EXPECT_FALSE(loader->GetIfEndOfFile());

    // Setting bytes keeps the checksum of the file; a failed load clears it and the bytes.
    std::vector<char> other = ByteBuilder().Tag("CHIX").Chars();
    loader->SetBuffer(other.data(), 4, true);
    EXPECT_EQ(static_cast<uint32_t>(loader->GetCRC()), 0xCBF43926u);
    for (const std::string& bad : {folder / "missing.bin", folder.Native(), std::string()}) {
        ASSERT_TRUE(loader->LoadFile((folder / "check.bin").c_str()));
        EXPECT_FALSE(loader->LoadFile(bad.c_str())) << bad;
        EXPECT_EQ(loader->GetCRC(), 0);
        EXPECT_EQ(loader->GetBufferSize(), 0);
        EXPECT_EQ(loader->GetBuffer(), nullptr);
    }
    EXPECT_FALSE(loader->LoadFile(nullptr));
}

}  // namespace

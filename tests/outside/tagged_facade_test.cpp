// The outside libraries as the engine uses them: found by the registry's scan of the install
// folder (through the directory reader) and driven through the tagged-file facades.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/byte_builder.h"
#include "fixtures.h"
#include "morvane/channel_list.h"
#include "morvane/outside/file_saver_channel.h"
#include "morvane/outside/intakor_channel.h"
#include "morvane/outside/types.h"
#include "morvane/tagged_file.h"
#include "test_engine.h"
#include "win32/guid.h"

namespace {

class TaggedFacadeTest : public testing::Test {
protected:
    TestEngine engine{MORVANE_TEST_INSTALL_DIR};
    ScratchFolder folder;
};

// A fresh install folder without channel.lst: every library is found by the scan, which lists
// the folder through the directory reader.
TEST(OutsideScan, RegistersEveryOutsideLibrary) {
    std::string install = TestEngine::FreshFolder();
    std::filesystem::copy(MORVANE_TEST_INSTALL_DIR "/channels", install + "/channels",
                          std::filesystem::copy_options::recursive);
    TestEngine engine(install);
    ChannelList* registry = engine.ext->GetChannelList();
    for (const GUID& type : {KRO_FILELOADER_GUID, KRO_FILESAVER_GUID, KRO_FILEDIALOG_GUID, KRO_GROUPLOADER_GUID,
                             win32::MakeGuid("480D8399-EECA-49BE-99C3-A108868E5319")}) {
        SCOPED_TRACE(win32::GuidToText(type));
        EXPECT_TRUE(registry->GetOnDisk(type));
    }
}

TEST_F(TaggedFacadeTest, FacadesWriteAndReadBackThroughTheLibraries) {
    const GUID guid = win32::MakeGuid("7DFC6449-D828-6EAE-265D-6F5710A8BE8C");
    const std::string path = folder / "facade.grp";
    {
        VekFileSaver saver(engine.engine);
        ASSERT_NE(saver.GetSaverChannel(), nullptr);
        ASSERT_TRUE(saver.OpenSaveFile(path.c_str(), false));
        saver.SaveTag("VEKG");
        saver.SaveTagInt("CHIX", 5);
        saver.SaveTagString("CHNA", "Main");
        saver.SaveTagGuid("CHTY", guid);
        saver.CloseSaveFile();
        EXPECT_FALSE(saver.GetIfWriteFailed());
    }
    VekIntakor loader(engine.engine);
    ASSERT_NE(loader.GetLoaderChannel(), nullptr);
    ASSERT_TRUE(loader.LoadFile(path.c_str()));
    const auto expected = ByteBuilder().Tag("VEKG").Tag("CHIX").Int32(5).Tag("CHNA").String("Main")
                              .Tag("CHTY").Guid(guid).Bytes();
    ASSERT_EQ(loader.GetBufferSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(std::memcmp(loader.GetBuffer(), expected.data(), expected.size()), 0);
    EXPECT_EQ(static_cast<uint32_t>(loader.GetCRC()), tagged::Crc32(expected.data(), expected.size()));

    char vekg[] = "VEKG";
    int32_t index = 0;
    GUID readGuid{};
    EXPECT_TRUE(loader.CheckHeader(vekg, true));
    EXPECT_TRUE(loader.ReadTagInt("CHIX", &index));
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(loader.NextTag("CHNA"));
    EXPECT_EQ(loader.ReadString(80), "Main");
    EXPECT_TRUE(loader.ReadTagGuid("CHTY", &readGuid));
    EXPECT_EQ(readGuid, guid);
    EXPECT_TRUE(loader.GetIfEndOfFile());
    EXPECT_FALSE(loader.GetIfReadError());
}

// The saver facade collects records and hands them to the saver channel in large blocks: the
// bytes keep their order across a block too large to collect, a look at the buffer midway, and
// writes made straight to the channel.
TEST_F(TaggedFacadeTest, CollectedRecordsReachTheSaverInOrder) {
    const std::vector<char> big(VekFileSaver::kCollectSize + 10, 'b');
    VekFileSaver saver(engine.engine);
    saver.OpenMemory();
    saver.SaveTagInt("CHIX", 5);
    saver.SaveTagBlock("BIGB", big.data(), static_cast<unsigned long>(big.size()));
    saver.SaveTagString("CHNA", "Main");
    ByteBuilder expected;
    expected.Tag("CHIX").Int32(5).Tag("BIGB").Block(big.data(), big.size()).Tag("CHNA").String("Main");
    ASSERT_EQ(saver.GetBufferSize(), expected.Bytes().size());
    EXPECT_EQ(std::memcmp(saver.GetBuffer(), expected.Bytes().data(), expected.Bytes().size()), 0);

    saver.SaveTag("VEKG");
    saver.SaveBlockSize(3);
    saver.SaveDataToFile("abc", 3);
    saver.GetSaverChannel()->SaveTag("DIRC");
    saver.SaveTagInt("CHIT", 2);
    saver.CloseMemory();
    expected.Tag("VEKG").Block("abc", 3).Tag("DIRC").Tag("CHIT").Int32(2);
    ASSERT_EQ(saver.GetBufferSize(), expected.Bytes().size());
    EXPECT_EQ(std::memcmp(saver.GetBuffer(), expected.Bytes().data(), expected.Bytes().size()), 0);
    EXPECT_FALSE(saver.GetIfWriteFailed());
}

// A write the saver refuses, among collected records, fails the whole file: the old file stays.
TEST_F(TaggedFacadeTest, ARefusedWriteAmongCollectedRecordsKeepsTheOldFile) {
    const std::vector<std::pair<const char*, std::function<void(VekFileSaver&)>>> refusals = {
        {"tag of 3 characters", [](VekFileSaver& s) { s.SaveTagInt("ABC", 1); }},
        {"size above 32 bits", [](VekFileSaver& s) { s.SaveBlockSize(0x100000000ul); }},
        {"no data", [](VekFileSaver& s) { s.SaveDataToFile(nullptr, 3); }},
    };
    const std::string path = folder / "keep.grp";
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ByteBuilder().Raw("OLD", 3).SaveTo(path));
        VekFileSaver saver(engine.engine);
        ASSERT_TRUE(saver.OpenSaveFile(path.c_str(), false));
        saver.SaveTagInt("CHIX", 1);
        refuse(saver);
        saver.SaveTagInt("CHIT", 2);
        saver.CloseSaveFile();
        EXPECT_TRUE(saver.GetIfWriteFailed());
        VekIntakor loader(engine.engine);
        ASSERT_TRUE(loader.LoadFile(path.c_str()));
        EXPECT_EQ(std::string(loader.GetBuffer(), loader.GetBufferSize()), "OLD");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Native()), {}), 1);
    }
}

// A block larger than its destination: the cap is copied, the rest skipped, and the next record
// is read correctly; a block running past the end copies what is there and ends reading.
TEST_F(TaggedFacadeTest, BoundedReadsOfHostileBlocks) {
    std::vector<char> bytes = ByteBuilder().Tag("CHDI").String(std::string(300, 'd')).Tag("CHIX").Int32(7)
                                  .Tag("OCAF").Size(1000).Raw("abc", 3).Chars();
    VekIntakor loader(engine.engine);
    loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
    char folderName[260];
    ASSERT_TRUE(loader.NextTag("CHDI"));
    EXPECT_EQ(loader.ReadBlock(folderName, sizeof folderName), 301u);
    EXPECT_EQ(std::string(folderName, 260), std::string(260, 'd'));
    int32_t value = 0;
    EXPECT_TRUE(loader.ReadTagInt("CHIX", &value));
    EXPECT_EQ(value, 7);
    char copy[8] = {};
    ASSERT_TRUE(loader.NextTag("OCAF"));
    loader.ReadBlock(copy, sizeof copy);
    EXPECT_STREQ(copy, "abc");
    EXPECT_TRUE(loader.GetIfEndOfFile());
}

// The reading facade keeps how far it read; the loader channel is there whenever anything else
// reaches it: the facade's own forwarders, and the channel handed out, moved directly and read
// through the facade again.
TEST_F(TaggedFacadeTest, FacadeReadsAndTheLoaderChannelShareOnePosition) {
    std::vector<char> bytes = ByteBuilder().Tag("CHIX").Int32(1).Tag("CHIT").Int32(2).Tag("CHNA").String("abc")
                                  .Tag("CHLC").Int32(3).Tag("VALU").Int32(4).Chars();
    VekIntakor loader(engine.engine);
    loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
    int32_t value = 0;
    ASSERT_TRUE(loader.ReadTagInt("CHIX", &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(loader.GetRemainingSize(), bytes.size() - 12);
    ASSERT_NE(loader.GetBuffer(), nullptr);
    EXPECT_EQ(std::memcmp(loader.GetBuffer(), "CHIT", 4), 0);
    ASSERT_TRUE(loader.ReadTagInt("CHIT", &value));
    EXPECT_EQ(value, 2);
    ASSERT_TRUE(loader.NextTag("CHNA"));
    EXPECT_EQ(loader.GetSizeDataBlock(true), 4u);
    loader.AddBufferPos(4);  // past "abc" and its NUL, by the loader channel
    Kro_IntakorChannel* channel = loader.GetLoaderChannel();
    ASSERT_NE(channel, nullptr);
    char chlc[] = "CHLC";
    EXPECT_TRUE(channel->GetInfoIfTag(chlc));
    EXPECT_EQ(loader.ReadBlock(&value, sizeof value), 4u);
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(loader.ReadTagInt("VALU", &value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(channel->GetIfEndOfFile());
    EXPECT_FALSE(loader.ReadTagInt("VALU", &value));
}

// A record cut off by the end of the buffer marks the read as damaged, whether the facade reads it
// from its window or the loader channel reads it itself; a stream that ends between records does
// not, however often the reader probes there.
TEST_F(TaggedFacadeTest, RecordsCutOffByTheEndAreDamage) {
    enum Step { Probe, Block, StepSize, Skip8, Skip4 };
    struct Case {
        const char* name;
        ByteBuilder bytes;
        std::vector<Step> steps;
        bool damaged;
    } cases[] = {
        {"ends between records", ByteBuilder().Tag("CHIX").Int32(1), {Probe, Block, Probe, Probe}, false},
        {"a whole block stepped over", ByteBuilder().Tag("CHIX").Int32(1), {Probe, StepSize, Skip4, Probe}, false},
        {"tag cut", ByteBuilder().Tag("CHIX").Int32(1).Raw("CH", 2), {Probe, Block, Probe}, true},
        {"tag without its size", ByteBuilder().Tag("CHIX"), {Probe, Block}, true},
        {"size cut", ByteBuilder().Tag("CHIX").Raw("\4\0", 2), {Probe, Block}, true},
        {"block cut", ByteBuilder().Tag("CHIX").Size(4).Raw("\1\0", 2), {Probe, Block}, true},
        {"size stepped over, its block cut", ByteBuilder().Tag("CHIX").Size(100).Raw("abc", 3), {Probe, StepSize}, true},
        {"stepped past the end", ByteBuilder().Tag("CHIX").Int32(1), {Probe, StepSize, Skip8}, true},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes = c.bytes.Chars();
        for (const bool throughChannel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughChannel ? ", read by the loader channel" : ", read by the facade"));
            VekIntakor loader(engine.engine);
            loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
            Kro_IntakorChannel* channel = throughChannel ? loader.GetLoaderChannel() : nullptr;
            char block[128];
            char chix[] = "CHIX";
            bool first = true;
            for (Step step : c.steps) {
                switch (step) {
                    case Probe: {
                        char* tag = first ? chix : const_cast<char*>("CHIT");
                        first = false;
                        if (channel) channel->GetInfoIfTag(tag);
                        else loader.NextTag(tag);
                        break;
                    }
                    case Block:
                        if (channel) channel->CopyTagDataToPointer(block);
                        else loader.ReadBlock(block, sizeof block);
                        break;
                    case StepSize: channel ? channel->GetSizeDataBlock(true) : loader.GetSizeDataBlock(true); break;
                    case Skip8: channel ? channel->AddBufferPos(8) : loader.AddBufferPos(8); break;
                    case Skip4: channel ? channel->AddBufferPos(4) : loader.AddBufferPos(4); break;
                }
            }
            EXPECT_EQ(loader.GetIfReadError(), c.damaged);
            loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), false);
            EXPECT_FALSE(loader.GetIfReadError()) << "a new buffer starts undamaged";
        }
    }
}

}  // namespace

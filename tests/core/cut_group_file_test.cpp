// The sample's start group cut short at every kind of place, loaded through an engine on the
// build's install folder: a cut file loads the same channels as the whole one (it ended between
// records, where only optional records can be missing) or is refused with a report that names
// the file; it never loads as an empty or silently changed group.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_engine.h"

namespace {

std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const char* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
}

// One record of the stream: where it starts, its tag, and its blocks' offsets and sizes.
struct Record {
    size_t at;
    std::string tag;
    std::vector<std::pair<size_t, uint32_t>> blocks;
};

bool LooksLikeTag(const char* p) {
    for (int i = 0; i < 4; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

// Splits a whole stream into records. Block sizes here are small, so their 4 bytes never read
// as tag characters; what stands where a tag could start is a tag, anything else a block size.
std::vector<Record> Records(const std::vector<char>& bytes) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        EXPECT_TRUE(LooksLikeTag(&bytes[at])) << "no tag at " << at;
        Record record{at, std::string(&bytes[at], 4), {}};
        at += 4;
        while (at + 4 <= bytes.size() && !LooksLikeTag(&bytes[at])) {
            const auto* p = reinterpret_cast<const unsigned char*>(&bytes[at]);
            const uint32_t size = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
            record.blocks.push_back({at + 4, size});
            at += 4 + size;
        }
        records.push_back(record);
    }
    EXPECT_EQ(at, bytes.size());
    return records;
}

std::vector<GUID> TypesOf(Vek_ChannelGroup* group) {
    std::vector<GUID> types;
    for (int i = 0; i < group->GetChannelCount(); ++i) {
        Vek_Channel* channel = group->GetChannel(i);
        types.push_back(channel ? channel->GetChannelType().type : GUID_NULL);
    }
    return types;
}

enum class Outcome { Loads, Fails, Either };

struct Cut {
    std::string where;
    size_t length;
    Outcome outcome;
    const char* report;  // a report a refusal must carry
};

}  // namespace

TEST(CutGroupFile, EveryCutOfTheSampleLoadsWholeOrIsRefused) {
    const std::string sample = std::string(MORVANE_SAMPLE_DIR) + "/start.grp";
    const std::vector<char> whole = ReadFile(sample);
    ASSERT_GT(whole.size(), 1000u) << sample;
    const std::vector<Record> records = Records(whole);
    size_t lastChannel = 0, closing = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].tag == "CHIX") lastChannel = i;
        if (records[i].tag == "CHSC") closing = i;
    }
    ASSERT_GT(closing, lastChannel);

    const char* kCount = "Vek_ChannelGroup::LoadChannelGroup: No itemcount";
    const char* kChannel = "Vek_ChannelGroup::LoadChannelGroup: Couldn't load channel";
    const char* kIndex = "Vek_ChannelGroup::LoadChannelGroup: Couldn't find channel index header";
    const char* kClosing = "Vek_ChannelGroup::LoadChannelGroup: The file ends inside the group's closing records";
    std::vector<Cut> cuts = {{"the count's tag without its size", 8, Outcome::Fails, kCount},
                             {"the count's size without its value", 12, Outcome::Fails, kCount},
                             {"the whole file", whole.size(), Outcome::Loads, nullptr}};
    // Every record of the last channel and of the group's closing records: cut where it starts
    // (the file ends between records), inside its tag, right after its tag, inside its size and
    // inside its block.
    for (size_t i = lastChannel; i < records.size(); ++i) {
        const Record& r = records[i];
        const bool inClosing = i >= closing;
        const bool slotStart = r.tag == "CHIX";
        const char* inside = inClosing ? kClosing : slotStart ? kIndex : kChannel;
        Outcome atStart = inClosing ? Outcome::Loads : slotStart ? Outcome::Fails : Outcome::Either;
        cuts.push_back({"before " + r.tag, r.at, atStart, atStart == Outcome::Fails ? kIndex : nullptr});
        cuts.push_back({"inside the tag " + r.tag, r.at + 2, Outcome::Fails, inside});
        if (r.blocks.empty()) continue;
        const char* inRecord = inClosing ? kClosing : kChannel;
        cuts.push_back({"after the tag " + r.tag, r.at + 4, Outcome::Fails, inRecord});
        cuts.push_back({"inside the size of " + r.tag, r.at + 6, Outcome::Fails, inRecord});
        const auto [block, size] = r.blocks.front();
        if (size > 1) cuts.push_back({"inside the block of " + r.tag, block + size / 2, Outcome::Fails, inRecord});
    }

    TestEngine t{MORVANE_TEST_INSTALL_DIR};
    Vek_ChannelGroup* group = t.engine->LoadChannelGroup(sample.c_str(), nullptr);
    ASSERT_NE(group, nullptr);
    const std::vector<GUID> types = TypesOf(group);
    t.engine->DeleteChannelGroup(group->GetGroupIndex());

    const std::string file = TestEngine::FreshFolder() + "/start.grp";
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where + " (" + std::to_string(cut.length) + " bytes)");
        WriteFile(file, whole.data(), cut.length);
        t.output->Clear();
        Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), nullptr);
        if (loaded) {
            EXPECT_NE(cut.outcome, Outcome::Fails);
            EXPECT_EQ(TypesOf(loaded), types) << "loaded as another group";
            t.engine->DeleteChannelGroup(loaded->GetGroupIndex());
            continue;
        }
        EXPECT_NE(cut.outcome, Outcome::Loads);
        EXPECT_TRUE(t.output->Contains("Loader file :  " + file)) << "the refusal names no file";
        if (cut.report) {
            EXPECT_TRUE(t.output->Contains(cut.report)) << "without: " << cut.report;
        }
    }
}

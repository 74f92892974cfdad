#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "byte_builder.h"
#include "morvane/channel_list.h"
#include "morvane/outside/types.h"
#include "test_engine.h"
#include "win32/module.h"

namespace {

const char* kSaver = "23738896-B101-A853-F06A-0FDAA293E189.so";
const char* kLoaderLib = "7DFC6449-D828-6EAE-265D-6F5710A8BE8C.so";
const std::vector<std::pair<std::string, std::string>> kHelpers = {
    {"Intakor.so", "Intakor.so"}, {"Directory.so", "Directory.so"}, {kSaver, kSaver}};

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The records of a tagged file whose records each carry exactly one block: tag and block size.
std::vector<std::pair<std::string, uint32_t>> Records(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<std::string, uint32_t>> records;
    for (size_t pos = 0; pos + 8 <= bytes.size();) {
        std::string tag(bytes.begin() + pos, bytes.begin() + pos + 4);
        uint32_t size;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        records.push_back({tag, size});
        pos += 8 + size;
    }
    return records;
}

ByteBuilder CacheEntry(int index, const GUID& type, const std::string& path) {
    ChannelType t = fakes::MakeType("Cached", type);
    uint8_t packed[128];
    records::PackChannelType(t, packed);
    return ByteBuilder().Tag("CHIX").Int32(index).Tag("CHTY").Block(packed, 128).Tag("CHFN").String(path);
}

const GUID kGone = win32::MakeGuid("E5000000-0000-0000-0000-000000000001");

}  // namespace

TEST(Registry, ScansOnceThenReadsTheCache) {
    std::string install = TestEngine::CopyInstall();
    {
        TestEngine t(install);
        ChannelList* list = t.ext->GetChannelList();
        EXPECT_TRUE(list->GetOnDisk(KRO_GROUPLOADER_GUID));
        EXPECT_TRUE(list->GetOnDisk(KRO_FILELOADER_GUID));
    }
    std::vector<uint8_t> cache = ReadFile(install + "/channel.lst");
    auto records = Records(cache);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.front().first, "CLCC");
    EXPECT_EQ(records.back(), (std::pair<std::string, uint32_t>{"CHDI", 260}));
    int entries = 0;
    for (const auto& [tag, size] : records) {
        if (tag == "CHTY") {
            EXPECT_EQ(size, 128u);
            ++entries;
        }
    }
    EXPECT_EQ(entries, static_cast<int>(TestEngine::BuiltLibraries().size()));

    win32::ResetModuleLoadCounts();
    {
        TestEngine t(install);  // an up-to-date cache: no library is loaded for its type
        EXPECT_TRUE(t.ext->GetChannelList()->GetOnDisk(KRO_GROUPLOADER_GUID));
        EXPECT_EQ(win32::ModuleLoadCount(kLoaderLib), 0);
        EXPECT_NE(t.engine->GetUniqueChannel(KRO_GROUPLOADER_GUID, nullptr), nullptr);
        EXPECT_EQ(win32::ModuleLoadCount(kLoaderLib), 2);  // its type read once, then kept loaded
    }
}

TEST(Registry, CacheOfAnotherInstallationIsDropped) {
    struct Case {
        std::string folderCase;  // how "CHDI" names the folder
        int count;
        bool kept;
    };
    std::string install = TestEngine::CopyInstall(kHelpers);
    std::string upper = install;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Case& c : {Case{upper, 1, true}, Case{"/elsewhere", 1, false}, Case{"/elsewhere", 0, false}}) {
        char folder[260] = {};
        std::snprintf(folder, sizeof folder, "%s", c.folderCase.c_str());
        ByteBuilder file;
        file.Tag("CLCC").Int32(c.count);
        if (c.count) file.Append(CacheEntry(0, kGone, "channels\\gone.so"));
        file.Tag("CHDI").Block(folder, sizeof folder);
        WriteFile(install + "/channel.lst", file.Bytes());
        TestEngine t(install);
        ChannelListItem* item = t.ext->GetChannelList()->GetItem(kGone);
        EXPECT_EQ(item != nullptr, c.kept) << c.folderCase << " " << c.count;
        if (item) {
            EXPECT_FALSE(item->onDisk);
        }
        EXPECT_TRUE(t.ext->GetChannelList()->GetOnDisk(KRO_FILESAVER_GUID));  // scanned in every case
    }
}

TEST(Registry, HostileCachesAreBounded) {
    std::string install = TestEngine::CopyInstall(kHelpers);
    std::vector<std::vector<uint8_t>> files = {
        ByteBuilder().Tag("CLCC").Int32(0x7FFFFFFF).Bytes(),
        ByteBuilder().Tag("CLCC").Int32(3).Append(CacheEntry(0x7FFFFFF0, kGone, "a.so")).Append(CacheEntry(-4, kGone, "b.so")).Bytes(),
        ByteBuilder().Tag("CLCC").Int32(2).Append(CacheEntry(7, kGone, "a.so")).Append(CacheEntry(7, kGone, "b.so")).Bytes(),
        ByteBuilder().Tag("CLCC").Int32(1).Tag("CHIX").Int32(0).Tag("CHTY").Size(0xFFFFFF00).Bytes(),
    };
    for (size_t i = 0; i < files.size(); ++i) {
        WriteFile(install + "/channel.lst", files[i]);
        TestEngine t(install);
        ChannelList* list = t.ext->GetChannelList();
        EXPECT_LT(list->GetItemCount(), 1000) << "file " << i;
        if (i == 2) {
            EXPECT_STREQ(list->GetItem(7)->path.GetString(), "a.so");
        }
    }
}

// A cache cut short (inside an entry's path, its type or the install folder) is dropped whole and
// every library is scanned again, as for a cache that cannot be read.
TEST(Registry, ACacheCutShortIsDropped) {
    std::string install = TestEngine::CopyInstall(kHelpers);
    char folder[260] = {};
    std::snprintf(folder, sizeof folder, "%s", install.c_str());
    const std::vector<uint8_t> whole =
        ByteBuilder().Tag("CLCC").Int32(1).Append(CacheEntry(0, kGone, "channels\\gone.so")).Tag("CHDI").Block(folder, sizeof folder).Bytes();
    const size_t pathEnd = whole.size() - 8 - sizeof folder;
    for (size_t cut : {pathEnd - 3, pathEnd - 20 - 130, whole.size() - 100}) {
        WriteFile(install + "/channel.lst", std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        TestEngine t(install);
        EXPECT_EQ(t.ext->GetChannelList()->GetItem(kGone), nullptr) << "cut at " << cut;
        EXPECT_TRUE(t.ext->GetChannelList()->GetOnDisk(KRO_FILESAVER_GUID));
    }
    WriteFile(install + "/channel.lst", whole);
    TestEngine t(install);
    EXPECT_NE(t.ext->GetChannelList()->GetItem(kGone), nullptr);  // the whole cache is kept
}

TEST(Registry, MovedAndDuplicatedLibraries) {
    // The cache names the group loader under a path that has gone; the library now lives in a
    // sub-folder, and a second copy of it in a later sub-folder.
    std::vector<std::pair<std::string, std::string>> libs = kHelpers;
    libs.push_back({kLoaderLib, std::string("a/") + kLoaderLib});
    libs.push_back({kLoaderLib, std::string("b/") + kLoaderLib});
    std::string install = TestEngine::CopyInstall(libs);
    char folder[260] = {};
    std::snprintf(folder, sizeof folder, "%s", install.c_str());
    WriteFile(install + "/channel.lst", ByteBuilder()
                                            .Tag("CLCC").Int32(1)
                                            .Append(CacheEntry(0, KRO_GROUPLOADER_GUID, "old\\place.so"))
                                            .Tag("CHDI").Block(folder, sizeof folder)
                                            .Bytes());
    TestEngine t(install);
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_GROUPLOADER_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->onDisk);
    EXPECT_EQ(std::string(item->path.GetString()), install + "\\channels\\a\\" + kLoaderLib);
    EXPECT_NE(t.engine->GetUniqueChannel(KRO_GROUPLOADER_GUID, nullptr), nullptr);
}

TEST(Registry, TypesVersionsAndUpdates) {
    TestEngine t;
    ChannelList* list = t.ext->GetChannelList();
    ChannelType unknown = list->GetChannelType(kGone);
    EXPECT_EQ(unknown.version, 1);
    EXPECT_EQ(unknown.interfaceVersion, 32);
    EXPECT_EQ(unknown.channelVersion, 1);
    EXPECT_EQ(unknown.type, GUID_NULL);

    ChannelType type = fakes::MakeType("Versioned", kGone);
    type.channelVersion = 4;
    t.AddFakeType(type, [] { return new Vek_Channel; });
    int versions[3] = {2, 32, 9};
    list->SetVersionInfo(kGone, versions);
    EXPECT_EQ(list->GetChannelType(kGone).channelVersion, 9);
    // Creating a channel from the library corrects the cached versions.
    Vek_Channel* channel = t.ext->CreateChannelFromDLL(list->GetItem(kGone)->path.GetString(), nullptr, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(list->GetChannelType(kGone).channelVersion, 4);
    EXPECT_EQ(list->GetChannelType(kGone).version, 1);
    delete channel;
    EXPECT_EQ(list->Char2Hex('B', 1), 176u);
    EXPECT_EQ(list->Char2Hex('b', 0), 0u);
}

namespace {
const GUID kSelfTyped = win32::MakeGuid("E5000000-0000-0000-0000-000000000002");

// A channel that tells its own type, of a newer version than the registry knows, from a library
// whose type entry point gives nothing.
class SelfTyped : public Vek_Channel {
public:
    ChannelType GetChannelType() override {
        ChannelType type = fakes::MakeType("Self typed", kSelfTyped);
        type.channelVersion = 2;
        return type;
    }
};
Vek_Channel* MakeSelfTyped() { return new SelfTyped; }
ChannelType* NoType() { return nullptr; }
}  // namespace

TEST(Registry, UpdateKeepsTheTypeWhenTheLibraryCannotTellIt) {
    TestEngine t;
    ChannelList* list = t.ext->GetChannelList();
    std::string file = fakes::LibraryFileName(kSelfTyped);
    win32::RegisterModule(
        file, {{"GetType", reinterpret_cast<void*>(&NoType)}, {"InitDLL", reinterpret_cast<void*>(&MakeSelfTyped)}});
    auto* item = new ChannelListItem;
    item->type = fakes::MakeType("Self typed", kSelfTyped);
    item->path.SetString((t.installDir + "\\channels\\" + file).c_str());
    item->onDisk = true;
    item->typeLoaded = true;
    ASSERT_TRUE(list->AddItem(item));

    Vek_Channel* channel = t.Create(kSelfTyped);
    ASSERT_NE(channel, nullptr);
    delete channel;
    ASSERT_EQ(list->GetItem(kSelfTyped), item);
    EXPECT_STREQ(list->GetChannelType(kSelfTyped).name, "Self typed");
    EXPECT_EQ(list->GetChannelType(kSelfTyped).channelVersion, 1);
    win32::UnregisterModule(file);
}

// An install folder longer than any fixed buffer is kept whole: its libraries are found.
TEST(Registry, LongInstallFolderIsKeptWhole) {
    std::string folder = TestEngine::FreshFolder();
    for (char c : {'a', 'b', 'c'}) folder += "/" + std::string(150, c);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(TestEngine::CopyInstall(kHelpers), folder, std::filesystem::copy_options::recursive);
    TestEngine t(folder);
    EXPECT_STREQ(t.engine->GetInstallDir(), folder.c_str());
    EXPECT_TRUE(t.ext->GetChannelList()->GetOnDisk(KRO_FILESAVER_GUID));
    Vek_Channel* saver = t.engine->InitChannelFromType(KRO_FILESAVER_GUID, nullptr, false);
    EXPECT_NE(saver, nullptr);
    delete saver;
}

// An install folder too long for the cache's "CHDI" block is kept whole in a "CHDL" record after it:
// the next start takes the libraries from the cache and loads none for its type. A cache that does
// not name the folder whole (one written with the folder cut in "CHDI", a "CHDI" block without its
// end) or that holds a path longer than any path can be is dropped, and the libraries are scanned.
TEST(Registry, ALongInstallFolderIsCachedWhole) {
    std::string folder = TestEngine::FreshFolder();
    for (char c : {'a', 'b'}) folder += "/" + std::string(150, c);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(TestEngine::CopyInstall(), folder, std::filesystem::copy_options::recursive);
    { TestEngine t(folder); }
    auto records = Records(ReadFile(folder + "/channel.lst"));
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2], (std::pair<std::string, uint32_t>{"CHDI", 260}));
    EXPECT_EQ(records.back(), (std::pair<std::string, uint32_t>{"CHDL", uint32_t(folder.size() + 1)}));
    win32::ResetModuleLoadCounts();
    {
        TestEngine t(folder);
        EXPECT_TRUE(t.ext->GetChannelList()->GetOnDisk(KRO_GROUPLOADER_GUID));
        EXPECT_EQ(win32::ModuleLoadCount(kLoaderLib), 0);
    }

    char cut[260] = {}, unended[260];
    std::memcpy(cut, folder.data(), 259);
    std::memcpy(unended, folder.data(), 260);
    const char empty[260] = {};
    struct Case {
        const char* what;
        const char* block;
        bool whole;  // "CHDL" with the folder follows
        std::string path;
        bool kept;
    } cases[] = {{"the folder whole", empty, true, "channels\\gone.so", true},
                 {"the folder cut", cut, false, "channels\\gone.so", false},
                 {"no end", unended, false, "channels\\gone.so", false},
                 {"a path beyond any", empty, true, std::string(70000, 'p'), false}};
    for (const Case& c : cases) {
        ByteBuilder file;
        file.Tag("CLCC").Int32(1).Append(CacheEntry(0, kGone, c.path)).Tag("CHDI").Block(c.block, 260);
        if (c.whole) file.Tag("CHDL").String(folder);
        WriteFile(folder + "/channel.lst", file.Bytes());
        TestEngine t(folder);
        EXPECT_EQ(t.ext->GetChannelList()->GetItem(kGone) != nullptr, c.kept) << c.what;
    }
}

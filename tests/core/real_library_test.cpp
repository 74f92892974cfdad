#include <gtest/gtest.h>

#include <filesystem>

#include "morvane/channel_list.h"
#include "test_engine.h"
#include "testlib/base_channel.h"
#include "win32/module.h"

namespace {
const std::string kBaseFile = "7E570000-0000-0000-0000-00000000BA5E.so";
const std::string kDerivedFile = "7E570000-0000-0000-0000-00000000DE21.so";
}  // namespace

// Two real shared objects, the second linked against the first, in a sub-folder of channels/:
// found by the scan, cached, loaded by path with their own entry points, and made with
// automatic children.
TEST(RealLibraries, ScanCacheDerivationAndAutomaticChildren) {
    std::string install = TestEngine::CopyInstall();
    std::filesystem::create_directories(install + "/channels/tests");
    for (const std::string& file : {kBaseFile, kDerivedFile})
        std::filesystem::copy_file(std::string(MORVANE_TEST_CHANNEL_DIR) + "/" + file, install + "/channels/tests/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
    {
        TestEngine t(install);
        ChannelList* list = t.ext->GetChannelList();
        ASSERT_TRUE(list->GetOnDisk(kTestBaseGuid));
        ASSERT_TRUE(list->GetOnDisk(kTestDerivedGuid));
        ChannelType derivedType = list->GetChannelType(kTestDerivedGuid);
        EXPECT_STREQ(derivedType.name, "Test Derived");  // its own GetType, not the base library's
        EXPECT_EQ(derivedType.baseType, kTestBaseGuid);
        EXPECT_EQ(derivedType.channelVersion, 2);

        Vek_ChannelGroup* g = t.engine->CreateNewGroup("Real", false, 0);
        auto* derived = static_cast<TestBaseChannel*>(t.Create(kTestDerivedGuid, g, true));
        ASSERT_NE(derived, nullptr);
        Vek_Channel* part = derived->GetChildFromLinkPosition(0, 0);
        ASSERT_NE(part, nullptr);
        EXPECT_STREQ(part->GetChannelName(), "Part");
        EXPECT_EQ(part->GetChannelType().type, kTestBaseGuid);
        EXPECT_EQ(derived->GetNumber(), 8);  // its own override, calling the base class's

        Vek_Channel* shared = t.engine->GetUniqueChannel(kTestBaseGuid, "Shared");
        EXPECT_EQ(t.engine->GetUniqueChannel(kTestBaseGuid, "SHARED"), shared);
        EXPECT_NE(t.engine->GetUniqueChannel(kTestBaseGuid, "Other"), shared);
    }
    ASSERT_TRUE(std::filesystem::exists(install + "/channel.lst"));
    win32::ResetModuleLoadCounts();
    {
        TestEngine t(install);  // the cache is up to date: neither library is opened
        EXPECT_TRUE(t.ext->GetChannelList()->GetOnDisk(kTestDerivedGuid));
        EXPECT_EQ(win32::ModuleLoadCount(kBaseFile), 0);
        EXPECT_EQ(win32::ModuleLoadCount(kDerivedFile), 0);
    }
}

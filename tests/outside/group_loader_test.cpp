// The group-loader library: synchronous loads through the engine, and what it remembers of them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "morvane/engine_interface.h"
#include "morvane/outside/group_loader_channel.h"

namespace {

// The engine's two group operations the loader calls: loads succeed for files the test lists,
// and pool groups exist for the pools the test lists.
class FakeEngine : public EngineInterface {
public:
    // Released as its owner would before deleting it.
    ~FakeEngine() override { ext->Release(); }

    Vek_ChannelGroup* LoadChannelGroup(const char* file, const char* poolName) override {
        loads.emplace_back(file, poolName != nullptr ? poolName : "(null)");
        if (loadable.count(file) == 0) return nullptr;
        if (poolName != nullptr) pools.insert(poolName);
        return Group();
    }
    Vek_ChannelGroup* GetPoolGroup(const char* poolName, int poolNr) override {
        lookups.emplace_back(poolName, poolNr);
        return pools.count(poolName) != 0 ? Group() : nullptr;
    }

    std::set<std::string> loadable;
    std::set<std::string> pools;
    std::vector<std::pair<std::string, std::string>> loads;
    std::vector<std::pair<std::string, int>> lookups;

private:
    // Stands for a group; the loader never looks inside.
    Vek_ChannelGroup* Group() { return reinterpret_cast<Vek_ChannelGroup*>(&groupStandIn); }
    int groupStandIn = 0;
};

class GroupLoaderTest : public ChannelTest<GroupLoaderChannel> {
protected:
    GroupLoaderTest() : ChannelTest("7DFC6449-D828-6EAE-265D-6F5710A8BE8C.so") {}
    void Prepare() override {
        loader->engine = &engine;
        engine.loadable = {"D:\\level\\a.grp", "D:\\level\\b.grp"};
    }
    // The channel goes before the engine it points to.
    void TearDown() override { channel.reset(); }

    std::unique_ptr<GroupLoaderChannel>& loader = channel;
    FakeEngine engine;
};

TEST_F(GroupLoaderTest, LoadsAtOnceThroughTheEngine) {
    loader->LoadGroup("D:\\level\\a.grp", "Level");
    ASSERT_EQ(engine.loads.size(), 1u);
    EXPECT_EQ(engine.loads[0], std::make_pair(std::string("D:\\level\\a.grp"), std::string("Level")));
    EXPECT_EQ(engine.pools.count("Level"), 1u);  // loaded before LoadGroup returned
    EXPECT_EQ(loader->GetPendingCount(), 1);

    loader->LoadGroup("D:\\level\\b.grp", nullptr);
    loader->LoadGroup("D:\\missing.grp", "Other");  // the engine refuses: not remembered
    loader->LoadGroup(nullptr, "Level");
    loader->LoadGroup("", "Level");
    EXPECT_EQ(engine.loads.size(), 3u);
    EXPECT_EQ(loader->GetPendingCount(), 2);

    loader->ReleaseGroups();
    EXPECT_EQ(loader->GetPendingCount(), 0);
    EXPECT_EQ(engine.loads.size(), 3u);
}

TEST_F(GroupLoaderTest, FindPoolGroupForgetsLoadsWhoseGroupIsGone) {
    loader->LoadGroup("D:\\level\\a.grp", "Level");
    loader->LoadGroup("D:\\level\\b.grp", "Menu");
    loader->FindPoolGroup("Level");
    EXPECT_EQ(engine.lookups.back(), std::make_pair(std::string("Level"), 0));
    EXPECT_EQ(loader->GetPendingCount(), 2);

    engine.pools.erase("Level");
    loader->FindPoolGroup("Level");
    EXPECT_EQ(loader->GetPendingCount(), 1);
    loader->FindPoolGroup(nullptr);
    EXPECT_EQ(loader->GetPendingCount(), 1);
}

TEST_F(GroupLoaderTest, WithoutEngineNothingHappens) {
    loader->engine = nullptr;
    loader->LoadGroup("D:\\level\\a.grp", "Level");
    loader->FindPoolGroup("Level");
    EXPECT_EQ(loader->GetPendingCount(), 0);
    EXPECT_TRUE(engine.loads.empty());
}

}  // namespace

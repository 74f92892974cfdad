// Deep graphs through the engine and the real channel libraries: chains of renderers and of float
// channels, each the next one's only child, and rings of channels that ignore the tree count,
// saved as group files, loaded back and run as the start group on a thread whose stack is as large
// as the player's or small. However deep the graph, a frame ends: it computes whole where the
// stack holds it, and otherwise ends its pulls with one report per frame, never with a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "d3d8/device_control.h"
#include "morvane/channel_internal.h"
#include "outside/float_channel.h"
#include "outside/renderer_channel.h"
#include "test_engine.h"
#include "win32/thread.h"

namespace {

constexpr size_t kPlayerStack = size_t{256} << 20;
constexpr size_t kSmallStack = size_t{256} << 10;
constexpr const char* kDeepReport = "Channels nested too deeply for the stack";
constexpr const char* kRepeatReport = "Channels that ignore the tree count computed too often in one frame";

enum class Shape { Renderers, Floats };

class DeepGraph : public testing::Test {
protected:
    void SetUp() override {
        d3d8::Options options;
        options.useRenderer = false;  // the frame is recorded, not drawn
        d3d8::SetDefaultOptions(options);
        ASSERT_NE(t.engine, nullptr);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        d3d8::SetDefaultOptions(d3d8::Options{});
    }

    // Makes `count` channels of `type` in `group`, each linked as the only child of the one before;
    // the first is the group's start channel.
    std::vector<Vek_Channel*> Chain(Vek_ChannelGroup* group, const GUID& type, int count) {
        std::vector<Vek_Channel*> chain;
        chain.reserve(count);
        for (int i = 0; i < count; ++i) {
            Vek_Channel* channel = t.Create(type, group);
            if (!channel) return {};
            if (!chain.empty() && chain.back()->SetChild(channel, -1, 0) < 0) return {};
            chain.push_back(channel);
        }
        group->SetStartChannel(0);
        return chain;
    }

    // Builds a chain of the shape whose tail is a float channel holding 42 (the renderers' last one
    // links it), saves the group and loads it back as the engine's start group.
    Vek_ChannelGroup* SavedChain(Shape shape, int depth) {
        Vek_ChannelGroup* group = t.engine->CreateNewGroup("Deep", false, 0);
        if (!group) return nullptr;
        std::vector<Vek_Channel*> chain =
            Chain(group, shape == Shape::Renderers ? KRO_RENDERER_GUID : KRO_FLOAT_CHANNEL_GUID,
                  shape == Shape::Renderers ? depth - 1 : depth);
        if (chain.empty()) return nullptr;
        auto* tail = static_cast<Kro_FloatChannel*>(
            shape == Shape::Renderers ? t.Create(KRO_FLOAT_CHANNEL_GUID, group) : chain.back());
        if (!tail || (shape == Shape::Renderers && chain.back()->SetChild(tail, -1, 0) < 0)) return nullptr;
        tail->SetFloat(42.0f);
        return SaveAndLoad(group);
    }

    // Two channels of `type`, each the other's child, both ignoring the tree count.
    Vek_ChannelGroup* SavedRing(const GUID& type) {
        Vek_ChannelGroup* group = t.engine->CreateNewGroup("Ring", false, 0);
        if (!group) return nullptr;
        std::vector<Vek_Channel*> ring = Chain(group, type, 2);
        if (ring.size() != 2 || ring[1]->SetChild(ring[0], -1, 0) < 0) return nullptr;
        for (Vek_Channel* channel : ring) channelInternal.SetIgnoreTreeCount(channel, true);
        return SaveAndLoad(group);
    }

    // `count` renderers that ignore the tree count, each linked twice to the next; the last one
    // links the first twice when `ring`, else nothing (a ladder: no loop, but every step doubles
    // the calls).
    Vek_ChannelGroup* SavedTwiceLinked(int count, bool ring) {
        Vek_ChannelGroup* group = t.engine->CreateNewGroup("Twice", false, 0);
        if (!group) return nullptr;
        std::vector<Vek_Channel*> chain = Chain(group, KRO_RENDERER_GUID, count);
        if (chain.size() != static_cast<size_t>(count)) return nullptr;
        for (int i = 0; i < count; ++i) {
            if (i + 1 < count && chain[i]->SetChild(chain[i + 1], -1, 0) < 0) return nullptr;
            if (ring && i + 1 == count)
                for (int link = 0; link < 2; ++link)
                    if (chain[i]->SetChild(chain[0], -1, 0) < 0) return nullptr;
            channelInternal.SetIgnoreTreeCount(chain[i], true);
        }
        return SaveAndLoad(group);
    }

    Vek_ChannelGroup* SaveAndLoad(Vek_ChannelGroup* group) {
        const std::string file = folder + "/deep.grp";
        if (!group->SaveChannelGroup(file.c_str())) return nullptr;
        t.ext->ReleaseGroups();
        Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), nullptr);
        if (loaded) t.ext->SetStartGroup(loaded->GetGroupIndex());
        return loaded;
    }

    // Runs `frames` frames on a thread with a stack of `stackBytes`; the reports of the deep pull
    // (or of `report`) made in each frame.
    std::vector<int> RunFrames(size_t stackBytes, int frames, const char* report = kDeepReport) {
        std::vector<int> reports;
        struct Run {
            DeepGraph* self;
            int frames;
            const char* report;
            std::vector<int>* reports;
        } run{this, frames, report, &reports};
        bool ran = win32::RunWithStack(stackBytes, [](void* r) {
            auto* run = static_cast<Run*>(r);
            for (int i = 0; i < run->frames; ++i) {
                run->self->t.output->Clear();
                run->self->t.control->EngineLoop();
                run->reports->push_back(run->self->Reports(run->report));
            }
        }, &run);
        EXPECT_TRUE(ran);
        return reports;
    }

    // The reports of `report`, or with null of either bound.
    int Reports(const char* report) {
        int count = 0;
        for (const std::string& text : t.output->Texts()) count += EndsAPull(text, report);
        return count;
    }
    static bool EndsAPull(const std::string& text, const char* report) {
        if (report) return text.find(report) != std::string::npos;
        return EndsAPull(text, kDeepReport) || EndsAPull(text, kRepeatReport);
    }

    // The value the chain's head computed in the last frame: the float head's own value, or for a
    // renderer chain 42 when the tail float channel was pulled in it (a second call then repeats).
    static float HeadValue(Vek_ChannelGroup* group, Shape shape) {
        if (shape == Shape::Floats) return static_cast<Kro_FloatChannel*>(group->GetChannel(0))->GetOldFloat();
        auto* tail = group->GetChannel(group->GetChannelCount() - 1);
        tail->CallChannel();
        return channelInternal.GetTreeRecalculateCount(tail) == 1 ? 42.0f : 0.0f;
    }

    TestEngine t{MORVANE_TEST_INSTALL_DIR};
    std::string folder = TestEngine::FreshFolder();
};

struct DepthCase {
    const char* name;
    Shape shape;
    int depth;
};

class DeepChains : public DeepGraph, public testing::WithParamInterface<DepthCase> {};

// On the player's stack a chain 100,000 deep computes whole (the head reads the tail's value); a
// deeper one computes whole or ends with one report in every frame. On a small stack every frame
// ends with exactly one report, and the frames go on.
TEST_P(DeepChains, ComputeWholeOrEndWithOneReportPerFrame) {
    const DepthCase c = GetParam();
    Vek_ChannelGroup* group = SavedChain(c.shape, c.depth);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetChannelCount(), c.depth);

    std::vector<int> reports = RunFrames(kPlayerStack, 2);
    ASSERT_EQ(reports.size(), 2u);
    if (c.depth <= 100000) {
        EXPECT_EQ(reports[0], 0);
    }
    EXPECT_LE(reports[0], 1);
    EXPECT_EQ(reports[1], reports[0]);
    if (reports[0] == 0) {
        EXPECT_EQ(HeadValue(group, c.shape), 42.0f);
    }

    EXPECT_EQ(RunFrames(kSmallStack, 3), (std::vector<int>{1, 1, 1}));
}

auto CaseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(HundredThousand, DeepChains,
                         testing::Values(DepthCase{"Renderers", Shape::Renderers, 100000},
                                         DepthCase{"Floats", Shape::Floats, 100000}),
                         CaseName);
// Slow under the sanitizers: run on its own (tests/integration/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(Million, DeepChains,
                         testing::Values(DepthCase{"Renderers", Shape::Renderers, 1000000},
                                         DepthCase{"Floats", Shape::Floats, 1000000}),
                         CaseName);

// Two channels linked in a ring that both ignore the tree count (as a group file can say): each
// call computes again, and the stack bound (or on a large stack the frame's bound on such
// computations, whichever comes first) ends the ring with one report per frame.
TEST_F(DeepGraph, ARingThatIgnoresTheTreeCountEnds) {
    for (const GUID& type : {KRO_RENDERER_GUID, KRO_FLOAT_CHANNEL_GUID}) {
        Vek_ChannelGroup* group = SavedRing(type);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(channelInternal.GetIgnoreTreeCount(group->GetChannel(0)));
        EXPECT_EQ(RunFrames(kPlayerStack, 2, nullptr), (std::vector<int>{1, 1}));
        EXPECT_EQ(RunFrames(kSmallStack, 2), (std::vector<int>{1, 1}));
        t.ext->ReleaseGroups();
    }
}

// Channels that ignore the tree count, each linked twice to the next, in a ring of two and in a
// ladder of 64 (as a group file can say): the calls double with every step, so that without a
// bound a frame would not end. A frame computes at most a bounded number of such channels and
// ends the rest with one report per frame.
TEST_F(DeepGraph, TwiceLinkedChannelsThatIgnoreTheTreeCountEnd) {
    struct Case {
        int count;
        bool ring;
    };
    for (const Case& c : {Case{2, true}, Case{64, false}}) {
        SCOPED_TRACE(c.count);
        Vek_ChannelGroup* group = SavedTwiceLinked(c.count, c.ring);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(channelInternal.GetIgnoreTreeCount(group->GetChannel(0)));
        for (size_t stack : {kPlayerStack, kSmallStack})
            EXPECT_EQ(RunFrames(stack, 2, kRepeatReport), (std::vector<int>{1, 1}));
        t.ext->ReleaseGroups();
    }
}

// The player on a project whose start group is a deep chain or a ring that ignores the tree count:
// it runs its frames on its large stack, so the chain computes whole without a report, and the
// ring ends with one report per frame in the error log.
TEST_F(DeepGraph, ThePlayerRunsADeepChainAndEndsARing) {
    namespace fs = std::filesystem;
    // An install folder of links to the build's libraries, with its own error log.
    const std::string install = folder + "/install";
    fs::create_directories(install + "/channels");
    fs::create_directories(install + "/3rd");
    for (const char* sub : {"", "/channels"})
        for (const fs::directory_entry& entry : fs::directory_iterator(std::string(MORVANE_TEST_INSTALL_DIR) + sub))
            if (entry.is_regular_file() && entry.path().extension() == ".so")
                fs::create_symlink(entry.path(), install + sub + "/" + entry.path().filename().string());
    const std::string registry = folder + "/registry";
    std::ofstream(registry) << "hkcu\\software\\morvane\\player\twriteerrorlog\t1\t596573\n";
    const std::vector<uint8_t> project = ByteBuilder().Tag("OSPT").Int32(1).Tag("OSGR").String("deep.grp").Bytes();
    std::ofstream(folder + "/deep.osr", std::ios::binary)
        .write(reinterpret_cast<const char*>(project.data()), static_cast<std::streamsize>(project.size()));

    auto play = [&](int* reports) {
        fs::remove(install + "/error.log");
        const std::string command = "MORVANE_REGISTRY_FILE=" + registry + " " + MORVANE_PLAYER + " --install " +
                                    install + " --frames 2 " + folder + "/deep.osr > " + folder + "/player.out 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream log(install + "/error.log");
        std::string line;
        *reports = 0;
        while (std::getline(log, line)) *reports += EndsAPull(line, nullptr);
        return status;
    };
    int reports = -1;
    ASSERT_NE(SavedChain(Shape::Renderers, 100000), nullptr);
    EXPECT_EQ(play(&reports), 0);
    EXPECT_EQ(reports, 0);

    t.ext->ReleaseGroups();
    ASSERT_NE(SavedRing(KRO_RENDERER_GUID), nullptr);
    EXPECT_EQ(play(&reports), 0);
    EXPECT_EQ(reports, 2);
}

}  // namespace

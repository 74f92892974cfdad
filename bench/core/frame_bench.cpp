// Pulling frames: a tree of pull channels run by EngineLoop against a plain C++ traversal of the
// same objects, and a child shared by many parents (diamond) with its guarded extra pulls.
#include <malloc.h>

#include <map>
#include <memory>

#include "bench_common.h"

namespace bench {
namespace {

constexpr int kFanOut = 4;

host::Engine& Host() { return PullHost(); }

PullChannel* Make(Vek_ChannelGroup* group) {
    return static_cast<PullChannel*>(Host().engine->InitChannelFromType(kPullType, group, false));
}

// Links child under parent through the engine and in the plain tree.
void Link(PullChannel* parent, PullChannel* child) {
    parent->SetChild(child, -1, 0);
    parent->plainChildren.push_back(child);
}

// A group of n pull channels as a tree of fan-out kFanOut, channel 0 the start channel.
struct Tree {
    Vek_ChannelGroup* group = nullptr;
    std::vector<PullChannel*> channels;
    double heapBytesPerChannel = 0;  // heap in use after building, per channel
};

size_t HeapInUse() { return mallinfo2().uordblks; }

Tree* BuildTree(int n) {
    static std::map<int, std::unique_ptr<Tree>> built;
    auto& slot = built[n];
    if (slot) return slot.get();
    auto tree = std::make_unique<Tree>();
    tree->group = Host().engine->CreateNewGroup(("Tree " + std::to_string(n)).c_str(), false, 0);
    tree->channels.reserve(n);
    const size_t heapBefore = HeapInUse();
    for (int i = 0; i < n; ++i) {
        PullChannel* channel = Make(tree->group);
        if (!channel) return nullptr;
        tree->channels.push_back(channel);
        if (i > 0) Link(tree->channels[(i - 1) / kFanOut], channel);
    }
    tree->group->SetStartChannel(0);
    // Everything the channels hold (object, links, entries, the group's table), the plain child
    // vectors of the reference included.
    tree->heapBytesPerChannel = static_cast<double>(HeapInUse() - heapBefore) / n;
    slot = std::move(tree);
    return slot.get();
}

long Computed(const std::vector<PullChannel*>& channels) {
    long sum = 0;
    for (PullChannel* c : channels) sum += c->computed;
    return sum;
}

void BM_FramePull(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Tree* tree = BuildTree(n);
    if (!tree) {
        state.SkipWithError("the pull channels could not be made");
        return;
    }
    Host().ext->SetStartGroup(tree->group->GetGroupIndex());
    PullChannel* root = tree->channels[0];
    int plainFrame = 0;
    double engineSeconds = 0, plainSeconds = 0;
    long frames = 0;
    const long before = Computed(tree->channels);
    for (auto _ : state) {
        auto t0 = Clock::now();
        Host().control->EngineLoop();
        auto t1 = Clock::now();
        ++plainFrame;
        root->PlainCall(&plainFrame);
        auto t2 = Clock::now();
        engineSeconds += Seconds(t0, t1);
        plainSeconds += Seconds(t1, t2);
        ++frames;
    }
    if (Computed(tree->channels) - before != frames * n) {
        state.SkipWithError("not every channel computed exactly once per frame");
        return;
    }
    const double pulls = static_cast<double>(frames) * n;
    state.counters["engine_ns_per_channel"] = engineSeconds * 1e9 / pulls;
    state.counters["reference_ns_per_channel"] = plainSeconds * 1e9 / pulls;
    state.counters["ratio"] = engineSeconds / plainSeconds;
    state.counters["heap_bytes_per_channel"] = tree->heapBytesPerChannel;
}
BENCHMARK(BM_FramePull)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Diamond: the root pulls `parents` channels; with `shared`, each of them pulls one shared child,
// which must compute once per frame however often it is pulled.
struct Diamond {
    Vek_ChannelGroup* group = nullptr;
    std::vector<PullChannel*> channels;  // root, parents..., [shared]
    PullChannel* shared = nullptr;
};

Diamond* BuildDiamond(int parents, bool withShared) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Diamond>> built;
    auto& slot = built[{parents, withShared}];
    if (slot) return slot.get();
    auto d = std::make_unique<Diamond>();
    d->group = Host().engine->CreateNewGroup(
        ("Diamond " + std::to_string(parents) + (withShared ? " shared" : " plain")).c_str(), false, 0);
    PullChannel* root = Make(d->group);
    if (!root) return nullptr;
    d->channels.push_back(root);
    if (withShared) d->shared = Make(d->group);
    for (int i = 0; i < parents; ++i) {
        PullChannel* parent = Make(d->group);
        if (!parent) return nullptr;
        Link(root, parent);
        if (d->shared) Link(parent, d->shared);
        d->channels.push_back(parent);
    }
    if (d->shared) d->channels.push_back(d->shared);
    d->group->SetStartChannel(root->GetChannelIDIndexNr());
    slot = std::move(d);
    return slot.get();
}

struct FrameTimes {
    double engine = 0, plain = 0;
};

FrameTimes RunFrames(Diamond* d, int frames, int* plainFrame) {
    FrameTimes t;
    Host().ext->SetStartGroup(d->group->GetGroupIndex());
    for (int f = 0; f < frames; ++f) {
        auto t0 = Clock::now();
        Host().control->EngineLoop();
        auto t1 = Clock::now();
        ++*plainFrame;
        d->channels[0]->PlainCall(plainFrame);
        auto t2 = Clock::now();
        t.engine += Seconds(t0, t1);
        t.plain += Seconds(t1, t2);
    }
    return t;
}

void BM_Diamond(benchmark::State& state) {
    const int parents = static_cast<int>(state.range(0));
    Diamond* diamond = BuildDiamond(parents, true);
    Diamond* fan = BuildDiamond(parents, false);
    if (!diamond || !fan) {
        state.SkipWithError("the pull channels could not be made");
        return;
    }
    constexpr int kFramesPerRound = 8;
    int plainFrame = 0;
    FrameTimes withShared, without;
    long rounds = 0;
    const long sharedBefore = diamond->shared->computed, plainBefore = diamond->shared->plainComputed;
    for (auto _ : state) {
        FrameTimes a = RunFrames(diamond, kFramesPerRound, &plainFrame);
        FrameTimes b = RunFrames(fan, kFramesPerRound, &plainFrame);
        withShared.engine += a.engine;
        withShared.plain += a.plain;
        without.engine += b.engine;
        without.plain += b.plain;
        ++rounds;
    }
    const long frames = rounds * kFramesPerRound;
    const long computes = diamond->shared->computed - sharedBefore;
    if (computes != frames || diamond->shared->plainComputed - plainBefore != frames) {
        state.SkipWithError("the shared child did not compute exactly once per frame");
        return;
    }
    // Every parent pulls the shared child; all but one of those pulls find it computed.
    const double extraPulls = static_cast<double>(frames) * (parents - 1);
    const double engineExtra = (withShared.engine - without.engine) * 1e9 / extraPulls;
    const double plainExtra = (withShared.plain - without.plain) * 1e9 / extraPulls;
    state.counters["shared_computes_per_frame"] = static_cast<double>(computes) / frames;
    state.counters["engine_ns_per_extra_pull"] = engineExtra;
    state.counters["reference_ns_per_extra_pull"] = plainExtra;
    state.counters["ratio"] = engineExtra / plainExtra;
    state.counters["engine_us_per_frame"] = withShared.engine * 1e6 / frames;
}
BENCHMARK(BM_Diamond)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

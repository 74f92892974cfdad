// Links to later slots: a group whose list parent comes first and whose N children follow it, so
// that every link waits in the group's requests until its child is loaded. Reloading it with
// 100,000 children is measured against reloading it with 10,000 in the same iteration; the
// ratio shows how the time grows with the children (linear would be 10).
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "bench_common.h"

namespace bench {
namespace {

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

host::Engine& Host() { return PullHost(); }

// The saved bytes of a group: slot 0 a pull channel whose list holds the n channels of slots 1 to
// n, in slot order, or in the reverse order (its first child the last slot).
std::vector<char>* SavedGroup(int n, bool reversed) {
    static std::map<std::pair<int, bool>, std::unique_ptr<std::vector<char>>> saved;
    auto& slot = saved[{n, reversed}];
    if (slot) return slot.get();
    Vek_ChannelGroup* group = Host().engine->CreateNewGroup("Forward links", false, 0);
    if (!group) return nullptr;
    std::vector<Vek_Channel*> channels;
    for (int i = 0; i <= n; ++i) {
        Vek_Channel* channel = Host().engine->InitChannelFromType(kPullType, group, false);
        if (!channel) return nullptr;
        channels.push_back(channel);
    }
    for (int i = 1; i <= n; ++i)
        if (channels[0]->SetChild(channels[reversed ? n + 1 - i : i], -1, 0) < 0) return nullptr;
    const std::string path = "/tmp/morvane_forward_links_" + std::to_string(::getpid()) + ".grp";
    bool ok = group->SaveChannelGroup(path.c_str());
    Host().engine->DeleteChannelGroup(group->GetGroupIndex());
    if (!ok) return nullptr;
    auto bytes = std::make_unique<std::vector<char>>();
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes->insert(bytes->end(), block, block + got);
        std::fclose(file);
    }
    std::remove(path.c_str());
    slot = std::move(bytes);
    return slot.get();
}

// The processor time of this thread: other work on the machine does not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct Times {
    double wall = 0, cpu = 0;
};

// Loads the bytes into the group; false when the list did not come back whole.
bool Reload(Vek_ChannelGroup* group, std::vector<char>& bytes, int n, Times* times) {
    group->Release();
    const double c0 = ThreadSeconds();
    auto t0 = Clock::now();
    bool ok = group->LoadChannelGroupFromBuffer("forward.grp", static_cast<int>(bytes.size()), bytes.data(), false);
    auto t1 = Clock::now();
    times->cpu += ThreadSeconds() - c0;
    times->wall += Seconds(t0, t1);
    Vek_Channel* parent = group->GetChannel(0);
    return ok && parent && parent->GetChildLinkPositionCount(0) == n && parent->GetChildFromLinkPosition(0, n - 1);
}

void BM_ForwardLinks(benchmark::State& state) {
    const bool reversed = state.range(0) != 0;
    std::vector<char>* small = SavedGroup(kSmall, reversed);
    std::vector<char>* large = SavedGroup(kLarge, reversed);
    if (!small || !large) {
        state.SkipWithError("the groups could not be made and saved");
        return;
    }
    Vek_ChannelGroup* target = Host().engine->CreateNewGroup("Reloaded", false, 0);
    Times smallTimes, largeTimes;
    long rounds = 0;
    for (auto _ : state) {
        if (!Reload(target, *small, kSmall, &smallTimes) || !Reload(target, *large, kLarge, &largeTimes)) {
            state.SkipWithError("a list did not come back whole");
            break;
        }
        ++rounds;
    }
    Host().engine->DeleteChannelGroup(target->GetGroupIndex());
    if (!rounds) return;
    state.counters["ms_10000"] = smallTimes.wall * 1e3 / rounds;
    state.counters["ms_100000"] = largeTimes.wall * 1e3 / rounds;
    state.counters["ratio"] = largeTimes.wall / smallTimes.wall;
    // The same in this thread's processor time, which a busy machine disturbs less.
    state.counters["cpu_ratio"] = largeTimes.cpu / smallTimes.cpu;
}
// 0: the children in slot order; 1: the list in the reverse order of the slots.
BENCHMARK(BM_ForwardLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

// The device channel's users: a reset, the creation of their group and its deletion with N device
// users (primitives, each registered with the device channel), against the same with N float value
// channels (no device users) and a reset of a device channel without users. The difference is what
// registering, unregistering and the invalidation pass cost; each must grow linearly with N.
#include "bench_common.h"
#include "d3d8/device_control.h"
#include "morvane/engine_interface.h"
#include "scene/device_channel.h"

namespace bench {
namespace {

const GUID kPrimitiveType = win32::MakeGuid("2A2CA3FF-0290-8868-E299-A0156BA56C50");

host::Engine& Host() { return PullHost(); }

Kro_DX8_DirectGraphicsChannel* UniqueDevice() {
    d3d8::SetDefaultOptions({false});  // record only: the bookkeeping is measured, not drawing
    return static_cast<Kro_DX8_DirectGraphicsChannel*>(Host().engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
}

// A new group of n channels of the type; null when one cannot be made.
Vek_ChannelGroup* Fill(const char* name, const GUID& type, int n) {
    EngineInterface* engine = Host().engine;
    Vek_ChannelGroup* group = engine->CreateNewGroup(name, false, 0);
    for (int i = 0; group && i < n; ++i)
        if (!engine->InitChannelFromType(type, group, false)) return nullptr;
    return group;
}

void BM_DeviceUsersReset(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Kro_DX8_DirectGraphicsChannel* device = UniqueDevice();
    auto* bare = static_cast<Kro_DX8_DirectGraphicsChannel*>(Host().engine->InitChannelFromType(KRO_DX8_DEVICE_GUID, nullptr, false));
    Vek_ChannelGroup* users = Fill("Device users", kPrimitiveType, n);
    if (!device || !bare || !users) {
        state.SkipWithError("the device or primitive library is not installed");
        return;
    }
    double engineSeconds = 0, plainSeconds = 0;
    long resets = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = device->ResetDevice();
        auto t1 = Clock::now();
        ok = bare->ResetDevice() && ok;
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("a reset failed");
            break;
        }
        engineSeconds += Seconds(t0, t1);
        plainSeconds += Seconds(t1, t2);
        ++resets;
    }
    Host().engine->DeleteChannelGroup(users->GetGroupIndex());
    delete bare;
    state.counters["engine_ms_per_reset"] = engineSeconds * 1e3 / resets;
    state.counters["reference_ms_per_reset"] = plainSeconds * 1e3 / resets;
    state.counters["ns_per_user"] = (engineSeconds - plainSeconds) * 1e9 / resets / n;
}
BENCHMARK(BM_DeviceUsersReset)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DeviceUsersGroup(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!UniqueDevice()) {
        state.SkipWithError("the device library is not installed");
        return;
    }
    EngineInterface* engine = Host().engine;
    double makeUsers = 0, makePlain = 0, deleteUsers = 0, deletePlain = 0;
    long rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Vek_ChannelGroup* users = Fill("Device users", kPrimitiveType, n);
        auto t1 = Clock::now();
        Vek_ChannelGroup* plain = Fill("Values", kFloatType, n);
        auto t2 = Clock::now();
        if (!users || !plain) {
            state.SkipWithError("a channel could not be made");
            break;
        }
        engine->DeleteChannelGroup(users->GetGroupIndex());
        auto t3 = Clock::now();
        engine->DeleteChannelGroup(plain->GetGroupIndex());
        auto t4 = Clock::now();
        makeUsers += Seconds(t0, t1);
        makePlain += Seconds(t1, t2);
        deleteUsers += Seconds(t2, t3);
        deletePlain += Seconds(t3, t4);
        ++rounds;
    }
    state.counters["engine_make_ms"] = makeUsers * 1e3 / rounds;
    state.counters["reference_make_ms"] = makePlain * 1e3 / rounds;
    state.counters["engine_delete_ms"] = deleteUsers * 1e3 / rounds;
    state.counters["reference_delete_ms"] = deletePlain * 1e3 / rounds;
    state.counters["delete_ratio"] = deleteUsers / deletePlain;
}
BENCHMARK(BM_DeviceUsersGroup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

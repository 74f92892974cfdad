// Channel creation by type with the library loaded, unique channels by name, and engine start-up
// on an install folder whose channel.lst is up to date.
#include <dlfcn.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_common.h"
#include "win32/module.h"

namespace bench {
namespace {

using InitDll = Vek_Channel* (*)();

host::Engine& Host() { return PullHost(); }

// Creation through the engine (registry look-up, creation lock, type check of a fresh library,
// OneTimeInitialize) against calling the loaded library's InitDLL directly.
void BM_CreateByType(benchmark::State& state, GUID type) {
    EngineInterface* engine = Host().engine;
    Vek_Channel* first = engine->InitChannelFromType(type, nullptr, false);  // loads the library
    ChannelListItem* item = Host().ext->GetChannelList()->GetItem(type);
    if (!first || !item || !item->module) {
        delete first;
        state.SkipWithError("the channel type is not installed");
        return;
    }
    delete first;
    auto factory = reinterpret_cast<InitDll>(GetProcAddress(item->module, "InitDLL"));
    constexpr int kBatch = 64;
    Vek_Channel* made[kBatch];
    double engineSeconds = 0, plainSeconds = 0;
    long created = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (Vek_Channel*& c : made) c = engine->InitChannelFromType(type, nullptr, false);
        for (Vek_Channel* c : made) delete c;
        auto t1 = Clock::now();
        for (Vek_Channel*& c : made) c = factory();
        for (Vek_Channel* c : made) delete c;
        auto t2 = Clock::now();
        engineSeconds += Seconds(t0, t1);
        plainSeconds += Seconds(t1, t2);
        created += kBatch;
    }
    state.counters["engine_per_s"] = created / engineSeconds;
    state.counters["reference_per_s"] = created / plainSeconds;
    state.counters["ratio"] = engineSeconds / plainSeconds;
}
BENCHMARK_CAPTURE(BM_CreateByType, float_library, kFloatType)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CreateByType, in_process, kPullType)->Unit(benchmark::kMicrosecond);

// GetUniqueChannel finding one of `count` named unique channels, against a hand-written
// case-insensitive scan over the same channels.
void BM_GetUniqueChannel(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    EngineInterface* engine = Host().engine;
    static std::vector<Vek_Channel*> uniques;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("Unique " + std::to_string(i));
        Vek_Channel* c = engine->GetUniqueChannel(kFloatType, names.back().c_str());
        if (!c) {
            state.SkipWithError("the float channel library is not installed");
            return;
        }
        if (static_cast<int>(uniques.size()) <= i) uniques.push_back(c);
    }
    double engineSeconds = 0, plainSeconds = 0;
    long lookups = 0;
    size_t next = 0;
    for (auto _ : state) {
        const char* name = names[next].c_str();
        next = (next + 1) % names.size();
        auto t0 = Clock::now();
        Vek_Channel* found = engine->GetUniqueChannel(kFloatType, name);
        auto t1 = Clock::now();
        Vek_Channel* plain = nullptr;
        for (int i = 0; i < count && !plain; ++i)
            if (strcasecmp(uniques[i]->GetChannelName(), name) == 0 && uniques[i]->GetChannelType().type == kFloatType)
                plain = uniques[i];
        auto t2 = Clock::now();
        if (found != plain) {
            state.SkipWithError("the engine found another channel");
            return;
        }
        engineSeconds += Seconds(t0, t1);
        plainSeconds += Seconds(t1, t2);
        ++lookups;
    }
    state.counters["engine_per_s"] = lookups / engineSeconds;
    state.counters["reference_per_s"] = lookups / plainSeconds;
    state.counters["ratio"] = engineSeconds / plainSeconds;
}
BENCHMARK(BM_GetUniqueChannel)->Arg(10)->Arg(100)->Arg(10000);

// Start-up to an initialised engine with every library installed and channel.lst up to date,
// against the least any start-up has to do: load the file-loader and directory-reader libraries
// (the cache is read, and the folder listed, through them: the engine cannot start without
// loading both), read channel.lst and list the channels folder. Both unload untimed.
void BM_EngineStartup(benchmark::State& state) {
    const std::string folder = host::CopyInstall("bench_startup", BuiltInstall());
    { host::Engine warm(folder); }  // writes channel.lst
    if (!std::filesystem::exists(folder + "/channel.lst")) {
        state.SkipWithError("the engine wrote no channel.lst");
        return;
    }
    win32::UseInMemoryRegistry(true);
    HWND window = win32::CreateHeadlessWindow("Morvane Start", 64, 64);
    double engineSeconds = 0, plainSeconds = 0;
    long starts = 0;
    for (auto _ : state) {
        // The reference first, its libraries unloaded before the engine starts (the engine keeps
        // what it loads until it is deleted, after its start).
        auto t0 = Clock::now();
        void* fileLoader = dlopen((folder + "/channels/Intakor" + win32::kLibrarySuffix).c_str(), RTLD_NOW | RTLD_LOCAL);
        std::ifstream list(folder + "/channel.lst", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
        void* directoryReader = dlopen((folder + "/channels/Directory" + win32::kLibrarySuffix).c_str(), RTLD_NOW | RTLD_LOCAL);
        size_t libraries = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/channels"))
            libraries += entry.is_regular_file() && entry.path().extension() == ".so";
        benchmark::DoNotOptimize(libraries + bytes.size());
        auto t1 = Clock::now();
        state.PauseTiming();
        const bool helpersLoaded = fileLoader && directoryReader;
        if (fileLoader) dlclose(fileLoader);
        if (directoryReader) dlclose(directoryReader);
        state.ResumeTiming();
        auto t2 = Clock::now();
        EngineControl* control = GetEngineControlInstance();
        control->SetInstallDir(folder.c_str());
        control->SetOstrelRegKey("Software\\Morvane\\Host");
        char className[] = "Morvane Start";
        bool ok = control->InitEngine(nullptr, className, window);
        auto t3 = Clock::now();
        state.PauseTiming();
        int types = ok ? control->GetEngineInterface()->ext->GetChannelList()->GetItemCount() : 0;
        debugOutPut = &host::Silent();
        delete control;
        debugOutPut = nullptr;
        state.ResumeTiming();
        if (!helpersLoaded) {
            state.SkipWithError("the helper libraries could not be loaded");
            break;
        }
        if (!ok || types < static_cast<int>(libraries) - 2) {
            state.SkipWithError("the engine did not start with every library");
            break;
        }
        plainSeconds += Seconds(t0, t1);
        engineSeconds += Seconds(t2, t3);
        ++starts;
    }
    win32::DestroyHeadlessWindow(window);
    if (!starts) return;
    state.counters["engine_us"] = engineSeconds * 1e6 / starts;
    state.counters["reference_us"] = plainSeconds * 1e6 / starts;
    state.counters["ratio"] = engineSeconds / plainSeconds;
}
BENCHMARK(BM_EngineStartup)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

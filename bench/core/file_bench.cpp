// Group files: a group of 10,000 linked value channels loaded from a memory buffer and saved,
// beside a reference that only walks the same tagged bytes (tags and block sizes, no channels)
// and one that writes the same bytes the way the saver does (temporary file, then rename).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_common.h"

namespace bench {
namespace {

constexpr int kChannels = 10000;
const GUID kValueTypes[] = {kFloatType, kVectorType, kMatrixType, kTextType};
constexpr int kTypeCount = 4;

host::Engine& Host() {
    static host::Engine* engine = new host::Engine(host::CopyInstall("bench_file", BuiltInstall()));
    return *engine;
}

// Group files live on a memory file system when there is one.
std::string ScratchFolder() {
    static const std::string folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string f = base + "/morvane_bench_" + std::to_string(::getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The group: value channels of four types in turn, each linked to the next one of its type
// (a forward link, so loading resolves it through the group's pending requests).
struct SavedGroup {
    Vek_ChannelGroup* group = nullptr;
    std::vector<char> bytes;
};

SavedGroup* Saved() {
    static SavedGroup* saved = [] () -> SavedGroup* {
        auto* s = new SavedGroup;
        s->group = Host().engine->CreateNewGroup("Values", false, 0);
        if (!s->group) return nullptr;
        std::vector<Vek_Channel*> channels;
        for (int i = 0; i < kChannels; ++i) {
            Vek_Channel* c = Host().engine->InitChannelFromType(kValueTypes[i % kTypeCount], s->group, false);
            if (!c) return nullptr;
            c->SetChannelName(("Value " + std::to_string(i)).c_str());
            channels.push_back(c);
        }
        for (int i = 0; i + kTypeCount < kChannels; ++i)
            if (channels[i]->SetChild(channels[i + kTypeCount], -1, 0) < 0) return nullptr;
        std::string path = ScratchFolder() + "/values.grp";
        if (!s->group->SaveChannelGroup(path.c_str())) return nullptr;
        s->bytes = ReadAll(path);
        return s;
    }();
    return saved;
}

// The reference reader: every record's 4 tag bytes, then its block sizes, skipping the blocks.
// Only the group header record has no block.
uint64_t WalkTags(const char* data, size_t size, size_t* records) {
    uint64_t sum = 0;
    size_t at = 0, n = 0;
    while (at + 4 <= size) {
        uint32_t tag;
        std::memcpy(&tag, data + at, 4);
        at += 4;
        ++n;
        sum += tag;
        if (std::memcmp(data + at - 4, "VEKG", 4) == 0) continue;
        if (at + 4 > size) break;
        const auto* p = reinterpret_cast<const unsigned char*>(data + at);
        uint32_t block = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        at += 4;
        sum += block;
        if (block > size - at) break;
        at += block;
    }
    *records = n;
    return sum;
}

void BM_GroupLoad(benchmark::State& state) {
    SavedGroup* saved = Saved();
    if (!saved) {
        state.SkipWithError("the value channel libraries are not installed");
        return;
    }
    Vek_ChannelGroup* target = Host().engine->CreateNewGroup("Loaded", false, 0);
    std::vector<char> buffer = saved->bytes;
    double loadSeconds = 0, walkSeconds = 0;
    long loads = 0;
    size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        target->Release();
        state.ResumeTiming();
        auto t0 = Clock::now();
        bool ok = target->LoadChannelGroupFromBuffer("values.grp", static_cast<int>(buffer.size()), buffer.data(), false);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(WalkTags(buffer.data(), buffer.size(), &records));
        auto t2 = Clock::now();
        if (!ok || target->GetChannelCount() != kChannels) {
            state.SkipWithError("the group did not load");
            return;
        }
        loadSeconds += Seconds(t0, t1);
        walkSeconds += Seconds(t1, t2);
        ++loads;
    }
    target->Release();
    const double mb = static_cast<double>(buffer.size()) * loads / 1e6;
    state.counters["load_channels_per_s"] = kChannels * loads / loadSeconds;
    state.counters["load_MB_per_s"] = mb / loadSeconds;
    state.counters["walk_MB_per_s"] = mb / walkSeconds;
    state.counters["records"] = static_cast<double>(records);
    state.counters["bytes"] = static_cast<double>(buffer.size());
    state.counters["ratio"] = loadSeconds / walkSeconds;
}
BENCHMARK(BM_GroupLoad)->Unit(benchmark::kMillisecond);

bool WriteLikeTheSaver(const std::string& path, const std::vector<char>& bytes) {
    std::string temp = path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_GroupSave(benchmark::State& state) {
    SavedGroup* saved = Saved();
    if (!saved) {
        state.SkipWithError("the value channel libraries are not installed");
        return;
    }
    const std::string path = ScratchFolder() + "/saved.grp", plainPath = ScratchFolder() + "/plain.grp";
    double saveSeconds = 0, writeSeconds = 0;
    long saves = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = saved->group->SaveChannelGroup(path.c_str());
        auto t1 = Clock::now();
        ok = WriteLikeTheSaver(plainPath, saved->bytes) && ok;
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("the group could not be saved");
            return;
        }
        saveSeconds += Seconds(t0, t1);
        writeSeconds += Seconds(t1, t2);
        ++saves;
    }
    if (ReadAll(path) != saved->bytes) {
        state.SkipWithError("a save wrote other bytes than the first one");
        return;
    }
    const double mb = static_cast<double>(saved->bytes.size()) * saves / 1e6;
    state.counters["save_channels_per_s"] = kChannels * saves / saveSeconds;
    state.counters["save_MB_per_s"] = mb / saveSeconds;
    state.counters["write_MB_per_s"] = mb / writeSeconds;
    state.counters["ratio"] = saveSeconds / writeSeconds;
}
BENCHMARK(BM_GroupSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

// Group files: a group of 10,000 linked value channels loaded from a memory buffer and saved.
// Loading is measured beside a hand-written loader of the same bytes (the same channels made
// through their libraries' InitDLL, named, valued and linked) and beside a walk that only reads
// tags and block sizes; saving beside writing the same bytes the way the saver does (temporary
// file, then rename).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_common.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "win32/module.h"

namespace bench {
namespace {

// The group's size; with the four value types taken in turn, each type gets 2,500 of the 10,000
// channels.
constexpr int kChannels = 10000;
// Channel i gets type kValueTypes[i % kTypeCount], so channels 0, 4, 8 and so on are floats;
// ValueLibraries also looks the libraries up in this order.
const GUID kValueTypes[] = {kFloatType, kVectorType, kMatrixType, kTextType};
constexpr int kTypeCount = 4;

// A separate engine from PullHost, on its own copy of the install folder; it is made on first use
// and, with no delete, lasts for the whole process.
host::Engine& Host() {
    static host::Engine* engine = new host::Engine(host::CopyInstall("bench_file", BuiltInstall()));
    return *engine;
}

// Group files live on a memory file system when there is one.
std::string ScratchFolder() {
    // Chosen once: /dev/shm when it exists as a directory, else the temporary folder, with the
    // process id in the name so that concurrent runs write to different folders.
    static const std::string folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string f = base + "/morvane_bench_" + std::to_string(::getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// A file that cannot be opened gives an empty vector, because the stream iterator starts at its
// end.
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

// Built on first call only; if any step fails the null result is cached as well, so every later
// call returns null and both benchmarks skip.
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
        // Each channel gets the channel four places on as its child, which has the same type since
        // i and i + 4 leave the same remainder: 0 links to 4, 4 to 8, and the last four, 9996 to
        // 9999, have no child.
        for (int i = 0; i + kTypeCount < kChannels; ++i)
            if (channels[i]->SetChild(channels[i + kTypeCount], -1, 0) < 0) return nullptr;
        std::string path = ScratchFolder() + "/values.grp";
        // The bytes read back from this file are what BM_GroupLoad parses and what BM_GroupSave
        // compares its last save against.
        if (!s->group->SaveChannelGroup(path.c_str())) return nullptr;
        s->bytes = ReadAll(path);
        return s;
    }();
    return saved;
}

// The reference reader: every record's 4 tag bytes, then its block sizes, skipping the blocks.
// Only the group header record has no block.
uint64_t WalkTags(const char* data, size_t size, size_t* records) {
    // Tags are summed as native-order words and block sizes are decoded as little-endian; the sum
    // only gives the walk a result to keep.
    uint64_t sum = 0;
    size_t at = 0, n = 0;
    while (at + 4 <= size) {
        uint32_t tag;
        std::memcpy(&tag, data + at, 4);
        at += 4;
        ++n;
        sum += tag;
        // The header record carries no size, so the walk goes straight on to the next tag.
        if (std::memcmp(data + at - 4, "VEKG", 4) == 0) continue;
        // A size field cut short by the end of the buffer ends the walk.
        if (at + 4 > size) break;
        const auto* p = reinterpret_cast<const unsigned char*>(data + at);
        uint32_t block = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        at += 4;
        sum += block;
        // Comparing with size - at cannot overflow, since at is at most size here; for a "CHIX"
        // record of size 4 the walk moves on 4 + 4 + 4 = 12 bytes.
        if (block > size - at) break;
        at += block;
    }
    *records = n;
    return sum;
}

// The hand-written loader: the same walk over the group's bytes, making each channel through its
// library's InitDLL, setting its name and value from the bytes and linking it with SetChild (a
// link to a channel further on waits until the walk is through). It knows the four value types
// and nothing else, and checks nothing a damaged file could break beyond staying in the buffer.
using InitDll = Vek_Channel* (*)();

class PlainLoader {
public:
    struct Library {
        GUID type;
        HINSTANCE module;
        InitDll make;
    };

    explicit PlainLoader(std::vector<Library> libraries) : libraries(std::move(libraries)) {}

    // The channels of the group at their slot indices; false for bytes it cannot follow.
    bool Load(const char* data, size_t size, std::vector<Vek_Channel*>* channels) {
        // The cursor and the deferred links are reset on each call, so one loader serves every
        // benchmark iteration.
        at = data;
        end = data + size;
        pending.clear();
        int32_t slots = 0;
        // The buffer must start with the header tag and then a non-negative slot count.
        if (!Tag("VEKG") || !Int("CHCO", &slots) || slots < 0) return false;
        // Every slot starts null, and a slot stays null when its index record holds -1.
        channels->assign(static_cast<size_t>(slots), nullptr);
        for (int32_t i = 0; i < slots; ++i) {
            int32_t x = -1;
            if (!Int("CHIX", &x)) return false;
            if (x == -1) continue;
            GUID type;
            // The slot index is bounds-checked before the channel is stored at it.
            if (x < 0 || x >= slots || !Fixed("CHID", &type, sizeof type)) return false;
            Vek_Channel* channel = Make(type);
            if (!channel) return false;
            (*channels)[static_cast<size_t>(x)] = channel;
            if (!Record(channel, type, *channels)) return false;
        }
        // Deferred links are applied only after every record has been read; a link to a slot that
        // stayed empty is dropped.
        for (const Link& link : pending)
            if (Vek_Channel* child = (*channels)[static_cast<size_t>(link.index)]) link.parent->SetChild(child, link.position, link.creation);
        return true;
    }

private:
    struct Link {
        Vek_Channel* parent;
        int32_t index, position, creation;
    };

    // Sets globalDllInstance and globalEngine to this library and engine before its InitDLL runs,
    // then stores the module on the channel; returns null when no listed library has the type.
    Vek_Channel* Make(const GUID& type) {
        for (const Library& library : libraries) {
            if (library.type != type) continue;
            globalDllInstance = library.module;
            globalEngine = engine;
            Vek_Channel* channel = library.make();
            channel->dllInstance = library.module;
            return channel;
        }
        return nullptr;
    }

    bool Record(Vek_Channel* channel, const GUID& type, const std::vector<Vek_Channel*>& channels) {
        const char* text;
        uint32_t size;
        uint8_t ignore = 0;
        int32_t interfaceType = 0, links = 0;
        // The fixed head of each channel record, in order: a one-byte record, the name block, the
        // interface type and the link count; any one missing fails the load.
        if (!Fixed("CHIC", &ignore, 1) || !Block("CHNA", &text, &size) || !Int("CHIT", &interfaceType) ||
            !Int("CHLC", &links))
            return false;
        channel->SetChannelName(Text(text, size).c_str());
        for (int32_t k = 0; k < links; ++k) {
            int32_t index = -1, creation = -1, position = 0;
            if (!Int("CHLI", &index)) return false;
            // CHUL and, below, CHRP may be absent: their results are ignored, so creation stays -1
            // and position 0; a link whose index is -1 has no CHRP read.
            Int("CHUL", &creation);
            if (index == -1) continue;
            Int("CHRP", &position);
            if (index < 0 || index >= static_cast<int32_t>(channels.size())) return false;
            // A child already made is linked at once; a child in a later slot is deferred to the
            // pass after the walk.
            if (Vek_Channel* child = channels[static_cast<size_t>(index)])
                channel->SetChild(child, position, creation);
            else
                pending.push_back({channel, index, position, creation});
        }
        // The value record is optional: when it is missing or has another size the channel keeps
        // the value its library gave it, and the cast relies on the type GUID naming that class.
        if (type == kFloatType) {
            float value;
            if (Fixed("FLTV", &value, sizeof value)) static_cast<Kro_FloatChannel*>(channel)->SetFloat(value);
        } else if (type == kVectorType) {
            D3DXVECTOR3 value;
            if (Fixed("VECV", &value, sizeof value)) static_cast<Kro_VectorChannel*>(channel)->SetVector(value);
        } else if (type == kMatrixType) {
            D3DXMATRIX value;
            if (Fixed("MTXV", &value, sizeof value)) static_cast<Kro_MatrixChannel*>(channel)->SetMatrix(value);
        } else if (type == kTextType) {
            if (Block("TXTV", &text, &size)) static_cast<TextChannel*>(channel)->SetText(Text(text, size).c_str());
        }
        return true;
    }

    // Cut at the first NUL inside the block, so "Value 7" followed by a terminator, a block of 8
    // bytes, gives "Value 7".
    static std::string Text(const char* text, uint32_t size) { return std::string(text, strnlen(text, size)); }

    bool Tag(const char* tag) {
        if (end - at < 4 || std::memcmp(at, tag, 4) != 0) return false;
        at += 4;
        return true;
    }
    // A block is a 4-byte tag, a 4-byte little-endian size and that many bytes; the size is
    // checked against what remains before the cursor moves, so a failed read leaves it in place.
    bool Block(const char* tag, const char** data, uint32_t* size) {
        if (end - at < 8 || std::memcmp(at, tag, 4) != 0) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(at + 4);
        uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (n > static_cast<size_t>(end - at - 8)) return false;
        *data = at + 8;
        *size = n;
        at += 8 + n;
        return true;
    }
    // Requires the block's size to equal the destination's; a block of another size is still
    // stepped over, since Block has already moved the cursor.
    bool Fixed(const char* tag, void* dst, uint32_t size) {
        const char* data;
        uint32_t n;
        if (!Block(tag, &data, &n) || n != size) return false;
        std::memcpy(dst, data, size);
        return true;
    }
    bool Int(const char* tag, int32_t* value) { return Fixed(tag, value, sizeof *value); }

public:
    // Must be set before Load, since Make copies it into globalEngine for each channel.
    EngineInterface* engine = nullptr;

private:
    std::vector<Library> libraries;
    std::vector<Link> pending;
    const char* at = nullptr;
    const char* end = nullptr;
};

// The value types' libraries as the engine loaded them.
std::vector<PlainLoader::Library> ValueLibraries() {
    std::vector<PlainLoader::Library> libraries;
    for (const GUID& type : kValueTypes) {
        ChannelListItem* item = Host().ext->GetChannelList()->GetItem(type);
        if (!item || !item->module) return {};
        auto make = reinterpret_cast<InitDll>(GetProcAddress(item->module, "InitDLL"));
        if (!make) return {};
        libraries.push_back({type, item->module, make});
    }
    return libraries;
}

void BM_GroupLoad(benchmark::State& state) {
    SavedGroup* saved = Saved();
    if (!saved) {
        state.SkipWithError("the value channel libraries are not installed");
        return;
    }
    // One target group for the whole run; Release is called untimed before each load, so each load
    // starts from the group as Release leaves it.
    Vek_ChannelGroup* target = Host().engine->CreateNewGroup("Loaded", false, 0);
    std::vector<char> buffer = saved->bytes;
    std::vector<PlainLoader::Library> libraries = ValueLibraries();
    if (libraries.empty()) {
        state.SkipWithError("the value channel libraries are not loaded");
        return;
    }
    PlainLoader plain(libraries);
    plain.engine = Host().engine;
    std::vector<Vek_Channel*> plainChannels;
    double loadSeconds = 0, walkSeconds = 0, plainSeconds = 0;
    long loads = 0;
    size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        target->Release();
        state.ResumeTiming();
        auto t0 = Clock::now();
        // Three timed phases on the same buffer: the engine's loader, the tag walk and the
        // hand-written loader.
        bool ok = target->LoadChannelGroupFromBuffer("values.grp", static_cast<int>(buffer.size()), buffer.data(), false);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(WalkTags(buffer.data(), buffer.size(), &records));
        auto t2 = Clock::now();
        bool plainOk = plain.Load(buffer.data(), buffer.size(), &plainChannels);
        auto t3 = Clock::now();
        state.PauseTiming();
        // The hand-written loader's channels are deleted untimed; the engine's stay in the target
        // until the next Release.
        for (Vek_Channel* c : plainChannels) delete c;
        state.ResumeTiming();
        // Results are checked only after the timings are taken, and the first failure ends the run
        // without counting that iteration.
        if (!ok || target->GetChannelCount() != kChannels) {
            state.SkipWithError("the group did not load");
            return;
        }
        if (!plainOk || plainChannels.size() != static_cast<size_t>(kChannels)) {
            state.SkipWithError("the hand-written loader could not follow the group's bytes");
            return;
        }
        loadSeconds += Seconds(t0, t1);
        walkSeconds += Seconds(t1, t2);
        plainSeconds += Seconds(t2, t3);
        ++loads;
    }
    target->Release();
    // Megabytes over all loads: a buffer of 2,000,000 bytes loaded 10 times gives 20.
    const double mb = static_cast<double>(buffer.size()) * loads / 1e6;
    state.counters["load_channels_per_s"] = kChannels * loads / loadSeconds;
    state.counters["load_MB_per_s"] = mb / loadSeconds;
    state.counters["walk_MB_per_s"] = mb / walkSeconds;
    state.counters["loader_channels_per_s"] = kChannels * loads / plainSeconds;
    // The record count from the last walk, which is the same on every iteration because the buffer
    // does not change.
    state.counters["records"] = static_cast<double>(records);
    state.counters["bytes"] = static_cast<double>(buffer.size());
    state.counters["ratio"] = loadSeconds / plainSeconds;
    state.counters["ratio_to_walk"] = loadSeconds / walkSeconds;
}
BENCHMARK(BM_GroupLoad)->Unit(benchmark::kMillisecond);

// Writes a temporary file and renames it over the path, and only renames when both the write and
// the close succeeded.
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
    // Two separate files, so the engine's save and the reference write never replace each other's
    // file.
    const std::string path = ScratchFolder() + "/saved.grp", plainPath = ScratchFolder() + "/plain.grp";
    double saveSeconds = 0, writeSeconds = 0;
    long saves = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = saved->group->SaveChannelGroup(path.c_str());
        auto t1 = Clock::now();
        // The reference write runs even when the engine's save failed, because it is on the left
        // of the &&.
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
    // Only the last save is compared, untimed, with the bytes of the first save that Saved() made.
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

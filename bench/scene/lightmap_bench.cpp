// The sample's lightmap: its ground grid (32 × 32 cells) baked into 128 × 128 texels with its four
// lights and the pillar in the shadow scene, loaded from the sample project as the player loads
// it. A whole bake of the channel (CalculateShadowBuffer) against its texel work alone: a second
// baker on the same channel's links, everything a bake sets up (settings, lights, texture-space
// tree, shadow query) prepared before the timing, baking the same texels column by column. Once
// with the ground unchanged from bake to bake (its tree kept) and once with the ground's texture
// coordinates changed before every bake (its tree built again).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "channel_scene.h"
#include "lightmap_calculator.h"
#include "morvane/channel_group.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "outside/frame_time_source.h"
#include "scene/lightmap_channel.h"
#include "scene/object_data_channel.h"
#include "win32/clock.h"
#include "win32/environment.h"
#include "win32/message_box.h"
#include "win32/registry.h"
#include "win32/window.h"

namespace {

// The processor time of this thread: the machine is shared, and both sides run on this thread.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

class SilentOutput : public DebugOutPut {
public:
    void ShowDebugMessage(DebugMessage*) override {}
};

// The sample project, loaded and run for a few frames at a fixed step.
struct Sample {
    Sample() {
        win32::UseInMemoryRegistry(true);
        win32::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return 1; });
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
        window = win32::CreateHeadlessWindow("Lightmap Bench", 640, 480);
        control = GetEngineControlInstance();
        control->SetInstallDir(MORVANE_BENCH_INSTALL_DIR);
        control->SetOstrelRegKey("Software\\Morvane\\LightmapBench");
        std::string commandLine = std::string(MORVANE_SAMPLE_DIR) + "/sample.osr";
        control->SetCommandLine(commandLine.data());
        char className[] = "Lightmap Bench";
        if (!control->InitEngine(nullptr, className, window)) return;
        debugOutPut = &silent;
        win32::SeedRand(1);
        if (control->LoadProject() != KRO_PROJECT_LOADED) return;
        for (int i = 0; i < 3; ++i) control->EngineLoop();
        EngineInterface* engine = control->GetEngineInterface();
        for (int i = 0; i < engine->GetChannelGroupCount() && !lightmap; ++i) {
            Vek_ChannelGroup* group = engine->GetChannelGroup(i);
            if (!group) continue;
            lightmap = static_cast<Kro_DX8_TextureShadow*>(group->GetChannel("Ground lightmap"));
            ground = static_cast<Kro_DX8_ObjectDataChannel*>(group->GetChannel("Ground mesh"));
        }
    }
    ~Sample() {
        delete control;
        debugOutPut = nullptr;
        win32::DestroyHeadlessWindow(window);
    }

    SilentOutput silent;
    HWND window = nullptr;
    EngineControl* control = nullptr;
    Kro_DX8_TextureShadow* lightmap = nullptr;
    Kro_DX8_ObjectDataChannel* ground = nullptr;
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// Texels of the BMP image (24 bits, rows bottom-up) that differ from the baker's.
int DifferingTexels(const unsigned char* image, const lightmap::LightmapCalculator& baker) {
    const int width = baker.GetTexelWidth(), height = baker.GetTexelHeight();
    const int row = 3 * width + width % 4;
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = image + 54 + row * (height - 1 - y) + 3 * x;
            differing += (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) != baker.GetTexel(x, y);
        }
    return differing;
}

void BM_SampleLightmap(benchmark::State& state, bool changingMesh) {
    Sample& sample = TheSample();
    if (!sample.lightmap || !sample.ground) {
        state.SkipWithError("the sample project has no ground lightmap");
        return;
    }
    Kro_DX8_TextureShadow* lightmap = sample.lightmap;
    // The project keeps the lightmap's first image, the 32 × 32 test pattern it showed before its
    // size was set, and a bake keeps the grid at the texture's size: the test pattern at the size
    // the sample asks for (128 × 128) makes the texture, and the bakes, that size.
    lightmap->SetTestTexture();
    // The reference: the texel work of a bake on the lightmap's own links, with everything a bake
    // sets up done here.
    lightmap::ChannelBakeScene links(lightmap);
    lightmap::LightmapCalculator texelWork(&links);
    texelWork.Bake(true);
    if (!texelWork.PrepareBake() || !lightmap->CalculateShadowBuffer()) {
        state.SkipWithError("the lightmap does not bake");
        return;
    }
    const int width = texelWork.GetTexelWidth();

    // The ground's first corner moves by a part in a million of the grid and back, bake by bake.
    const D3DXVECTOR2 corner = sample.ground->GetVertexTUV(0, 0);
    const D3DXVECTOR2 moved = corner + D3DXVECTOR2(1e-6f, 0.0f);
    double engineSeconds = 0, referenceSeconds = 0;
    long rounds = 0;
    for (auto _ : state) {
        if (changingMesh) sample.ground->SetVertexTUCoord(0, rounds % 2 == 0 ? moved : corner, 0);
        const double a = ThreadSeconds();
        lightmap->CalculateShadowBuffer();
        const double b = ThreadSeconds();
        for (int x = 0; x < width; ++x) texelWork.BakeColumn(x);
        const double c = ThreadSeconds();
        engineSeconds += b - a;
        referenceSeconds += c - b;
        ++rounds;
    }
    texelWork.EndBake();
    sample.ground->SetVertexTUCoord(0, corner, 0);

    // The texels of one more whole bake of each, compared.
    lightmap->CalculateShadowBuffer();
    lightmap->SaveBMPInBuffer();
    texelWork.Bake(false);
    state.counters["engine_ms_per_bake"] = engineSeconds * 1e3 / double(rounds);
    state.counters["texel_work_ms_per_bake"] = referenceSeconds * 1e3 / double(rounds);
    state.counters["ratio"] = engineSeconds / referenceSeconds;
    state.counters["texels_differing"] = DifferingTexels(lightmap->GetTextureBuffer(), texelWork);
    state.counters["texels"] = double(width) * texelWork.GetTexelHeight();
}

}  // namespace

BENCHMARK_CAPTURE(BM_SampleLightmap, kept_tree, false)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(BM_SampleLightmap, tree_built_every_bake, true)->Unit(benchmark::kMillisecond)->Iterations(60);

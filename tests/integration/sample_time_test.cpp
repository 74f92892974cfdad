// The sample project at any frame length: its caption's clock is the frame times summed since the
// first frame, its camera's pose is a function of that time alone (so it is the same at a given
// time whatever the step), and the installed player's image shows the scene at steps from 1/25 s
// to 40 s a frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "d3d8/frame_png.h"
#include "morvane/channel_group.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "sample_engine.h"
#include "scene/particle_object.h"
#include "test_engine.h"
#include "win32/window.h"

namespace {

namespace fs = std::filesystem;

constexpr float kCameraTurnPerSecond = 0.1f;  // as the sample builds it
const D3DXVECTOR3 kCameraStart(0.0f, 6.0f, -14.0f);

// The sample loaded by an engine of its own, every frame `step` long (1.0 = 1/25 s; 0: measured).
class Sample {
public:
    explicit Sample(float step)
        : window(win32::CreateHeadlessWindow("Sample Time Test", 160, 120)),
          control(sample_test::LoadedProject(std::string(MORVANE_SAMPLE_DIR) + "/sample.osr", window, step)) {}
    ~Sample() {
        delete control;
        win32::DestroyHeadlessWindow(window);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) control->EngineLoop();
    }
    Vek_Channel* Channel(const char* name) {
        Vek_ChannelGroup* start = control->GetEngineInterface()->GetChannelGroup(0);
        Vek_Channel* channel = start ? start->GetChannel(name) : nullptr;
        EXPECT_NE(channel, nullptr) << name;
        return channel;
    }
    // The caption's seconds as the text reads them.
    float Seconds() {
        auto* time = static_cast<Kro_FloatChannel*>(Channel("Time"));
        return time ? time->GetFloat() : NAN;
    }
    // A channel of any loaded group (the props group's too), or null.
    Vek_Channel* AnyChannel(const char* name) {
        EngineInterface* engine = control->GetEngineInterface();
        for (int g = 0; g < engine->GetChannelGroupCount(); ++g)
            if (Vek_ChannelGroup* group = engine->GetChannelGroup(g))
                if (Vek_Channel* channel = group->GetChannel(name)) return channel;
        return nullptr;
    }
    D3DXMATRIX Camera() {
        auto* orbit = static_cast<Kro_MatrixChannel*>(Channel("Camera orbit"));
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return orbit ? orbit->GetMatrix() : m;
    }

private:
    HWND window;
    EngineControl* control;
};

// Where the camera stands after `seconds`: its start turned about the vertical axis.
D3DXVECTOR3 CameraAt(float seconds) {
    const float angle = kCameraTurnPerSecond * seconds;
    return {kCameraStart.z * std::sin(angle), kCameraStart.y, kCameraStart.z * std::cos(angle)};
}

}  // namespace

// The first frame is at 0 s; each later one adds its time: after n frames of a fixed step,
// (n - 1) × step / 25 seconds, also for frames far longer than the approach's 1/25 s.
TEST(SampleTime, CaptionSumsTheFrameTimesAtAnyStep) {
    struct Case {
        float step;
        int frames;
    };
    for (const Case& c : {Case{0.1f, 250}, Case{1, 93}, Case{2, 51}, Case{5, 21}, Case{10, 11}, Case{100, 4},
                          Case{1000, 3}}) {
        Sample sample(c.step);
        sample.Frames(1);
        EXPECT_EQ(sample.Seconds(), 0.0f) << "step " << c.step;
        sample.Frames(c.frames - 1);
        const float expected = static_cast<float>(c.frames - 1) * c.step * 0.04f;
        EXPECT_NEAR(sample.Seconds(), expected, expected * 1e-3f) << "step " << c.step << ", " << c.frames << " frames";
    }
}

// Paced frames of measured time: the clock keeps up with the time the frames take. It sums the
// times between its reads in the first frame and in the last, which lie between the end of the
// first frame and the start of the last, and the start of the first and the end of the last.
TEST(SampleTime, CaptionKeepsUpWithMeasuredTime) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    Sample sample(0);
    const auto first = Clock::now();
    sample.Frames(1);
    const auto afterFirst = Clock::now();
    for (int frame = 1; frame < 9; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sample.Frames(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto beforeLast = Clock::now();
    sample.Frames(1);
    const auto last = Clock::now();
    EXPECT_GE(sample.Seconds(), seconds(beforeLast - afterFirst) - 1e-4);
    EXPECT_LE(sample.Seconds(), seconds(last - first) + 1e-4);
}

// The camera circles at 0.1 radians a second on its orbit, and stands at the same place at the
// same time whatever the step.
TEST(SampleTime, CameraPoseDependsOnTheTimeAlone) {
    struct Case {
        float step;
        int frames;
    };
    const std::vector<std::vector<Case>> sameTimes = {
        {{1, 101}, {10, 11}, {100, 2}},     // 4 s
        {{10, 201}, {100, 21}, {1000, 3}},  // 80 s
    };
    for (const std::vector<Case>& cases : sameTimes) {
        const float seconds = static_cast<float>(cases[0].frames - 1) * cases[0].step * 0.04f;
        const D3DXVECTOR3 expected = CameraAt(seconds);
        for (const Case& c : cases) {
            SCOPED_TRACE("step " + std::to_string(c.step) + ", " + std::to_string(seconds) + " s");
            Sample sample(c.step);
            sample.Frames(c.frames);
            const D3DXMATRIX pose = sample.Camera();
            EXPECT_NEAR(pose._41, expected.x, 2e-3f);
            EXPECT_NEAR(pose._42, expected.y, 2e-3f);
            EXPECT_NEAR(pose._43, expected.z, 2e-3f);
        }
    }
}

// The fountain's sparks after frames of any length: many alive, of young and old ages, near the
// fountain, as at 1/25 s a frame. Frames longer than the sparks' life used to leave every spark at
// its end of life, far below the ground.
TEST(SampleTime, FountainSparksAreOfEveryAgeAtAnyStep) {
    for (float step : {1.0f, 10.0f, 30.0f, 100.0f, 1000.0f}) {
        SCOPED_TRACE("step " + std::to_string(step));
        Sample sample(step);
        sample.Frames(80 / step + 3);
        auto* sparks = static_cast<Kro_DX8_ParticleObject*>(sample.AnyChannel("Fountain sparks"));
        ASSERT_NE(sparks, nullptr);
        const float life = sparks->GetParticleLifeTime();
        int alive = 0, young = 0, old = 0;
        for (int i = 0; i < sparks->GetParticleCount(); ++i) {
            const ParticlesExplodeInfo& p = *sparks->GetParticle(i);
            if (!p.born) continue;
            ++alive;
            young += p.age < life / 2;
            old += p.age >= life / 2;
            const D3DXVECTOR3 path = p.position - p.emissionPosition;
            EXPECT_LT(D3DXVec3Length(&path), 8.0f) << "spark " << i << " at age " << p.age;
        }
        EXPECT_GE(alive, sparks->GetParticleCount() / 2);
        if (step < life) continue;  // shorter frames age every spark by the whole frame
        EXPECT_GE(young, 10);
        EXPECT_GE(old, 10);
    }
}

// The installed player's last frame at long steps: the scene fills most of it, the sky (the
// colour of its top right corner) not more than about half of it.
TEST(SampleTime, PlayerImageShowsTheSceneAtLongSteps) {
    const std::string folder = TestEngine::FreshFolder();
    for (const char* step : {"1", "10", "100", "1000"}) {
        SCOPED_TRACE(std::string("step ") + step);
        const std::string image = folder + "/step-" + step + ".png";
        const std::string command = std::string("'") + MORVANE_PLAYER + "' '" + MORVANE_SAMPLE_DIR +
                                    "/sample.osr' --quiet --frames 30 --size 320x240 --step " + step + " --png '" +
                                    image + "' > '" + folder + "/out.txt' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        win32::WindowFrame frame;
        ASSERT_TRUE(d3d8::ReadFramePng(image.c_str(), &frame));
        auto pixel = [&](int x, int y) { return &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4]; };
        const uint8_t* sky = pixel(frame.width - 1, 0);
        long skyPixels = 0;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t* p = pixel(x, y);
                if (std::abs(p[0] - sky[0]) <= 6 && std::abs(p[1] - sky[1]) <= 6 && std::abs(p[2] - sky[2]) <= 6)
                    ++skyPixels;
            }
        EXPECT_LT(static_cast<double>(skyPixels) / (frame.width * frame.height), 0.55) << image;
    }
    fs::remove_all(folder);
}

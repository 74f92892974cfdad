// The sample project run as the player runs it, at a fixed step: after some frames its groups are
// saved back through the engine, and the saved project, loaded by a new engine, renders the same
// first frame as the original one. Run with long frames, its falling bodies come to rest on the
// ground rather than falling through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "d3d8/frame_png.h"
#include "frame_compare.h"
#include "morvane/channel_group.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "outside/matrix_channel.h"
#include "sample_engine.h"
#include "test_engine.h"
#include "win32/window.h"

namespace {

namespace fs = std::filesystem;
using sample_test::LoadedProject;

constexpr int kFramesBeforeSaving = 30;

// The folder of a group's file, which the system writes with "\\" separators.
std::string Folder(const char* file) {
    std::string path = file ? file : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    return fs::path(path).parent_path().string();
}

// Runs the project; returns its first presented frame and, in `folders`, the folder of every
// group it loaded. With `saveTo`, runs on and then saves every group into that folder under its
// own file name, with the project file beside them.
win32::WindowFrame FirstFrame(const std::string& project, std::vector<std::string>* folders,
                              const std::string& saveTo = "") {
    win32::WindowFrame first;
    HWND window = win32::CreateHeadlessWindow("Sample Test", 640, 480);
    EngineControl* control = LoadedProject(project, window, 1.0f);
    control->EngineLoop();
    if (const win32::WindowFrame* frame = win32::GetWindowFrame(window)) first = *frame;
    EngineInterface* engine = control->GetEngineInterface();
    for (int i = 0; i < engine->GetChannelGroupCount(); ++i)
        if (Vek_ChannelGroup* group = engine->GetChannelGroup(i))
            folders->push_back(Folder(group->GetChannelGroupFileName()));
    if (!saveTo.empty()) {
        for (int i = 1; i < kFramesBeforeSaving; ++i) control->EngineLoop();
        // The props group first: the start group's public call then names its new file.
        for (int i = engine->GetChannelGroupCount() - 1; i >= 0; --i) {
            Vek_ChannelGroup* group = engine->GetChannelGroup(i);
            if (!group || !group->GetChannelGroupFileName()) continue;
            std::string file = group->GetChannelGroupFileName();
            std::replace(file.begin(), file.end(), '\\', '/');
            const std::string name = fs::path(file).filename().string();
            EXPECT_TRUE(group->SaveChannelGroup((saveTo + "/" + name).c_str())) << name;
        }
        fs::copy_file(project, saveTo + "/" + fs::path(project).filename().string());
    }
    delete control;
    win32::DestroyHeadlessWindow(window);
    return first;
}

// The bodies the sample drops on the ground, with the height of their centre when they rest on it.
struct Dropped {
    const char* body;
    float restingHeight;
};
constexpr Dropped kDropped[] = {{"Box body", 0.45f},   {"Sphere body", 0.55f}, {"Cylinder body", 0.6f},
                                {"Cone body", 0.65f},  {"Torus body", 0.2f},   {"Polygon body", 0.05f},
                                {"Quad body", 0.05f}};

// Runs the sample for `frames` frames of `frameTime` (1.0 = 1/25 s) each and returns the height of
// every dropped body after the last.
std::vector<float> LastHeights(float frameTime, int frames) {
    std::vector<float> heights;
    HWND window = win32::CreateHeadlessWindow("Sample Test", 320, 240);
    EngineControl* control = LoadedProject(std::string(MORVANE_SAMPLE_DIR) + "/sample.osr", window, frameTime);
    for (int i = 0; i < frames; ++i) control->EngineLoop();
    Vek_ChannelGroup* start = control->GetEngineInterface()->GetChannelGroup(0);
    for (const Dropped& dropped : kDropped) {
        auto* body = start ? static_cast<Kro_MatrixChannel*>(start->GetChannel(dropped.body)) : nullptr;
        heights.push_back(body ? body->GetMatrix()._42 : NAN);
    }
    delete control;
    win32::DestroyHeadlessWindow(window);
    return heights;
}

}  // namespace

// The world takes frames of any length in steps of its fixed rate, so no body falls further in
// one step at 3/25 s or 40 s a frame than at 1/25 s, and every one lands and stays. (Stepped
// once a frame with the frame's time, the thin polygon and quad fell through the ground even at
// 1/25 s a frame, and at 3/25 s all but the cylinder did. From 30/25 s a frame the pendulum's
// pinned anchor, put back only once a frame, fell in the steps between and flung the bodies off.)
TEST(SampleProject, BodiesComeToRestOnTheGroundInLongFrames) {
    for (float frameTime : {1.0f, 3.0f, 10.0f, 30.0f, 100.0f, 1000.0f}) {
        const std::vector<float> heights = LastHeights(frameTime, 60);
        ASSERT_EQ(heights.size(), std::size(kDropped));
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], kDropped[i].restingHeight, 0.1f)
                << kDropped[i].body << " at a frame time of " << frameTime;
    }
}

TEST(SampleProject, SavedBackAfterFramesRendersTheSameFirstFrame) {
    const std::string sample = std::string(MORVANE_SAMPLE_DIR) + "/sample.osr";
    const std::string saved = TestEngine::FreshFolder();
    std::vector<std::string> originalFolders, reloadedFolders;
    win32::WindowFrame original = FirstFrame(sample, &originalFolders, saved);
    ASSERT_GT(original.width, 0) << "the sample presented no frame";
    ASSERT_TRUE(fs::exists(saved + "/start.grp") && fs::exists(saved + "/props.grp"));
    EXPECT_EQ(originalFolders.size(), 2u) << "the start group and the props group its public call loads";
    win32::WindowFrame reloaded = FirstFrame(saved + "/sample.osr", &reloadedFolders);
    // Both groups come from the saved files: the public call names the props group's new file.
    EXPECT_EQ(reloadedFolders.size(), 2u);
    for (const std::string& folder : reloadedFolders)
        EXPECT_EQ(fs::path(folder).filename(), fs::path(saved).filename()) << folder;

    const frame_compare::Tolerance tolerance;
    const frame_compare::Difference d = frame_compare::Compare(reloaded, original, tolerance);
    if (!d.Within(tolerance)) {
        d3d8::WriteFramePng(original, "sample-first-frame.png");
        d3d8::WriteFramePng(reloaded, "sample-reloaded-first-frame.png");
        frame_compare::WriteDifference(reloaded, original, tolerance, "sample-reloaded-difference.png");
    }
    EXPECT_TRUE(d.Within(tolerance)) << d.Describe();
    fs::remove_all(saved);
}

// The frame time base of the install folder, made privately through the engine as its users
// make it: one measurement per frame, the fixed step, and the step kept in its file record.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "outside/frame_time_source.h"
#include "test_engine.h"
#include "win32/clock.h"
#include "win32/environment.h"

namespace {

class TimeBase : public testing::Test {
protected:
    // A private instance: no group, no children; its owner deletes it.
    std::unique_ptr<FrameTimeSource> MakeTimeBase() {
        return std::unique_ptr<FrameTimeSource>(
            static_cast<FrameTimeSource*>(t.engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false)));
    }
    void NextFrame() { t.ext->IncreaseTreeCount(); }

    TestEngine t{MORVANE_TEST_INSTALL_DIR};
};

// Sets an environment variable of the emulated environment for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name(name) { SetEnvironmentVariableA(name, value); }
    ~ScopedVariable() { SetEnvironmentVariableA(name, nullptr); }

private:
    const char* name;
};

}  // namespace

TEST_F(TimeBase, MeasuresOncePerFrame) {
    auto clock = MakeTimeBase();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetFixedFrameTime(), 0.0f);
    NextFrame();
    EXPECT_EQ(clock->GetFrameTime(), 1.0f);  // the first measurement has nothing to measure from

    NextFrame();
    Sleep(80);  // two frame units at least
    float frame = clock->GetFrameTime();
    EXPECT_GE(frame, 2.0f);
    EXPECT_LT(frame, 1000.0f);
    Sleep(40);
    EXPECT_EQ(clock->GetFrameTime(), frame);  // the same value for every call of the frame

    NextFrame();
    Sleep(5);
    float next = clock->GetFrameTime();
    EXPECT_NE(next, frame);
    EXPECT_GE(next, 45.0f / 40.0f - 0.01f);  // the 40 ms and 5 ms slept since the previous measurement
}

TEST_F(TimeBase, FixedStepFromTheSetterAndTheEnvironment) {
    auto clock = MakeTimeBase();
    ASSERT_NE(clock, nullptr);
    clock->SetFixedFrameTime(0.5f);
    for (int frame = 0; frame < 3; ++frame) {
        NextFrame();
        Sleep(frame * 10);
        EXPECT_EQ(clock->GetFrameTime(), 0.5f);
    }
    clock->SetFixedFrameTime(0.0f);
    EXPECT_EQ(clock->GetFrameTime(), 0.5f);  // the frame already measured keeps its value
    NextFrame();
    EXPECT_EQ(clock->GetFrameTime(), 1.0f);  // back on the clock, which starts afresh
    clock->SetFixedFrameTime(-2.0f);
    EXPECT_EQ(clock->GetFixedFrameTime(), 0.0f);

    // The forms every number of the system takes: a sign, a point with a digit on one side only,
    // an exponent.
    for (const char* step : {"2.5", "+2.5", "2.50", ".25e1", "25E-1", "+250e-2"}) {
        ScopedVariable fixed(KRO_FIXED_FRAME_TIME_VARIABLE, step);
        auto deterministic = MakeTimeBase();
        ASSERT_NE(deterministic, nullptr);
        EXPECT_EQ(deterministic->GetFixedFrameTime(), 2.5f) << step;
        EXPECT_EQ(deterministic->GetFrameTime(), 2.5f) << step;
    }
    {
        ScopedVariable fixed(KRO_FIXED_FRAME_TIME_VARIABLE, "5.");
        auto deterministic = MakeTimeBase();
        ASSERT_NE(deterministic, nullptr);
        EXPECT_EQ(deterministic->GetFixedFrameTime(), 5.0f);
    }
    for (const char* bad : {"fast", "0", "-1", "-.5", "2x", "nan", "0x1", " 1", "1e39", ".", "1e", "1.2.3"}) {
        ScopedVariable fixed(KRO_FIXED_FRAME_TIME_VARIABLE, bad);
        t.output->Clear();
        auto ignored = MakeTimeBase();
        ASSERT_NE(ignored, nullptr);
        EXPECT_EQ(ignored->GetFixedFrameTime(), 0.0f) << bad;
        EXPECT_TRUE(t.output->Contains(
            std::string("Frame time base: ignored MORVANE_FIXED_FRAME_TIME, not a number above 0: ") + bad));
    }
}

// The fixed step is kept in a group file; a file's 0 (measured) leaves the step the environment
// chose, so a deterministic run stays deterministic whatever the project holds.
TEST_F(TimeBase, FixedStepRoundTripsThroughAGroupFile) {
    Vek_ChannelGroup* group = t.engine->CreateNewGroup("Time", false, 0);
    ASSERT_NE(group, nullptr);
    auto* fixed =
        static_cast<FrameTimeSource*>(t.engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, group, false));
    auto* measured =
        static_cast<FrameTimeSource*>(t.engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, group, false));
    ASSERT_TRUE(fixed && measured);
    fixed->SetFixedFrameTime(0.75f);
    std::string folder = TestEngine::FreshFolder();
    std::string file = folder + "/time.grp";
    ASSERT_TRUE(group->SaveChannelGroup(file.c_str()));

    ScopedVariable environment(KRO_FIXED_FRAME_TIME_VARIABLE, "2.5");
    Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Loaded");
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChannelCount(), 2);
    EXPECT_EQ(static_cast<FrameTimeSource*>(loaded->GetChannel(0))->GetFixedFrameTime(), 0.75f);
    EXPECT_EQ(static_cast<FrameTimeSource*>(loaded->GetChannel(1))->GetFixedFrameTime(), 2.5f);
    std::filesystem::remove_all(folder);
}

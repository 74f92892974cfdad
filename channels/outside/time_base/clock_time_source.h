#pragma once
// ClockTimeSource: the frame time base (FrameTimeSource) of this library.
#include <chrono>

#include "outside/frame_time_source.h"

class ClockTimeSource final : public FrameTimeSource {
public:
    static constexpr const char* kFixedStepTag = "TMFS";

    // Takes the fixed step from the environment variable when it holds a number greater than 0;
    // any other text there is reported and ignored.
    ClockTimeSource();

    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    float GetFrameTime() override;
    void SetFixedFrameTime(float step) override;
    float GetFixedFrameTime() override;

private:
    using Clock = std::chrono::steady_clock;

    float Measure();

    float fixedStep = 0.0f;
    float frameTime = 1.0f;
    bool measured = false;  // lastMeasurement holds a clock reading
    Clock::time_point lastMeasurement;
};

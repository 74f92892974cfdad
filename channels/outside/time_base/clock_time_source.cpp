/*
 * Supplies the frame time. While a fixed step is set, that step is the frame time. Otherwise it is
 * the steady clock's elapsed time since this instance's last measurement, in frame units of 1/25
 * s. GetFrameTime measures only when CheckRenderCount allows it and caches the result in
 * frameTime, so every later call in the same count returns the same value. The constructor takes
 * the step from the environment, and SaveChannel and LoadChannel keep it under its tag.
 */
#include "clock_time_source.h"

#include <cmath>
#include <limits>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/plain_value.h"
#include "win32/decimal.h"
#include "win32/environment.h"

namespace {
// Frames per second of the frame unit.
constexpr double kFrameUnitsPerSecond = 25.0;

bool IsStep(float step) { return std::isfinite(step) && step > 0.0f; }
}  // namespace

ClockTimeSource::ClockTimeSource() {
    SetChannelName("Frame Time");
    char text[64];
    // A return of 0 means the variable is unset or empty. A value too long for the buffer returns
    // a length of at least sizeof text, and text then holds nothing usable.
    DWORD length = GetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, text, sizeof text);
    if (length == 0) return;
    // A number by the rule of every number the system reads, within a float: "0x1" or " 1" is no step.
    double value = 0;
    const bool number = length < sizeof text && win32::ParseDecimal(text, &value) && value > 0 &&
                        value <= std::numeric_limits<float>::max();
    // The float maximum is checked before the cast so the conversion cannot overflow. IsStep then
    // rejects a value that becomes 0 as a float, such as 1e-50.
    if (number && IsStep(static_cast<float>(value)))
        fixedStep = static_cast<float>(value);
    else if (engine)
        engine->showErrorMessage("Frame time base: ignored MORVANE_FIXED_FRAME_TIME, not a number above 0:",
                                 length < sizeof text ? text : "(too long)");
}

float ClockTimeSource::GetFrameTime() {
    if (CheckRenderCount()) frameTime = Measure();
    return frameTime;
}

float ClockTimeSource::Measure() {
    if (fixedStep > 0.0f) return fixedStep;
    Clock::time_point now = Clock::now();
    float elapsed = 1.0f;
    if (measured)
        elapsed =
            static_cast<float>(std::chrono::duration<double>(now - lastMeasurement).count() * kFrameUnitsPerSecond);
    lastMeasurement = now;
    measured = true;
    return elapsed;
}

void ClockTimeSource::SetFixedFrameTime(float step) {
    fixedStep = IsStep(step) ? step : 0.0f;
    measured = false;  // the clock starts afresh when it is used again
}

float ClockTimeSource::GetFixedFrameTime() { return fixedStep; }

bool ClockTimeSource::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagFloat(kFixedStepTag, fixedStep);
    return true;
}

bool ClockTimeSource::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    float step = 0.0f;
    outside::LoadValueTag(loader, kFixedStepTag, &step, sizeof step, this);
    // Only a positive loaded step is applied, so a saved 0 leaves a step taken from the
    // environment in place.
    if (IsStep(step)) SetFixedFrameTime(step);
    return true;
}

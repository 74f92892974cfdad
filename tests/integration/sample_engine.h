#pragma once
// The sample project loaded in the test's own process, as the player loads it.
#include <gtest/gtest.h>

#include <string>

#include "morvane/engine_control.h"
#include "outside/frame_time_source.h"
#include "win32/clock.h"
#include "win32/environment.h"
#include "win32/window.h"

namespace sample_test {

// An engine on `window` with `project` loaded, every frame `frameTime` long (1.0 = 1/25 s; 0 or
// less: measured) and the random numbers seeded as the player's fixed step seeds them. The
// caller deletes it. As in the player, the step stays set for the whole run: groups that public
// calls load on later frames make their time bases then.
inline EngineControl* LoadedProject(const std::string& project, HWND window, float frameTime) {
    SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE,
                            frameTime > 0 ? std::to_string(frameTime).c_str() : nullptr);
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(MORVANE_TEST_INSTALL_DIR);
    control->SetOstrelRegKey("Software\\Morvane\\SampleTest");
    std::string commandLine = project;
    control->SetCommandLine(commandLine.data());
    char className[] = "Sample Test";
    EXPECT_TRUE(control->InitEngine(nullptr, className, window));
    win32::SeedRand(1);
    EXPECT_EQ(control->LoadProject(), KRO_PROJECT_LOADED) << project;
    return control;
}

}  // namespace sample_test

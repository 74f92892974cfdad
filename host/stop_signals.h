#pragma once
// SIGINT and SIGTERM ask the run to stop. The first one is noted (and wakes a pacing wait at
// once, whichever thread it lands on); a second one ends the process at once with 128 + its number.
#include <chrono>

namespace stop_signals {

// Installs the handlers; false when they could not be installed.
bool Install();
// The number of the first stop signal received; 0 while none came.
int Received();
// Waits until `deadline` or a stop signal, whichever comes first; false when a signal came.
bool WaitUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace stop_signals

#pragma once
// ODE's own messages and errors, routed to the engine's output. ODE ends the process after an
// error or an internal error whatever its handler does, unless the handler does not return: while
// a world's step runs on this thread (a Stepping lives), the handler throws StepFailed after its
// report, and the world abandons the step. Anywhere else the report says why before ODE ends it.

namespace ode_messages {
// Installs the handlers for ODE's messages, errors and internal errors. Each copy of this library
// loaded in the process has handlers of its own: a world installs them before each step, and
// takes them back (ODE's own printing is left) when it goes, lest they outlive their library.
void RouteToOutput();
void Unroute();

// What the handlers throw while a step runs.
struct StepFailed {};

// Marks a step running on this thread for as long as it lives.
class Stepping {
public:
    Stepping();
    ~Stepping();
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;
};
}  // namespace ode_messages

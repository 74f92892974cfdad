#pragma once
// ODE's own messages and errors, routed to the engine's output. ODE ends the process after an
// error or an internal error whatever its handler does, unless the handler does not return: while
// a world's step runs on this thread (a Stepping lives), the handler throws StepFailed after its
// report, and the world abandons the step. Anywhere else the report says why before ODE ends it.

namespace ode_messages {
// Installs the handlers for ODE's messages, errors and internal errors. ODE keeps one set for the
// process, while each copy of this library loaded in it (one per install folder) has handlers and
// a step count of its own: a world installs its copy's handlers before each step, so that the
// step's failure reaches the handler that knows of it, and takes them back when it goes (ODE's
// own printing is left), so that no report goes to an engine that has gone.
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

#pragma once
// ODE's own messages and errors, routed to the engine's output. ODE ends the process after an
// error or an internal error whatever its handler does; the report says why before it does.

namespace ode_messages {
// Installs the handlers for ODE's messages, errors and internal errors (once per process).
void RouteToOutput();
}  // namespace ode_messages

#include "ode_messages.h"

#include <cstdarg>
#include <cstdio>

#include <ode/ode.h>

#include "morvane/output.h"

namespace {

// Steps running on this thread.
thread_local int steps = 0;

void Report(bool error, const char* kind, int number, const char* text, va_list arguments) {
    char message[ShowDebugMessage::kMaxText + 1];
    int length = std::snprintf(message, sizeof message, "ODE %s %d: ", kind, number);
    if (length < 0 || length >= int(sizeof message)) length = 0;
    std::vsnprintf(message + length, sizeof message - size_t(length), text ? text : "", arguments);
    if (error) {
        ShowErrorMessage report;
        report(message);
    } else {
        ShowInfoMessage report;
        report(message);
    }
}

void Message(int number, const char* text, va_list arguments) { Report(false, "message", number, text, arguments); }
void Error(int number, const char* text, va_list arguments) {
    Report(true, "error", number, text, arguments);
    if (steps > 0) throw ode_messages::StepFailed{};
}
void InternalError(int number, const char* text, va_list arguments) {
    Report(true, "internal error", number, text, arguments);
    if (steps > 0) throw ode_messages::StepFailed{};
}

}  // namespace

namespace ode_messages {

void RouteToOutput() {
    dSetMessageHandler(Message);
    dSetErrorHandler(Error);
    dSetDebugHandler(InternalError);
}

void Unroute() {
    if (dGetMessageHandler() == Message) dSetMessageHandler(nullptr);
    if (dGetErrorHandler() == Error) dSetErrorHandler(nullptr);
    if (dGetDebugHandler() == InternalError) dSetDebugHandler(nullptr);
}

Stepping::Stepping() { ++steps; }
Stepping::~Stepping() { --steps; }

}  // namespace ode_messages

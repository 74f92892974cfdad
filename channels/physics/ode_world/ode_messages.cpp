#include "ode_messages.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include <ode/ode.h>

#include "morvane/output.h"

namespace {

// Steps running on each thread, kept in a thread key of this copy of the library rather than a
// thread_local: a thread_local of a library that is unloaded leaves a stale block in every thread
// that LeakSanitizer reads at exit, and its scan crashes when a later engine has loaded the
// libraries again. The key goes with the library; no world steps while it is unloaded.
class StepCount {
public:
    StepCount() { valid = pthread_key_create(&key, nullptr) == 0; }
    ~StepCount() {
        if (valid) pthread_key_delete(key);
    }
    StepCount(const StepCount&) = delete;
    StepCount& operator=(const StepCount&) = delete;

    intptr_t Get() const { return valid ? reinterpret_cast<intptr_t>(pthread_getspecific(key)) : 0; }
    void Add(intptr_t change) {
        if (valid) pthread_setspecific(key, reinterpret_cast<void*>(Get() + change));
    }

private:
    pthread_key_t key{};
    bool valid = false;
};

StepCount steps;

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
    if (steps.Get() > 0) throw ode_messages::StepFailed{};
}
void InternalError(int number, const char* text, va_list arguments) {
    Report(true, "internal error", number, text, arguments);
    if (steps.Get() > 0) throw ode_messages::StepFailed{};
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

Stepping::Stepping() { steps.Add(1); }
Stepping::~Stepping() { steps.Add(-1); }

}  // namespace ode_messages

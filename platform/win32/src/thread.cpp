/*
 * Wraps std::thread with Win32-style failure reporting through SetLastError and ids taken from a
 * process-wide counter, nonzero only while a thread is attached. FailThreadStarts makes a given
 * number of later Start calls fail as if memory ran out. RunWithStack runs one routine on a
 * pthread with a chosen stack size and waits for it to return.
 */
#include "win32/thread.h"

#include <pthread.h>

#include <atomic>

#include "win32/module.h"

namespace {
std::atomic<DWORD> nextThreadId{1};
std::atomic<int> failingStarts{0};

// The weak exchange reloads left after a lost race, so each concurrent start uses up exactly one
// armed failure.
bool TakeInjectedFailure() {
    int left = failingStarts.load();
    while (left > 0)
        if (failingStarts.compare_exchange_weak(left, left - 1)) return true;
    return false;
}
}  // namespace

namespace win32 {

Thread::~Thread() { Detach(); }

bool Thread::Start(ThreadRoutine routine, void* argument) {
    if (!routine || thread.joinable() || TakeInjectedFailure()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    try {
        thread = std::thread(routine, argument);
    } catch (...) {  // std::system_error when the system has no room for another thread
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    id = nextThreadId.fetch_add(1);
    return true;
}

void Thread::Join() {
    // Joining from the thread itself is skipped, and the id then stays set.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    if (!thread.joinable()) id = 0;
}

void Thread::Detach() {
    if (thread.joinable()) thread.detach();
    id = 0;
}

void FailThreadStarts(int count) { failingStarts.store(count > 0 ? count : 0); }

bool RunWithStack(size_t stackBytes, ThreadRoutine routine, void* argument) {
    if (!routine) return false;
    struct Call {
        ThreadRoutine routine;
        void* argument;
    } call{routine, argument};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                   pthread_create(&thread, &attributes, [](void* c) -> void* {
                       auto* call = static_cast<Call*>(c);
                       call->routine(call->argument);
                       return nullptr;
                   }, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace win32

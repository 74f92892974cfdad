#include "stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace stop_signals {

namespace {

// Written by the handler on whichever thread the signal lands, read by the engine's thread: an
// atomic, so that it is shared without a race, and one that is lock-free, so that the handler may
// touch it (a volatile std::sig_atomic_t is safe within one thread only).
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is written in a signal handler");
// A pipe the handler writes one byte into: a wait polls its read end. Both ends are set before the
// handlers are installed and the engine's thread is started, and never change.
int wakeRead = -1;
int wakeWrite = -1;

void OnStop(int number) {
    const int saved = errno;  // the interrupted code's errno is left as it was
    int none = 0;
    if (!received.compare_exchange_strong(none, number)) _exit(128 + number);
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(wakeWrite, &byte, 1);
    }
    errno = saved;
}

}  // namespace

bool Install() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a read from the terminal (the file dialog) ends too
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

int Received() { return received.load(); }

bool WaitUntil(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (received.load() == 0) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) return true;
        // poll's timeout is an int of milliseconds: long waits are taken in pieces.
        const auto ms = std::min<long long>(duration_cast<milliseconds>(left).count() + 1, 60'000);
        pollfd wake = {wakeRead, POLLIN, 0};
        poll(&wake, 1, static_cast<int>(ms));
    }
    return false;
}

}  // namespace stop_signals

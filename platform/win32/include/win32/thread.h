#pragma once
// Threads. There is no forced termination: a thread is asked to stop by the code that runs on it,
// waited for (Join), or let go (Detach) when it does not stop. Starting a thread never throws.
#include <cstddef>
#include <thread>

#include "win32/types.h"

constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

namespace win32 {

using ThreadRoutine = void (*)(void* argument);

class WIN32_API Thread {
public:
    Thread() = default;
    // A thread still held is let go, never waited for.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs routine(argument) on a new thread at once. False, with the last error set
    // (GetLastError), when no thread could be made or one is still held.
    bool Start(ThreadRoutine routine, void* argument);
    bool Held() const { return thread.joinable(); }
    // A number that names the thread in reports; 0 when none is held.
    DWORD Id() const { return id; }
    // Waits until the held thread has ended and lets go of it.
    void Join();
    // Lets go of the held thread; it runs on without an owner.
    void Detach();

private:
    std::thread thread;
    DWORD id = 0;
};

// Runs routine(argument) on a new thread whose stack is `stackBytes` long and waits until it has
// ended. The stack is reserved address space: its pages are taken only as the thread reaches
// them. False, with routine not run, when no such thread could be made.
WIN32_API bool RunWithStack(size_t stackBytes, ThreadRoutine routine, void* argument);

// Tests: the next `count` calls of Thread::Start fail as if the system had no room for a thread.
WIN32_API void FailThreadStarts(int count);

}  // namespace win32

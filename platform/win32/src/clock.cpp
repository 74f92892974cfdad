/*
 * Tick counts are measured from a steady clock captured at startup. Rand shares one generator
 * state across all threads, which advance it atomically; SeedRand resets that state.
 */
#include "win32/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
const auto processStart = std::chrono::steady_clock::now();
std::atomic<uint32_t> randState{1};
}  // namespace

DWORD GetTickCount() {
    auto elapsed = std::chrono::steady_clock::now() - processStart;
    // Only the low 32 bits are kept, so the count wraps after about 49.7 days.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace win32 {

int Rand() {
    // The classic linear congruential generator with 15-bit results.
    uint32_t state = randState.load(std::memory_order_relaxed), next;
    do {
        next = state * 214013u + 2531011u;
    } while (!randState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    // Bits 16 to 30 of the new state give 0 to 32767.
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void SeedRand(unsigned int seed) { randState.store(seed, std::memory_order_relaxed); }

}  // namespace win32

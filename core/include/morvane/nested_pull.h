#pragma once
// How deep pulls may nest. A channel that computes pulls its children inside its own pull, so a
// chain of N channels (or a loop of channels that ignore the tree count) nests N pulls on the
// calling thread's stack. A pull is allowed while the thread has stack left beyond a safety
// margin, which keeps room for the work a channel does between two pulls (drawing, reports);
// the depth a chain may reach is therefore bounded by the thread's stack, not by a count.
// A refused pull computes nothing: the channel keeps its last values, the engine's output gets
// one report per frame, and the frame goes on. Vek_Channel::CheckRenderCount asks this for every
// channel that is about to compute, so every recursive path of every channel library shares it;
// hosts that want deep graphs run their frames on a thread with a large stack.
#include <cstddef>
#include <cstdint>

#include "morvane/api.h"

class Vek_Channel;

namespace morvane {

// The lowest address at which a pull of the calling thread may start; 0 until the thread's first
// check has read its stack. Kept in the engine library's static thread block (initial-exec), so
// that the check below reads it in every channel library with two loads and no call.
extern MORVANE_API __thread uintptr_t nestedPullFloor __attribute__((tls_model("initial-exec")));

// The whole check: reads the thread's stack extent on its first call, and reports a refused pull
// through `channel`'s engine (at most once per frame of that engine).
MORVANE_API bool CheckNestedPull(Vek_Channel* channel);

// True when the calling thread has stack left for one more nested pull. Otherwise false, after
// the report.
inline bool NestedPullAllowed(Vek_Channel* channel) {
    const uintptr_t floor = nestedPullFloor;
    return (floor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) >= floor) ||
           CheckNestedPull(channel);
}

// How many computations of channels that ignore the tree count one frame of an engine allows.
// Such a channel computes on every call, so channels that ignore it and are linked to each other
// more than once (in a loop, or a ladder of double links) double their calls at every step, and
// a frame would not end. Past this many, such channels compute nothing for the rest of the frame,
// with one report per frame; a graph of a few million channels still computes whole.
constexpr int kRepeatedPullsPerFrame = 1 << 22;

// Counts a computation of `channel`, which ignores the tree count, against its engine's frame;
// false past the frame's bound, after the report.
MORVANE_API bool CheckRepeatedPull(Vek_Channel* channel);

// The stack a pull leaves unused on a thread of `stackSize` bytes.
MORVANE_API size_t NestedPullMargin(size_t stackSize);

}  // namespace morvane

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

#include "morvane/api.h"

class Vek_Channel;

namespace morvane {

// True when the calling thread has stack left for one more nested pull. Otherwise false, after
// reporting through `channel`'s engine (at most once per frame of that engine).
MORVANE_API bool NestedPullAllowed(Vek_Channel* channel);

// The stack a pull leaves unused on a thread of `stackSize` bytes.
MORVANE_API size_t NestedPullMargin(size_t stackSize);

}  // namespace morvane

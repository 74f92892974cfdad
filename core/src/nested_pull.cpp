// The stack bound on nested pulls: each thread reads its own stack's extent once; the inline check
// compares the frame address of every pull against the lowest allowed address kept here for the
// thread, and calls in only for a thread's first pull and for pulls below that address. Also the
// frame's bound on computations of channels that ignore the tree count.
#include "morvane/nested_pull.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include "engine.h"
#include "morvane/engine_interface.h"
#include "morvane/vek_channel.h"

namespace morvane {

namespace {

constexpr size_t kMinMargin = 64 * 1024;
constexpr size_t kMaxMargin = 1024 * 1024;

// The extent of the calling thread's stack, read once per thread. A thread whose extent cannot be
// read (or a pull running on a stack outside it, such as a signal stack) is not bounded here.
struct StackExtent {
    uintptr_t bottom = 0;  // the stack's lowest address
    uintptr_t lowest = 0;  // lowest address a pull may start at; 0 when unknown
    uintptr_t top = 0;
};

StackExtent ReadStackExtent() {
    StackExtent extent;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return extent;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &base, &size) == 0 && base && size > 0) {
        const auto low = reinterpret_cast<uintptr_t>(base);
        extent.bottom = low;
        extent.lowest = low + NestedPullMargin(size);
        extent.top = low + size;
    }
    pthread_attr_destroy(&attributes);
    return extent;
}

// Reports a refused pull through the channel's engine, once per frame of that engine.
void ReportRefusedPull(Vek_Channel* channel) {
    EngineInterface* facade = channel ? channel->engine : nullptr;
    if (!facade || (facade->engine && !facade->engine->NoteDeepPullReport())) return;
    const char* name = channel->GetChannelName();
    facade->showErrorMessage("Channels nested too deeply for the stack: pull ended at channel", name ? name : "");
}

}  // namespace

bool CheckRepeatedPull(Vek_Channel* channel) {
    EngineInterface* facade = channel ? channel->engine : nullptr;
    Engine* engine = facade ? facade->engine : nullptr;
    if (!engine || engine->NoteRepeatedPull()) return true;
    if (engine->NoteRepeatedPullReport()) {
        const char* name = channel->GetChannelName();
        facade->showErrorMessage("Channels that ignore the tree count computed too often in one frame: pull ended at channel",
                                 name ? name : "");
    }
    return false;
}

size_t NestedPullMargin(size_t stackSize) {
    return std::min(std::clamp(stackSize / 4, kMinMargin, kMaxMargin), stackSize / 2);
}

__thread uintptr_t nestedPullFloor = 0;

bool CheckNestedPull(Vek_Channel* channel) {
    static thread_local const StackExtent extent = ReadStackExtent();
    // A thread whose stack is unknown is not bounded here (1 lets every pull through).
    nestedPullFloor = extent.lowest ? extent.lowest : 1;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here >= extent.lowest || here >= extent.top || here < extent.bottom) return true;
    ReportRefusedPull(channel);
    return false;
}

}  // namespace morvane

#pragma once
// What the core benchmarks share: the build's install folder, the value channel types, the
// in-process pull channel type, and a host with that type registered.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_host.h"
#include "fake_library.h"
#include "morvane/vek_channel.h"
#include "win32/guid.h"

namespace bench {

// The install folder of the build these benchmarks belong to.
inline const char* BuiltInstall() { return MORVANE_BENCH_INSTALL_DIR; }

inline const GUID kFloatType = win32::MakeGuid("38A92F0B-AC6E-138B-8D30-B9EDE4F761D8");
inline const GUID kVectorType = win32::MakeGuid("E0544612-D451-A211-7D9F-97618D64BDEF");
inline const GUID kMatrixType = win32::MakeGuid("A63CF26F-EEF8-2C3B-886C-A61DC20DB9A5");
inline const GUID kTextType = win32::MakeGuid("2CBA40D2-0F31-E3FD-93E0-EFD2E9777DFF");
// The in-process pull channel's type.
inline const GUID kPullType = win32::MakeGuid("B7000000-0000-4000-8000-0000000000B1");

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A channel that computes at most once per frame and then pulls every child, the way scene
// channels do. Beside the engine's links it carries the same tree as plain pointers, so that the
// hand-written reference makes the same virtual calls on the same objects without the engine.
class PullChannel : public Vek_Channel {
public:
    PullChannel() {
        SetChildCreationCount(0);
        ChildCreation list;  // one list link taking any channel
        SetChildCreateType(list, 0);
    }

    void CallChannel() override {
        if (!CheckRenderCount()) return;
        ++computed;
        const int n = GetChildCount();
        for (int i = 0; i < n; ++i)
            if (Vek_Channel* child = GetChild(i)) child->CallChannel();
    }

    // The reference: the same traversal with a plain frame number and plain child pointers.
    virtual void PlainCall(const int* frame) {
        if (plainFrame == *frame) return;
        plainFrame = *frame;
        ++plainComputed;
        for (PullChannel* child : plainChildren) child->PlainCall(frame);
    }

    long computed = 0;
    long plainComputed = 0;
    int plainFrame = -1;
    std::vector<PullChannel*> plainChildren;
};

// Registers the pull channel's in-process library and puts its type into the engine's registry.
inline bool RegisterPullType(host::Engine& host) {
    ChannelType type = fakes::MakeType("Pull", kPullType);
    std::string file = fakes::LibraryFileName(kPullType);
    if (!fakes::RegisterLibrary(file, type, [] { return new PullChannel; })) return false;
    auto* item = new ChannelListItem;
    item->type = type;
    item->path.SetString((host.installDir + "\\channels\\" + file).c_str());
    item->onDisk = true;
    if (!host.ext->GetChannelList()->AddItem(item)) delete item;
    return true;
}

// One engine for the process on a copy of the build's install folder, with the pull type registered.
inline host::Engine& PullHost() {
    static host::Engine* engine = [] {
        auto* e = new host::Engine(host::CopyInstall("bench", BuiltInstall()));
        RegisterPullType(*e);
        return e;
    }();
    return *engine;
}

}  // namespace bench

#pragma once
// What the physics benchmarks share: the engine of the core benchmarks (a copy of the build's
// install folder, the pull channel type registered) with every time base made at a fixed frame
// time of 1.0 (1/25 s), so that the engine's world steps exactly as far as the references do;
// channels made through the engine; and ODE made ready for the references on this thread.
#include <ode/ode.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "bench_common.h"
#include "outside/frame_time_source.h"
#include "scene/object_data_channel.h"
#include "win32/environment.h"

namespace bench {

inline host::Engine& PhysicsHost() {
    static host::Engine* engine = [] {
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
        dInitODE2(0);
        dAllocateODEDataForThread(dAllocateMaskAll);
        return &PullHost();
    }();
    return *engine;
}

// The processor time this thread has used, in seconds: the machine is shared, and engine and
// reference run on this one thread, so their times do not count the waits for a core.
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A channel of `type` made by the engine in `group` (no children), as the class the caller names.
template <class Channel>
Channel* MakeChannel(const GUID& type, Vek_ChannelGroup* group) {
    return static_cast<Channel*>(PhysicsHost().engine->InitChannelFromType(type, group, false));
}

// Fills `data` with a triangle list of `vertices` (object space) and `indices`, three a triangle.
inline void SetTriangleList(Kro_DX8_ObjectDataChannel* data, const std::vector<D3DXVECTOR3>& vertices,
                            const std::vector<uint16_t>& indices) {
    constexpr int kTriangleList = 4;
    data->SetVertexCount(int(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) data->SetVertexPosition(vertices[i], int(i));
    data->SetIndexCount(int(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i) data->SetIndex(indices[i], int(i));
    data->SetPolygonType(kTriangleList);
}

// A group that the engine deletes when this goes out of scope.
class ScopedGroup {
public:
    explicit ScopedGroup(const char* name) : group(PhysicsHost().engine->CreateNewGroup(name, false, 0)) {}
    ~ScopedGroup() {
        if (group) PhysicsHost().engine->DeleteChannelGroup(group->GetGroupIndex());
    }
    ScopedGroup(const ScopedGroup&) = delete;
    ScopedGroup& operator=(const ScopedGroup&) = delete;

    Vek_ChannelGroup* group;
};

}  // namespace bench

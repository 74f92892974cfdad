#pragma once
// Everything the device keeps between calls, on the CPU side.
#include <array>

#include "d3d8/device_interface.h"

namespace d3d8 {

class Texture;
class VertexBuffer;
class IndexBuffer;

constexpr DWORD kMaxLights = 8;
constexpr DWORD kTransformSlots = 260;  // VIEW .. WORLD3

struct LightSlot {
    D3DLIGHT8 light{};
    bool set = false;
    BOOL enabled = FALSE;
};

struct DeviceState {
    std::array<DWORD, D3DRS_COUNT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DMAXTEXTURESTAGES> stageStates{};
    std::array<Texture*, D3DMAXTEXTURESTAGES> textures{};  // each holds a reference
    std::array<D3DMATRIX, kTransformSlots> transforms{};
    D3DVIEWPORT8 viewport{};
    D3DMATERIAL8 material{};
    std::array<LightSlot, kMaxLights> lights{};
    DWORD vertexShader = 0;
    VertexBuffer* stream0 = nullptr;  // holds a reference
    UINT stream0Stride = 0;
    IndexBuffer* indices = nullptr;  // holds a reference
    UINT baseVertexIndex = 0;
    // Bumped whenever a light or the view changes, so a renderer knows to re-specify lights.
    uint64_t lightsVersion = 0;
};

// Direct3D 8's values at creation and reset (references are not touched: unbind first).
void SetDefaultStates(DeviceState& state, const D3DPRESENT_PARAMETERS& parameters, bool softwareProcessing);

bool IsRenderState(DWORD state);
bool IsStageState(DWORD type);
// Index into DeviceState::transforms, or -1 for a slot the device does not have.
int TransformSlot(DWORD state);

// Row-vector product a × b (a acts first).
D3DMATRIX MatrixProduct(const D3DMATRIX& a, const D3DMATRIX& b);

inline DWORD FloatBits(float f) {
    DWORD d;
    static_assert(sizeof d == sizeof f);
    __builtin_memcpy(&d, &f, sizeof d);
    return d;
}
inline float BitsFloat(DWORD d) {
    float f;
    __builtin_memcpy(&f, &d, sizeof f);
    return f;
}

}  // namespace d3d8

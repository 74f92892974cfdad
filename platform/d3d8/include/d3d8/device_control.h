#pragma once
// What tests and tools can do to the device stand-in beyond Direct3D's own calls: inject
// failures, lose the device, read the call log, and choose whether draws reach the renderer.
#include <string>
#include <vector>

#include "d3d8/device_interface.h"
#include "d3d8/direct3d_interface.h"

namespace d3d8 {

enum class Fault {
    CreateDevice,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateTexture,
    Lock,      // vertex and index buffer locks
    LockRect,  // texture locks
    SetTexture,
    Reset,
    Present,
    Create,  // Direct3DCreate8 returns null (taken from GlobalFaults only)
    CheckDeviceFormat,
    Renderer,  // a device's renderer (OpenGL) cannot be made; any code
    Count
};

// Injected failures, shared by a Direct3D object and every device it creates.
class D3D8_API Faults {
public:
    // The next `times` calls of that kind fail with `code` (a negative `times` means every call).
    void Inject(Fault fault, HRESULT code, int times = 1);
    void Clear();
    // D3D_OK, or the injected code (used up by this call).
    HRESULT Take(Fault fault);

private:
    struct Entry {
        HRESULT code = 0;
        int remaining = 0;
    };
    Entry entries_[static_cast<int>(Fault::Count)];
};

// The largest width and height of a device's back buffer (and so of a window it presents into).
inline constexpr unsigned kMaxBackBufferSide = 8192;

struct Options {
    bool useRenderer = true;  // false: record only, even when OpenGL is available
    // True: a device that is to draw and cannot (no OpenGL, or no back buffer of the size asked
    // for) is not made, or not reset: CreateDevice and Reset fail with D3DERR_OUTOFVIDEOMEMORY,
    // and LastRendererError says why. False: such a device records only.
    bool requireRenderer = false;
};

// Options for Direct3D objects created from now on by Direct3DCreate8.
D3D8_API void SetDefaultOptions(const Options& options);
D3D8_API Options GetDefaultOptions();

// Faults that every Direct3D object and device consults when it has none of that kind injected
// itself. Tests inject here what must hit objects that do not exist yet (a device made later by
// the code under test); clear it when done.
D3D8_API Faults& GlobalFaults();

// Null when the object is not one of ours.
D3D8_API Faults* FaultsOf(IDirect3D8* d3d);
D3D8_API Faults* FaultsOf(IDirect3DDevice8* device);

// TestCooperativeLevel then answers D3DERR_DEVICELOST `lostAnswers` times, then
// D3DERR_DEVICENOTRESET until a Reset succeeds. Present fails with D3DERR_DEVICELOST meanwhile.
D3D8_API void LoseDevice(IDirect3DDevice8* device, int lostAnswers);

// One line per device call, e.g. "SetRenderState(7, 1)"; off until enabled.
D3D8_API void EnableCallLog(IDirect3DDevice8* device, bool enable);
D3D8_API std::vector<std::string> GetCallLog(IDirect3DDevice8* device);
D3D8_API void ClearCallLog(IDirect3DDevice8* device);

// True when the device's draws reach an OpenGL renderer (pixels), false when it records only.
D3D8_API bool HasRenderer(IDirect3DDevice8* device);
// How many renderers (OpenGL contexts) the device has made: one at creation; a reset keeps it.
D3D8_API int RendererBuilds(IDirect3DDevice8* device);
// Why no renderer could be made (empty when there is one or it was not asked for).
D3D8_API std::string RendererError(IDirect3DDevice8* device);
// Why the last renderer that could not be made was not, for any device of the process; empty
// while none failed.
D3D8_API std::string LastRendererError();

}  // namespace d3d8

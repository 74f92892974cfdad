/*
 * Declares the device that stands behind IDirect3DDevice8, together with the control accessors
 * that device_control functions use and the bookkeeping that resources call into. Calls are
 * written to a call log only while logging is enabled. Loss state, scene state and the counts of
 * references and live resources decide which calls succeed and when the object deletes itself.
 */
#pragma once
// The device: validates and records every call, keeps all state and resources on the CPU side,
// and hands draws to a renderer when it has one.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d8/device_control.h"
#include "device_state.h"
#include "renderer.h"
#include "call_log.h"
#include "state_block.h"

namespace d3d8 {

class Direct3D;
class ResourceBase;

// Lifetime depends on both refs_ and liveResources_, not only on COM references.
class RecordingDevice final : public IDirect3DDevice8 {
public:
    // The new device starts with one reference held by its creator.
    RecordingDevice(Direct3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                    const D3DPRESENT_PARAMETERS& parameters, std::shared_ptr<Faults> faults, const Options& options);
    ~RecordingDevice();

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirect3DDevice8
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** out) override;
    HRESULT GetDeviceCaps(D3DCAPS8* out) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* out) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** out) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** out) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** out) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* out) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* out) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* out) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* out) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* out) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* out) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* token) override;
    HRESULT ApplyStateBlock(DWORD token) override;
    HRESULT CaptureStateBlock(DWORD token) override;
    HRESULT DeleteStateBlock(DWORD token) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** out) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* out) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT SetVertexShader(DWORD fvf) override;
    HRESULT GetVertexShader(DWORD* out) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** out, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** out, UINT* baseVertexIndex) override;

    // Control (device_control.h)
    Faults& DeviceFaults() { return *faults_; }
    // Sets the loss state and how many TestCooperativeLevel answers stay lost.
    void Lose(int lostAnswers);
    // Only toggles recording; entries already logged are kept.
    void EnableLog(bool enable) { logging_ = enable; }
    // A mutable reference, so ClearCallLog can empty it in place.
    std::vector<std::string>& Log() { return log_; }
    bool HasRenderer() const { return renderer_ != nullptr; }
    // False when the device was to draw, had to (Options::requireRenderer), and cannot.
    bool DrawsAsAsked() const { return renderer_ || !options_.useRenderer || !options_.requireRenderer; }
    const std::string& RendererError() const { return rendererError_; }
    int RendererBuilds() const { return rendererBuilds_; }
    // Read-only view of the current bindings and states.
    const DeviceState& State() const { return state_; }

    // Resources report their birth and death here.
    void Adopt(ResourceBase* resource);
    // Called as a resource dies. It drops renderer caches and may delete the device.
    void Orphan(ResourceBase* resource);

private:
    // None is normal. Lost answers DEVICELOST for a counted number of checks, then NotReset holds
    // until a Reset.
    enum class Loss { None, Lost, NotReset };

    // Arguments are formatted into text only while logging is on, although they are still passed
    // by value.
    template <typename... Args>
    void Record(const char* call, Args... args);
    void ApplyParameters(const D3DPRESENT_PARAMETERS& parameters);
    void UnbindAll();
    void UnbindStreams();
    void BindTexture(DWORD stage, class Texture* texture);
    HRESULT Draw(DrawCall draw);
    void MaybeDestroy();

    // The constructor takes no COM reference on it.
    Direct3D* d3d_;
    D3DDEVICE_CREATION_PARAMETERS creation_;
    // The last accepted parameters, as completed by Reset or construction.
    D3DPRESENT_PARAMETERS parameters_{};
    // Shared, so several devices may use one fault set.
    std::shared_ptr<Faults> faults_;
    Options options_;
    std::unique_ptr<Renderer> renderer_;
    std::string rendererError_;
    // Number of renderers built, which shows whether Reset rebuilt or only resized.
    int rendererBuilds_ = 0;
    DeviceState state_;

    // Starts at 1 for the creator's reference.
    ULONG refs_ = 1;
    int liveResources_ = 0;
    // Reset returns D3DERR_INVALIDCALL while this is above zero.
    int liveDefaultPool_ = 0;
    // Present refuses while this is true, and Reset clears it.
    bool inScene_ = false;
    BOOL cursorShown_ = FALSE;
    Loss loss_ = Loss::None;
    // Remaining TestCooperativeLevel answers before Lost turns into NotReset.
    int lostAnswers_ = 0;

    bool logging_ = false;
    std::vector<std::string> log_;

    // Cleared on the last Release and on Reset, and while it is recording, Reset is refused.
    StateBlocks blocks_;
};

template <typename... Args>
void RecordingDevice::Record(const char* call, Args... args) {
    if (logging_) log_.push_back(CallText(call, args...));
}

}  // namespace d3d8

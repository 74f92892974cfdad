/*
 * Implements the device's lifetime, reset, loss and presentation logic, its resource creation, and
 * the fault-injection and control entry points. Each creation call first nulls the output, then
 * consumes any injected fault, then checks its arguments, and only then allocates. The device is
 * deleted only when both its external reference count and its count of live resources are zero, so
 * resources can outlive the last Release. Loss moves from Lost to NotReset, and Reset returns it
 * to None. A renderer that cannot be built is recorded both on the device and in a process-wide
 * last-error string.
 */
#include "recording_device.h"

#include <mutex>
#include <new>

#include "buffers.h"
#include "direct3d.h"
#include "texture.h"

namespace d3d8 {

namespace {

// 64u << 20 is 67,108,864 bytes, the largest vertex or index buffer length accepted.
constexpr UINT kMaxBufferBytes = 64u << 20;
constexpr UINT kMaxTextureSide = 4096;

// Any other pool value makes a create call return D3DERR_INVALIDCALL.
bool ValidPool(D3DPOOL pool) { return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM; }

// Null output first, then the injected failure if any.
template <class T>
HRESULT BeginCreate(Faults& faults, Fault fault, T** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Take returns D3D_OK when no fault is pending, which lets the caller go on; on an injected
    // failure the caller still holds a null output.
    return faults.Take(fault);
}

// Maps std::bad_alloc to D3DERR_OUTOFVIDEOMEMORY. If new throws, the assignment never happens, so
// *out keeps the null that BeginCreate wrote.
template <class Made, class Out, class... Args>
HRESULT Make(Out** out, Args&&... args) {
    try {
        *out = new Made(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

// Function-local statics are built on first use and are shared by every device in the process.
std::mutex& LastRendererErrorLock() {
    static std::mutex lock;
    return lock;
}

std::string& LastRendererErrorText() {
    static std::string text;
    return text;
}

// Overwrites the text, so only the most recent renderer failure from any device is kept.
void KeepRendererError(const std::string& error) {
    std::lock_guard guard(LastRendererErrorLock());
    LastRendererErrorText() = error;
}

template <class T>
void ReleaseBinding(T*& binding) {
    // Nulling the slot after Release makes a second call on the same binding do nothing.
    if (binding) binding->Release();
    binding = nullptr;
}

}  // namespace

RecordingDevice::RecordingDevice(Direct3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                 const D3DPRESENT_PARAMETERS& parameters, std::shared_ptr<Faults> faults,
                                 const Options& options)
    : d3d_(d3d), creation_(creation), faults_(std::move(faults)), options_(options) {
    // Paired with DeviceGone in the destructor.
    d3d_->DeviceBorn();
    ApplyParameters(parameters);
}

RecordingDevice::~RecordingDevice() {
    // The renderer is reset explicitly so that it is torn down before DeviceGone runs, not after
    // the destructor body.
    renderer_.reset();
    d3d_->DeviceGone();
}

void RecordingDevice::ApplyParameters(const D3DPRESENT_PARAMETERS& parameters) {
    parameters_ = parameters;
    // Every reset restores default states, so state set before a Reset does not carry over.
    SetDefaultStates(state_, parameters_, creation_.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // A reset keeps the renderer (its context and uploads) and only resizes its back buffer.
    if (renderer_ && renderer_->Resize(parameters_.BackBufferWidth, parameters_.BackBufferHeight)) return;
    // Reached when there is no renderer yet or Resize failed; the renderer is then rebuilt from
    // scratch.
    renderer_.reset();
    rendererError_.clear();
    // An injected renderer fault is taken only when a renderer is wanted, so it consumes one count
    // from the fault entry.
    if (options_.useRenderer && faults_->Take(Fault::Renderer) != D3D_OK)
        rendererError_ = "an injected renderer failure";
    else if (options_.useRenderer)
        renderer_ = CreateGlRenderer(parameters_.BackBufferWidth, parameters_.BackBufferHeight, &rendererError_);
    // Counts successful builds only; a successful Resize returns early and does not count.
    if (renderer_) ++rendererBuilds_;
    // Publishing the failure lets LastRendererError report it even after this device is gone.
    if (options_.useRenderer && !renderer_) KeepRendererError(rendererError_);
}

HRESULT RecordingDevice::QueryInterface(REFIID, void** out) {
    if (out) *out = nullptr;
    // Every interface query fails, and a non-null output is cleared.
    return E_NOINTERFACE;
}

ULONG RecordingDevice::AddRef() { return ++refs_; }

ULONG RecordingDevice::Release() {
    ULONG left = --refs_;
    if (left == 0) {
        // Nobody outside holds the device: let go of what it holds so resources can go too.
        AddRef();  // stay alive while bindings are released (they may orphan resources)
        UnbindAll();
        blocks_.Clear();
        --refs_;
        // MaybeDestroy may delete this, which is why the return value comes from the local left.
        MaybeDestroy();
    }
    return left;
}

void RecordingDevice::MaybeDestroy() {
    // With resources still alive, the last Orphan call performs the delete instead.
    if (refs_ == 0 && liveResources_ == 0) delete this;
}

void RecordingDevice::Adopt(ResourceBase* resource) {
    ++liveResources_;
    // Default-pool resources are counted apart because Reset refuses while any are alive.
    if (resource->Pool() == D3DPOOL_DEFAULT) ++liveDefaultPool_;
}

void RecordingDevice::Orphan(ResourceBase* resource) {
    if (renderer_) renderer_->Forget(resource->Id());
    --liveResources_;
    if (resource->Pool() == D3DPOOL_DEFAULT) --liveDefaultPool_;
    // Must come last, because it may delete the device.
    MaybeDestroy();
}

void RecordingDevice::UnbindAll() {
    // Clears every texture stage through BindTexture, then the vertex and index bindings.
    for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) BindTexture(stage, nullptr);
    UnbindStreams();
}

void RecordingDevice::UnbindStreams() {
    ReleaseBinding(state_.stream0);
    ReleaseBinding(state_.indices);
    state_.stream0Stride = 0;
    state_.baseVertexIndex = 0;
}

void RecordingDevice::Lose(int lostAnswers) {
    // Lose(2) answers DEVICELOST on the next two TestCooperativeLevel calls and then
    // DEVICENOTRESET. A zero or negative count goes straight to NotReset.
    loss_ = lostAnswers > 0 ? Loss::Lost : Loss::NotReset;
    lostAnswers_ = lostAnswers;
}

HRESULT RecordingDevice::TestCooperativeLevel() {
    Record("TestCooperativeLevel");
    if (loss_ == Loss::Lost) {
        // The answer that drops the count to zero still reports lost, and the state becomes
        // NotReset only for the calls after it.
        if (--lostAnswers_ <= 0) loss_ = Loss::NotReset;
        return D3DERR_DEVICELOST;
    }
    return loss_ == Loss::NotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

// A fixed 256 MiB, whatever has been allocated.
UINT RecordingDevice::GetAvailableTextureMem() { return 256u << 20; }

HRESULT RecordingDevice::GetDirect3D(IDirect3D8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must Release it.
    d3d_->AddRef();
    *out = d3d_;
    return D3D_OK;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS8* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = DeviceCaps();
    return D3D_OK;
}

HRESULT RecordingDevice::GetDisplayMode(D3DDISPLAYMODE* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = {parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.FullScreen_RefreshRateInHz,
            parameters_.BackBufferFormat};
    // A windowed device asks adapter 0 for its mode, which overwrites the values taken from the
    // back buffer.
    if (parameters_.Windowed) return d3d_->GetAdapterDisplayMode(0, out);
    return D3D_OK;
}

HRESULT RecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = creation_;
    return D3D_OK;
}

BOOL RecordingDevice::ShowCursor(BOOL show) {
    Record("ShowCursor", show);
    BOOL old = cursorShown_;
    // Any nonzero argument is stored as TRUE, and the previous setting is returned.
    cursorShown_ = show ? TRUE : FALSE;
    return old;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    Record("Reset");
    // A lost device refuses before any injected fault is taken, so the fault stays queued.
    if (loss_ == Loss::Lost) return D3DERR_DEVICELOST;
    HRESULT injected = faults_->Take(Fault::Reset);
    if (injected != D3D_OK) return injected;
    // Reset is refused while any default-pool resource lives or a state block is being recorded.
    if (!parameters || liveDefaultPool_ > 0 || blocks_.Recording()) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *parameters;
    // The parameters are completed on a copy, so the caller's struct is written only when they are
    // accepted.
    if (!CompleteParameters(p, creation_.hFocusWindow)) return D3DERR_INVALIDCALL;
    *parameters = p;
    UnbindAll();
    blocks_.Clear();
    inScene_ = false;
    loss_ = Loss::None;
    ApplyParameters(p);
    // If a required renderer could not be built, the device stays not-reset and the call reports
    // out of memory.
    if (DrawsAsAsked()) return D3D_OK;
    loss_ = Loss::NotReset;  // as a reset that found no memory: reset again, or give the device up
    return D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT RecordingDevice::Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) {
    Record("Present");
    // Both the Lost and the NotReset states report DEVICELOST here.
    if (loss_ != Loss::None) return D3DERR_DEVICELOST;
    HRESULT injected = faults_->Take(Fault::Present);
    if (injected != D3D_OK) return injected;
    // Source and destination rectangles and dirty regions are refused, and so is a Present between
    // BeginScene and EndScene.
    if (source || dest || dirty || inScene_) return D3DERR_INVALIDCALL;
    // The window is chosen in this order: the override, then the device window, then the focus
    // window.
    HWND window = overrideWindow ? overrideWindow : parameters_.hDeviceWindow ? parameters_.hDeviceWindow
                                                                               : creation_.hFocusWindow;
    // Without a renderer, Present succeeds but shows nothing.
    if (renderer_) win32::PresentWindowFrame(window, renderer_->ReadFrame());
    return D3D_OK;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture8** out) {
    Record("CreateTexture", width, height, levels, usage, format, pool);
    if (HRESULT hr = BeginCreate(*faults_, Fault::CreateTexture, out); hr != D3D_OK) return hr;
    UINT texel = BytesPerTexel(format);
    // Only the DYNAMIC and RENDERTARGET usage bits are accepted, and a format whose texel size is
    // 0 is refused.
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide || texel == 0 ||
        !ValidPool(pool) || (usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET)) != 0)
        return D3DERR_INVALIDCALL;
    UINT fullChain = 1;
    // Counts levels down to 1 on the larger side: 256x64 gives 256, 128, 64, 32, 16, 8, 4, 2 and
    // 1, which is 9.
    for (UINT side = std::max(width, height); side > 1; side /= 2) ++fullChain;
    // Zero asks for the full chain, and a larger request is clamped to it.
    UINT count = levels == 0 ? fullChain : std::min(levels, fullChain);
    try {
        std::vector<TextureLevel> chain(count);
        for (UINT i = 0; i < count; ++i) {
            TextureLevel& l = chain[i];
            l.width = std::max(1u, width >> i);
            // Each side halves but stops at 1: level 7 of 256x64 is 2x1, since 64 >> 7 is 0.
            l.height = std::max(1u, height >> i);
            l.pitch = l.width * texel;
            // Rows are packed with no padding, so pitch is width times texel size and each level
            // starts zero-filled.
            l.bytes.assign(static_cast<size_t>(l.pitch) * l.height, 0);
        }
        *out = new Texture(this, pool, usage, format, std::move(chain));
    } catch (const std::bad_alloc&) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** out) {
    Record("CreateVertexBuffer", length, usage, fvf, pool);
    if (HRESULT hr = BeginCreate(*faults_, Fault::CreateVertexBuffer, out); hr != D3D_OK) return hr;
    // An fvf of 0 is accepted with no layout, and a nonzero fvf must describe a valid layout.
    if (length == 0 || length > kMaxBufferBytes || !ValidPool(pool) || (fvf != 0 && !LayoutOf(fvf).valid))
        return D3DERR_INVALIDCALL;
    return Make<VertexBuffer>(out, this, pool, usage, fvf, length);
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer8** out) {
    Record("CreateIndexBuffer", length, usage, format, pool);
    if (HRESULT hr = BeginCreate(*faults_, Fault::CreateIndexBuffer, out); hr != D3D_OK) return hr;
    if (length == 0 || length > kMaxBufferBytes || !ValidPool(pool) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    return Make<IndexBuffer>(out, this, pool, usage, format, length);
}

// Control functions: reach the recording device behind an interface pointer.
namespace {
// Returns null for any other implementation of the interface, so each control function then does
// nothing or returns a default.
RecordingDevice* Ours(IDirect3DDevice8* device) { return dynamic_cast<RecordingDevice*>(device); }
}  // namespace

Faults* FaultsOf(IDirect3DDevice8* device) {
    RecordingDevice* d = Ours(device);
    return d ? &d->DeviceFaults() : nullptr;
}

void LoseDevice(IDirect3DDevice8* device, int lostAnswers) {
    if (RecordingDevice* d = Ours(device)) d->Lose(lostAnswers);
}

void EnableCallLog(IDirect3DDevice8* device, bool enable) {
    if (RecordingDevice* d = Ours(device)) d->EnableLog(enable);
}

std::vector<std::string> GetCallLog(IDirect3DDevice8* device) {
    RecordingDevice* d = Ours(device);
    // Returns a copy of the log.
    return d ? d->Log() : std::vector<std::string>{};
}

void ClearCallLog(IDirect3DDevice8* device) {
    if (RecordingDevice* d = Ours(device)) d->Log().clear();
}

bool HasRenderer(IDirect3DDevice8* device) {
    RecordingDevice* d = Ours(device);
    return d && d->HasRenderer();
}

int RendererBuilds(IDirect3DDevice8* device) {
    RecordingDevice* d = Ours(device);
    return d ? d->RendererBuilds() : 0;
}

std::string LastRendererError() {
    std::lock_guard guard(LastRendererErrorLock());
    return LastRendererErrorText();
}

std::string RendererError(IDirect3DDevice8* device) {
    RecordingDevice* d = Ours(device);
    return d ? d->RendererError() : std::string("not a device of this library");
}

void Faults::Inject(Fault fault, HRESULT code, int times) {
    // Replaces any earlier entry for this fault. A negative times never counts down, so the fault
    // repeats on every call.
    entries_[static_cast<int>(fault)] = {code, times};
}

void Faults::Clear() {
    // Each entry is reset to its value-initialised default.
    for (Entry& e : entries_) e = Entry{};
}

Faults& GlobalFaults() {
    static Faults global;
    return global;
}

HRESULT Faults::Take(Fault fault) {
    Entry& e = entries_[static_cast<int>(fault)];
    // A spent device entry defers to the global set, and the global set answers D3D_OK, which ends
    // the chain. After Inject(f, code, 2), two calls return code and the third falls through.
    if (e.remaining == 0) return this == &GlobalFaults() ? D3D_OK : GlobalFaults().Take(fault);
    if (e.remaining > 0) --e.remaining;
    return e.code;
}

}  // namespace d3d8

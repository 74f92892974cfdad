// State setters and getters of the recording device, and state blocks.
#include <cmath>

#include "buffers.h"
#include "recording_device.h"
#include "texture.h"

namespace d3d8 {

namespace {

// Builds the light that LightEnable installs in a slot that was never set: directional, white
// diffuse, pointing along +z, with every other member zero.
D3DLIGHT8 DefaultLight() {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
    return l;
}

// Rejects a type outside the POINT to DIRECTIONAL range, a spot or directional light with an
// all-zero direction, a point or spot light with a negative range, and a spot whose inner angle is
// negative or wider than its outer one. For example, a spot with Theta 0.5 and Phi 0.3 fails.
bool ValidLight(const D3DLIGHT8& l) {
    if (l.Type < D3DLIGHT_POINT || l.Type > D3DLIGHT_DIRECTIONAL) return false;
    if (l.Type != D3DLIGHT_POINT && l.Direction.x == 0 && l.Direction.y == 0 && l.Direction.z == 0) return false;
    if (l.Type != D3DLIGHT_DIRECTIONAL && l.Range < 0) return false;
    if (l.Type == D3DLIGHT_SPOT && (l.Theta < 0 || l.Phi < l.Theta)) return false;
    return true;
}

}  // namespace

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // The call is passed to Record before any check, so rejected calls reach it too; the same
    // holds for every setter below.
    Record("SetTransform", state);
    int slot = TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    // Transforms bypass any recording state block and always change the device state directly.
    state_.transforms[slot] = *matrix;
    // The renderer specifies lights with the view matrix loaded, so a new view matrix means the
    // lights must be specified again.
    if (state == D3DTS_VIEW) ++state_.lightsVersion;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* out) {
    int slot = TransformSlot(state);
    if (slot < 0 || !out) return D3DERR_INVALIDCALL;
    *out = state_.transforms[slot];
    return D3D_OK;
}

HRESULT RecordingDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    int slot = TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    // The given matrix goes first, so it acts before the current one: new = matrix × current.
    // Going through SetTransform records the call as SetTransform, only once both checks pass, and
    // still bumps the lights version for the view.
    D3DMATRIX product = MatrixProduct(*matrix, state_.transforms[slot]);
    return SetTransform(state, &product);
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT8* v) {
    Record("SetViewport");
    // The sums are taken in 64 bits so that a large X or Y cannot wrap a 32-bit total back inside
    // the back buffer (X 0xFFFFFFFF with Width 2 would wrap to 1). The negated comparisons also
    // reject NaN depths. MaxZ only has to be finite and at least MinZ.
    if (!v || v->Width == 0 || v->Height == 0 || static_cast<uint64_t>(v->X) + v->Width > parameters_.BackBufferWidth ||
        static_cast<uint64_t>(v->Y) + v->Height > parameters_.BackBufferHeight || !(v->MinZ >= 0.0f) ||
        !(v->MinZ <= v->MaxZ) || !std::isfinite(v->MaxZ))
        return D3DERR_INVALIDCALL;
    state_.viewport = *v;
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT8* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = state_.viewport;
    return D3D_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
    Record("SetMaterial");
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    return D3D_OK;
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL8* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = state_.material;
    return D3D_OK;
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    Record("SetLight", index);
    // Storing a light leaves its enabled flag as it was.
    if (index >= kMaxLights || !light || !ValidLight(*light)) return D3DERR_INVALIDCALL;
    state_.lights[index].light = *light;
    state_.lights[index].set = true;
    ++state_.lightsVersion;
    return D3D_OK;
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT8* out) {
    // Fails for a slot that neither SetLight nor LightEnable has filled.
    if (index >= kMaxLights || !out || !state_.lights[index].set) return D3DERR_INVALIDCALL;
    *out = state_.lights[index].light;
    return D3D_OK;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    Record("LightEnable", index, enable);
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    LightSlot& slot = state_.lights[index];
    if (!slot.set) {  // enabling a light never set gives the default light
        slot.light = DefaultLight();
        slot.set = true;
    }
    // Any nonzero value is stored as TRUE. The version is bumped even when nothing changes.
    slot.enabled = enable ? TRUE : FALSE;
    ++state_.lightsVersion;
    return D3D_OK;
}

HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* out) {
    if (index >= kMaxLights || !out || !state_.lights[index].set) return D3DERR_INVALIDCALL;
    *out = state_.lights[index].enabled;
    return D3D_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    Record("SetRenderState", state, value);
    if (!IsRenderState(state)) return D3DERR_INVALIDCALL;
    // While a block is recording, the value goes only into the block and the device state is left
    // alone. The ambient bump then happens when ApplyStateBlock runs.
    if (StateBlock* block = blocks_.Current()) {
        block->renderStates[state] = value;
        return D3D_OK;
    }
    state_.renderStates[state] = value;
    if (state == D3DRS_AMBIENT) ++state_.lightsVersion;
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* out) {
    if (!IsRenderState(state) || !out) return D3DERR_INVALIDCALL;
    *out = state_.renderStates[state];
    return D3D_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    Record("SetTextureStageState", stage, type, value);
    if (stage >= D3DMAXTEXTURESTAGES || !IsStageState(type)) return D3DERR_INVALIDCALL;
    if (StateBlock* block = blocks_.Current()) {
        // The block keeps only the (stage, type) pairs set while recording.
        block->stageStates[{stage, type}] = value;
        return D3D_OK;
    }
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* out) {
    if (stage >= D3DMAXTEXTURESTAGES || !IsStageState(type) || !out) return D3DERR_INVALIDCALL;
    *out = state_.stageStates[stage][type];
    return D3D_OK;
}

void RecordingDevice::BindTexture(DWORD stage, Texture* texture) {
    // The new texture gains its reference before the old one loses its own. Rebinding a texture
    // held only by this binding therefore cannot destroy it. The stage is not checked here, so
    // callers must keep it below D3DMAXTEXTURESTAGES.
    if (texture) texture->AddRef();
    if (state_.textures[stage]) state_.textures[stage]->Release();
    state_.textures[stage] = texture;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    Record("SetTexture", stage, texture);
    // An injected fault is returned before the arguments are checked.
    HRESULT injected = faults_->Take(Fault::SetTexture);
    if (injected != D3D_OK) return injected;
    if (stage >= D3DMAXTEXTURESTAGES) return D3DERR_INVALIDCALL;
    auto* ours = dynamic_cast<Texture*>(texture);
    // A null texture unbinds the stage. A non-null one must be this library's Texture and must
    // belong to this device.
    if (texture && (!ours || ours->Device() != this)) return D3DERR_INVALIDCALL;
    if (StateBlock* block = blocks_.Current()) {
        block->SetTexture(stage, ours);
        return D3D_OK;
    }
    BindTexture(stage, ours);
    return D3D_OK;
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** out) {
    if (stage >= D3DMAXTEXTURESTAGES || !out) return D3DERR_INVALIDCALL;
    *out = state_.textures[stage];
    // The caller receives a reference and must release it.
    if (*out) (*out)->AddRef();
    return D3D_OK;
}

HRESULT RecordingDevice::BeginStateBlock() {
    Record("BeginStateBlock");
    return blocks_.Begin() ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::EndStateBlock(DWORD* token) {
    Record("EndStateBlock");
    // A token is written only while a block is recording.
    if (!token || !blocks_.Recording()) return D3DERR_INVALIDCALL;
    *token = blocks_.End();
    return D3D_OK;
}

HRESULT RecordingDevice::ApplyStateBlock(DWORD token) {
    Record("ApplyStateBlock", token);
    StateBlock* block = blocks_.Find(token);
    // Applying is refused while a block is recording. Only the entries held by the block are
    // written. Lights, transforms, viewport and streams are left untouched, and textures go
    // through BindTexture to keep the reference counts right.
    if (!block || blocks_.Recording()) return D3DERR_INVALIDCALL;
    for (auto& [state, value] : block->renderStates) state_.renderStates[state] = value;
    for (auto& [key, value] : block->stageStates) state_.stageStates[key.first][key.second] = value;
    for (auto& [stage, texture] : block->textures) BindTexture(stage, texture);
    ++state_.lightsVersion;  // the ambient render state may have changed
    return D3D_OK;
}

HRESULT RecordingDevice::CaptureStateBlock(DWORD token) {
    Record("CaptureStateBlock", token);
    StateBlock* block = blocks_.Find(token);
    if (!block || blocks_.Recording()) return D3DERR_INVALIDCALL;
    // Capturing refreshes, in place, the entries the block already holds from the current device
    // state. It adds no new entries.
    for (auto& [state, value] : block->renderStates) value = state_.renderStates[state];
    for (auto& [key, value] : block->stageStates) value = state_.stageStates[key.first][key.second];
    for (auto& [stage, texture] : block->textures) block->SetTexture(stage, state_.textures[stage]);
    return D3D_OK;
}

HRESULT RecordingDevice::DeleteStateBlock(DWORD token) {
    Record("DeleteStateBlock", token);
    // Deletion is refused while recording; in that case Delete is never called.
    return !blocks_.Recording() && blocks_.Delete(token) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::ValidateDevice(DWORD* passes) {
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexShader(DWORD fvf) {
    Record("SetVertexShader", fvf);
    // Only FVF codes that LayoutOf accepts are taken as the vertex shader; there is no handle for
    // a programmable shader.
    if (!LayoutOf(fvf).valid) return D3DERR_INVALIDCALL;
    state_.vertexShader = fvf;
    return D3D_OK;
}

HRESULT RecordingDevice::GetVertexShader(DWORD* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = state_.vertexShader;
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    Record("SetStreamSource", stream, buffer, stride);
    auto* ours = dynamic_cast<VertexBuffer*>(buffer);
    // Only stream 0 exists, which matches the MaxStreams of 1 in the caps. The stride is stored
    // unchecked.
    if (stream != 0 || (buffer && (!ours || ours->Device() != this))) return D3DERR_INVALIDCALL;
    // AddRef comes before Release, as in BindTexture.
    if (ours) ours->AddRef();
    if (state_.stream0) state_.stream0->Release();
    state_.stream0 = ours;
    state_.stream0Stride = stride;
    return D3D_OK;
}

HRESULT RecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** out, UINT* stride) {
    // Both out pointers are required.
    if (stream != 0 || !out || !stride) return D3DERR_INVALIDCALL;
    *out = state_.stream0;
    if (*out) (*out)->AddRef();
    *stride = state_.stream0Stride;
    return D3D_OK;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    Record("SetIndices", buffer, baseVertexIndex);
    auto* ours = dynamic_cast<IndexBuffer*>(buffer);
    if (buffer && (!ours || ours->Device() != this)) return D3DERR_INVALIDCALL;
    if (ours) ours->AddRef();
    if (state_.indices) state_.indices->Release();
    state_.indices = ours;
    // The base index is stored even when the buffer is null.
    state_.baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

HRESULT RecordingDevice::GetIndices(IDirect3DIndexBuffer8** out, UINT* baseVertexIndex) {
    if (!out || !baseVertexIndex) return D3DERR_INVALIDCALL;
    *out = state_.indices;
    if (*out) (*out)->AddRef();
    *baseVertexIndex = state_.baseVertexIndex;
    return D3D_OK;
}

}  // namespace d3d8

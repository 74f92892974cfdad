/*
 * Drives a Direct3D 8 device from a node of the channel graph. Each call reads the nine value
 * links into the fog and zoom fields, then pushes fog render states, a projection and the inverse
 * of the camera matrix (as the view) to the device channel. A value comes from a float child where
 * one is linked, and otherwise from the fallback array. That array is indexed by link number,
 * written by the setters while a link is empty, and saved and loaded as one block. The getters
 * return the fields from the last read, so a setter's value holds only until UpdateCameraInfo
 * reads the links again.
 */
#include "scene/camera_channel.h"

#include <cstring>

#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/projection_info.h"
#include "scene/channel_records.h"
#include "scene/record_blocks.h"
#include "scene/device_channel.h"
#include "scene/motion_channel.h"

namespace {

// The projection used while nothing is linked on the projection link, and the scale every
// four-number projection of the camera uses.
constexpr float kDefaultNear = 0.4f;
constexpr float kDefaultFar = 4000.0f;
constexpr float kProjectionScale = 2.0f;
// 1/255 in single precision: a colour byte as a 0-to-1 value.
constexpr float kByteToUnit = 0.003921569f;

// The label and fallback of each value link. The table is indexed by link − kFogOnOff, so its
// order must follow the Link enum from kFogOnOff to kZoomFactor.
struct ValueLinkInfo {
    const char* label;
    float fallback;
};
constexpr ValueLinkInfo kValueLinks[] = {
    {"Fog On Off", 0.0f},          {"Fog Mode: 0-Lin 1-Exp 2-Exp2", 0.0f}, {"Fog Start Distance", 1.0f},
    {"Fog End Distance", 20.0f},   {"Fog Density", 1.0f},                  {"Fog Color R", 0.0f},
    {"Fog Color G", 0.0f},         {"Fog Color B", 0.0f},                  {"Zoom Factor", 1.0f},
};

bool IsValueLink(int link) { return link >= Kro_DX8_CameraChannel::kFogOnOff && link <= Kro_DX8_CameraChannel::kZoomFactor; }

// Direct3D takes the fog start, end and density render states as the bits of a float in a DWORD.
// memcpy copies those bits without an aliasing cast.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A colour component: the low 8 bits of value × 255, truncated.
DWORD ColourByte(float value) { return static_cast<DWORD>(scene::TruncateToInt(value * 255.0f, 0)) & 0xFF; }

}  // namespace

// fallback is indexed by link number, so element 0 (the camera matrix link) is never given a value
// here.
Kro_DX8_CameraChannel::Kro_DX8_CameraChannel() {
    D3DXMatrixIdentity(&cameraMatrix);
    if (engine) {
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        if (!device) engine->showErrorMessage("Couldn't initialize Direct Graphics !");
    }

    SetChildCreationCount(0);
    SetChildCreateType(scene::MakeSingleLink(kCameraMatrix, "Camera Matrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, true,
                                             KRO_DX8_MOTION_GUID),
                       kCameraMatrix);
    // Builds the nine value links from kValueLinks and copies their fallbacks into fallback[1..9].
    for (int link = kFogOnOff; link <= kZoomFactor; ++link) {
        const ValueLinkInfo& info = kValueLinks[link - kFogOnOff];
        SetChildCreateType(scene::MakeSingleLink(link, info.label, "Float", KRO_FLOAT_CHANNEL_GUID, false), link);
        fallback[link] = info.fallback;
    }
    SetChildCreateType(scene::MakeSingleLink(kProjection, "Projection Matrix", "Matrix", KRO_MATRIX_CHANNEL_GUID, false),
                       kProjection);

    SetChannelName("DX8 Camera");
    // Reads the links as they stand at construction, so the fields are filled before the first
    // call.
    UpdateCameraInfo();
    if (engine)
        cameraSwitch = static_cast<Kro_FloatChannel*>(engine->GetUniqueChannel(KRO_FLOAT_CHANNEL_GUID, KRO_CAMERA_SWITCH_NAME));
}

Kro_DX8_CameraChannel::~Kro_DX8_CameraChannel() = default;

// Only a child whose base type is the float type is touched; an empty link or a child of another
// type is left alone.
void Kro_DX8_CameraChannel::OneTimeInitialize() {
    Vek_Channel* zoom = GetChild(kZoomFactor);
    if (zoom && scene::HasBaseType(zoom, KRO_FLOAT_CHANNEL_GUID)) static_cast<Kro_FloatChannel*>(zoom)->SetFloat(1.0f);
}

void Kro_DX8_CameraChannel::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_DX8_DEVICE_GUID, dependencies);
}

// With no child at all, `other` is false and the result is null, which callers take as "use the
// fallback".
Kro_FloatChannel* Kro_DX8_CameraChannel::FloatChild(int link, bool* other) {
    Vek_Channel* child = GetChild(link);
    bool isFloat = scene::HasBaseType(child, KRO_FLOAT_CHANNEL_GUID);
    *other = child && !isFloat;
    return isFloat ? static_cast<Kro_FloatChannel*>(child) : nullptr;
}

// Order of choice: a float child's value; 0 for a child of another type; the fallback for an empty
// link 1 to 9; 0 for an empty link 0 or 10. Example: with nothing on link 4, this returns
// fallback[4], which is 20.0 until set or loaded.
float Kro_DX8_CameraChannel::GetChannelValue(int link) {
    if (link < 0 || link >= kLinkCount) return 0.0f;
    bool other = false;
    if (Kro_FloatChannel* child = FloatChild(link, &other)) return child->GetFloat();
    if (other) return 0.0f;
    return IsValueLink(link) ? fallback[link] : 0.0f;
}

// A write to link 0 or 10, or to a link holding a child of another type, is dropped.
void Kro_DX8_CameraChannel::SetChannelValue(int link, float value) {
    if (link < 0 || link >= kLinkCount) return;
    bool other = false;
    if (Kro_FloatChannel* child = FloatChild(link, &other)) {
        child->SetFloat(value);
        return;
    }
    if (!other && IsValueLink(link)) fallback[link] = value;
}

void Kro_DX8_CameraChannel::UpdateCameraInfo() {
    useFog = outside::IsSwitchOn(GetChannelValue(kFogOnOff));
    fogMode = scene::TruncateToInt(GetChannelValue(kFogMode), -1);  // NaN or huge: no mode
    fogStart = GetChannelValue(kFogStart);
    fogEnd = GetChannelValue(kFogEnd);
    fogDensity = GetChannelValue(kFogDensity);
    // Example: R 1.0, G 0.5 and B 0 give 255, 127 (127.5 truncated) and 0, so 0x00FF7F00. A value
    // of 1.2 gives 306 & 0xFF = 50.
    fogColor = (ColourByte(GetChannelValue(kFogRed)) << 16) | (ColourByte(GetChannelValue(kFogGreen)) << 8) |
               ColourByte(GetChannelValue(kFogBlue));
    zoomFactor = GetChannelValue(kZoomFactor);
}

// The field changes at once, but the next UpdateCameraInfo overwrites it from the link. Where a
// child of another type sits on link 1, the write is dropped and useFog goes back to false at the
// next call. The setters below behave the same way.
void Kro_DX8_CameraChannel::SetUseFog(bool use) {
    useFog = use;
    SetChannelValue(kFogOnOff, use ? 1.0f : 0.0f);
}
bool Kro_DX8_CameraChannel::GetUseFog() { return useFog; }
int Kro_DX8_CameraChannel::GetFogMode() { return fogMode; }
void Kro_DX8_CameraChannel::SetFogMode(int mode) {
    fogMode = mode;
    SetChannelValue(kFogMode, static_cast<float>(mode));
}
float Kro_DX8_CameraChannel::GetFogStart() { return fogStart; }
void Kro_DX8_CameraChannel::SetFogStart(float start) {
    fogStart = start;
    SetChannelValue(kFogStart, start);
}
float Kro_DX8_CameraChannel::GetFogEnd() { return fogEnd; }
void Kro_DX8_CameraChannel::SetFogEnd(float end) {
    fogEnd = end;
    SetChannelValue(kFogEnd, end);
}
float Kro_DX8_CameraChannel::GetFogDensity() { return fogDensity; }
void Kro_DX8_CameraChannel::SetFogDensity(float density) {
    fogDensity = density;
    SetChannelValue(kFogDensity, density);
}
DWORD Kro_DX8_CameraChannel::GetFogColor() { return fogColor; }
// Swaps the red and blue bytes. Example: 0x00FF7F00 becomes 0x00007FFF.
DWORD Kro_DX8_CameraChannel::GetRGBFogColor() {
    return ((fogColor & 0xFF) << 16) | (fogColor & 0xFF00) | ((fogColor >> 16) & 0xFF);
}
// fogColor is packed straight from the input bytes instead of through the links. Example:
// 0x000000FF stores red as 255 × kByteToUnit, about 1.0000001, which the next read truncates back
// to 255.
void Kro_DX8_CameraChannel::SetFogColor(DWORD color) {
    DWORD red = color & 0xFF;
    DWORD green = (color >> 8) & 0xFF;
    DWORD blue = (color >> 16) & 0xFF;
    SetChannelValue(kFogRed, static_cast<float>(red) * kByteToUnit);
    SetChannelValue(kFogGreen, static_cast<float>(green) * kByteToUnit);
    SetChannelValue(kFogBlue, static_cast<float>(blue) * kByteToUnit);
    fogColor = (red << 16) | (green << 8) | blue;
}
float Kro_DX8_CameraChannel::GetZoomFactor() { return zoomFactor; }
void Kro_DX8_CameraChannel::SetZoomFactor(float zoom) {
    zoomFactor = zoom;
    SetChannelValue(kZoomFactor, zoom);
}

// True when the camera is off: the switch exists, this camera's group has an index other than -1,
// and the switch reads as on.
bool Kro_DX8_CameraChannel::SwitchedOff() {
    Vek_ChannelGroup* own = GetChannelGroup();
    if (!cameraSwitch || !own || own->GetGroupIndex() == -1) return false;
    return outside::IsSwitchOn(cameraSwitch->GetFloat());
}

// Fog is enabled only when it is both wanted and the camera is active, so an inactive camera
// always writes FOGENABLE as 0.
void Kro_DX8_CameraChannel::SetFogStates(bool active) {
    bool fog = useFog && active;
    device->SetRenderState(D3DRS_FOGENABLE, fog ? 1 : 0);
    if (!fog) return;
    switch (fogMode) {
        case 0: device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR); break;
        case 1: device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP); break;
        case 2: device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2); break;
        default: break;  // any other mode keeps the table mode the device has
    }
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(fogStart));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(fogEnd));
    device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(fogDensity));
    device->SetRenderState(D3DRS_FOGCOLOR, fogColor);
}

// The projection-source test compares the exact type, not the base type. A child that is neither a
// projection source nor a matrix channel sets nothing, so the device keeps the projection it had.
void Kro_DX8_CameraChannel::SetProjection() {
    Vek_Channel* child = GetChild(kProjection);
    if (!child) {
        device->SetProjectionMatrix(kDefaultNear, kDefaultFar, kProjectionScale, zoomFactor);
        return;
    }
    ChannelType type = child->GetChannelType();
    if (type.type == KRO_PROJECTION_INFO_GUID) {
        auto* source = static_cast<ProjectionInfoChannel*>(child);
        device->SetProjectionMatrix(source->GetNearPlane(), source->GetFarPlane(), kProjectionScale,
                                    source->GetZoomFactor());
        // UpdateCameraInfo runs before this on every call, so between calls GetZoomFactor returns
        // the source's zoom, not link 9.
        zoomFactor = source->GetZoomFactor();
    } else if (auto* matrix = ChannelOfType<Kro_MatrixChannel>(child, KRO_MATRIX_CHANNEL_GUID)) {
        D3DXMATRIX projection = matrix->GetMatrix();
        device->SetProjectionMatrix(projection);
    }
}

// Without a device channel or a Direct3D device, nothing is set and the frustum planes are not
// recomputed. GetDirect3dDevice may try to restore a lost device first. The links are read before
// the fog and projection so that both use this call's values.
void Kro_DX8_CameraChannel::CallChannel() {
    if (!device) return;
    bool active = !SwitchedOff();
    IDirect3DDevice8* d3d = device->GetDirect3dDevice();
    if (!d3d) return;
    UpdateCameraInfo();
    SetFogStates(active);
    if (active) SetProjection();

    // With no matrix child, the previous camera matrix, at first the identity, is used again.
    if (auto* matrix = GetChildOfType<Kro_MatrixChannel>(kCameraMatrix, KRO_MATRIX_CHANNEL_GUID))
        cameraMatrix = matrix->GetMatrix();
    if (active) {
        D3DXMATRIX view;
        D3DXMatrixIdentity(&view);  // a camera matrix that cannot be inverted gives the identity view
        D3DXMatrixInverse(&view, nullptr, &cameraMatrix);
        d3d->SetTransform(D3DTS_VIEW, &view);
    }
    device->CalcFrustumPlanes();
}

bool Kro_DX8_CameraChannel::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    // The ten fallbacks go as one block of sizeof fallback bytes, after the base record.
    saver.SaveTagBlock(kFallbackTag, fallback, sizeof fallback);
    return true;
}

bool Kro_DX8_CameraChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    // The block is read into a local array, so fallback changes only when a whole block of the
    // right size arrives. The fields themselves are refreshed only at the next call.
    float read[kFallbackCount];
    if (scene::ReadRecordBlock(loader, this, kFallbackTag, read, sizeof read, "Camera values"))
        std::memcpy(fallback, read, sizeof fallback);
    return true;
}

#pragma once
// Kro_DX8_CameraChannel: the "DX8 Camera" channel, type 3124279F-5877-2401-8AC2-3C62DE0B72E3. When
// the graph calls it, it sets the device's fog states, the projection and the view (the inverse
// of its camera matrix) for the channels drawn after it, and has the device channel recompute its
// frustum planes.
//
// Links (single, link number = index, base type the wildcard; only link 0 is auto-created):
//   0  "Camera Matrix"                 "Matrix"  auto-created as a "DX8 Motion" channel
//   1  "Fog On Off"                    "Float"   fallback 0    (on at 1.0 or more)
//   2  "Fog Mode: 0-Lin 1-Exp 2-Exp2"  "Float"   fallback 0    (truncated to int)
//   3  "Fog Start Distance"            "Float"   fallback 1.0
//   4  "Fog End Distance"              "Float"   fallback 20.0
//   5  "Fog Density"                   "Float"   fallback 1.0
//   6  "Fog Color R"                   "Float"   fallback 0    (0 to 1)
//   7  "Fog Color G"                   "Float"   fallback 0
//   8  "Fog Color B"                   "Float"   fallback 0
//   9  "Zoom Factor"                   "Float"   fallback 1.0
//   10 "Projection Matrix"             "Matrix"  a projection source, or any matrix channel
// A value link reads its child when the child's base type is the float type, 0 for a child of
// another type, and its fallback value while it is empty. Writes follow the same rule (a child of
// another type takes none).
//
// The camera switch: the unique float channel named "FwefocBhoWwcitznesNBXFBUK" (made by the first
// camera). While it is 1.0 or more, every camera whose group is in the engine's group table is
// inactive: it switches fog off and leaves view and projection alone, but still reads its camera
// matrix and still has the frustum planes recomputed.
//
// Projection per call (active cameras): nothing on link 10: near 0.4, far 4000, scale 2 and the
// zoom factor; a projection source: its near plane, far plane and zoom with scale 2 (the zoom
// factor then becomes the source's zoom); any other matrix channel: its matrix as the projection.
//
// File record: the channel base record, then
//   "CASE"  one block of 40 bytes: the ten fallback values, little-endian floats, element 0 (not
//           used) first.
// Loading takes the tag when it is next; a block of another size is skipped with a report and
// the fallback values stay as they were.
#include <cstdint>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"
#include "win32/types.h"

#ifndef KRO_CAMERA_API
#define KRO_CAMERA_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_DX8_CAMERA_GUID = {
    0x3124279F, 0x5877, 0x2401, {0x8A, 0xC2, 0x3C, 0x62, 0xDE, 0x0B, 0x72, 0xE3}};

// The name of the unique float channel that switches every camera off.
inline constexpr const char* KRO_CAMERA_SWITCH_NAME = "FwefocBhoWwcitznesNBXFBUK";

class Kro_DX8_DirectGraphicsChannel;
class Kro_FloatChannel;

class KRO_CAMERA_API Kro_DX8_CameraChannel : public Vek_Channel {
public:
    // Link numbers.
    enum Link {
        kCameraMatrix = 0,
        kFogOnOff = 1,
        kFogMode = 2,
        kFogStart = 3,
        kFogEnd = 4,
        kFogDensity = 5,
        kFogRed = 6,
        kFogGreen = 7,
        kFogBlue = 8,
        kZoomFactor = 9,
        kProjection = 10,
        kLinkCount = 11
    };
    static constexpr const char* kFallbackTag = "CASE";
    static constexpr int kFallbackCount = 10;

    Kro_DX8_CameraChannel();
    ~Kro_DX8_CameraChannel() override;

    void CallChannel() override;
    // Sets a float channel linked on the zoom link to 1.0.
    void OneTimeInitialize() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the device channel type.
    void DoDependencyInit(Vek_List* dependencies) override;

    // The value of a link (1 to 9); 0 for any other.
    virtual float GetChannelValue(int link);
    virtual void SetChannelValue(int link, float value);
    // Reads links 1 to 9 into the fog and zoom fields.
    virtual void UpdateCameraInfo();
    virtual void SetUseFog(bool use);
    virtual bool GetUseFog();
    virtual int GetFogMode();
    virtual void SetFogMode(int mode);
    virtual float GetFogStart();
    virtual void SetFogStart(float start);
    virtual float GetFogEnd();
    virtual void SetFogEnd(float end);
    virtual float GetFogDensity();
    virtual void SetFogDensity(float density);
    // 0x00RRGGBB.
    virtual DWORD GetFogColor();
    // 0x00BBGGRR (the COLORREF order).
    virtual DWORD GetRGBFogColor();
    // Takes 0x00BBGGRR.
    virtual void SetFogColor(DWORD color);
    virtual float GetZoomFactor();
    virtual void SetZoomFactor(float zoom);

private:
    // The child on a value link when it is of the float type; `other` tells whether a child of
    // another type is linked there.
    Kro_FloatChannel* FloatChild(int link, bool* other);
    // Whether the camera switch turns this camera off now.
    bool SwitchedOff();
    void SetFogStates(bool active);
    void SetProjection();

    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    D3DXMATRIX cameraMatrix;  // the last matrix read from link 0; the identity at first
    bool useFog = false;
    int32_t fogMode = 0;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogDensity = 0.0f;
    DWORD fogColor = 0;
    float zoomFactor = 1.0f;
    float fallback[kFallbackCount] = {};
    Kro_FloatChannel* cameraSwitch = nullptr;
};

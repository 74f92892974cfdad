#pragma once
// Kro_DX8_LightInstanceChannel: the "DX8 Light" channel, type E1F4ADB9-DD55-6DC3-A065-C09A9128FD52.
// It describes one Direct3D 8 light (kind, colours, attenuation, range, cone angles and the matrix
// that places it), fills a D3DLIGHT8 record from its linked value channels (or from values of its
// own while a link is empty), and switches itself on and off through the unique light-manager
// channel (type F3884997-F0E2-EBCC-1EE1-3F7231DC7846), which sets the light on the device.
//
// Other libraries (the light manager, the lightmap baker) call its operations by slot: the order
// of the virtual operations below is their contract. Append, never reorder.
//
// Links (single, link number = index, base type the wildcard):
//   0 "Light Pos"       "Matrix"        auto-created as a "DX8 Motion" channel
//   1 "Diffuse"         "Value Vector"  auto-created   stored (1, 1, 1)
//   2 "Attenuation"     "Value Vector"  auto-created   stored (1, 0, 0)
//   3 "Range"           "Value"         auto-created   stored 10000
//   4 "Falloff"         "Value"         auto-created   stored 1
//   5 "Theta"           "Value"         auto-created   stored 1
//   6 "Phi"             "Value"         auto-created   stored 2
//   7 "Light type"      "Value"         auto-created   stored 0 (0 directional, 1 spot, 2 point)
//   8 "Specular"        "Value Vector"                 stored (1, 1, 1)
//   9 "Ambient"         "Value Vector"                 stored (0, 0, 0)
//   10 "Light state information" "Value"  set to 1.0 while the light is on, 0.0 while off
// A child is read (and written) only when its base type is the type its link expects; a child of
// another type reads as 0 and takes no writes. An empty link reads and takes the stored value.
//
// Each CallChannel toggles the light: the first call switches it on, the next off, so a caller
// calls it before and after the drawing it lights. Unbalanced requests are reported on the debug
// text lines (5 for enabling twice, 2 for disabling twice) and ignored. Without a light manager
// the light still keeps its on/off state and link 10, but nothing reaches the device. A light
// destroyed while on is switched off through the manager (link 10 is not written then).
//
// File record: the channel base record, then
//   "LIVI"  32 bytes: the eight stored values (float, by link number; 0 to 2 not used)
//   "LIVE"  48 bytes: the four stored vectors (3 floats each): diffuse, attenuation, specular,
//           ambient
// Loading takes each tag when it is next; a block of another size is skipped with a report and
// leaves what it would have set.
#include <cstdint>

#include "d3d8/lighting.h"
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

#ifndef KRO_LIGHT_API
#define KRO_LIGHT_API __attribute__((visibility("default")))
#endif

inline constexpr GUID KRO_DX8_LIGHT_GUID = {
    0xE1F4ADB9, 0xDD55, 0x6DC3, {0xA0, 0x65, 0xC0, 0x9A, 0x91, 0x28, 0xFD, 0x52}};

class KRO_LIGHT_API Kro_DX8_LightInstanceChannel : public Vek_Channel {
public:
    // Link numbers.
    enum Link {
        kPlacement = 0,
        kDiffuse = 1,
        kAttenuation = 2,
        kRange = 3,
        kFalloff = 4,
        kTheta = 5,
        kPhi = 6,
        kLightType = 7,
        kSpecular = 8,
        kAmbient = 9,
        kStateInformation = 10
    };
    // Light kinds of the light-type link (not the Direct3D values).
    enum Kind { kDirectional = 0, kSpot = 1, kPoint = 2 };

    static constexpr const char* kValuesTag = "LIVI";
    static constexpr const char* kVectorsTag = "LIVE";
    static constexpr int kStoredValues = 8;
    static constexpr int kStoredVectors = 4;

    Kro_DX8_LightInstanceChannel();
    // Switches the light off through the manager when it is on.
    ~Kro_DX8_LightInstanceChannel() override;

    // Toggles the light: DisableLight when it is on, else EnableLight.
    void CallChannel() override;
    // Diffuse (1, 1, 1) shared with the specular link, attenuation (1, 0, 0), range 10000,
    // falloff 1, theta 1, phi 2.
    void OneTimeInitialize() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the light-manager type.
    void DoDependencyInit(Vek_List* dependencies) override;

    // Refreshes the light record from the links, at most once per frame.
    virtual void Calculate();
    virtual float GetChannelValue(int link);
    virtual void SetChannelValue(float value, int link);
    // Component 0, 1 or 2 of a vector link; 0 otherwise.
    virtual float GetVectorValue(int link, int component);
    virtual void SetVectorValue(int link, D3DXVECTOR3 vector);
    // Diffuse from a 0x00BBGGRR colour.
    virtual void SetLightColor(unsigned long color);
    virtual void EnableLight();
    virtual void DisableLight();
    virtual void SetLightID(int id);
    virtual int GetLightID();
    // Calculate, then a copy of the light record.
    virtual D3DLIGHT8 GetLightInfo();
    // The light-type value without its fraction (a Kind while it is 0, 1 or 2).
    virtual int GetLightType();
    virtual void SetLightType(int kind);
    // The light's movement between the last two calculations.
    virtual D3DXVECTOR3 GetDeltaMovement();
    // Before the first calculation, the translation of the placing matrix (when linked); then the
    // position of the last calculation.
    virtual D3DXVECTOR3 GetPosition();

    // True while the light is switched on.
    bool GetIfEnabled() const { return enabled; }

private:
    // The child of a link when its base type is `type`; `other` tells whether a child of another
    // type is linked there.
    Vek_Channel* TypedChild(int link, const GUID& type, bool* other);
    // The stored vector of a vector link, or null.
    D3DXVECTOR3* StoredVector(int link);
    void SetStateInformation(float value);

    D3DLIGHT8 light;
    Vek_Channel* lightManager = nullptr;
    int32_t lightID = -1;
    bool positionKnown = false;
    D3DXVECTOR3 previousPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 deltaMovement{0.0f, 0.0f, 0.0f};
    bool enabled = false;
    float storedValues[kStoredValues] = {};
    D3DXVECTOR3 storedVectors[kStoredVectors];  // diffuse, attenuation, specular, ambient
};

#pragma once
// Kro_DX8_SurfaceChannel: the interface of the surface channel "DX8 Surface", type
// A2B6398F-85FC-98DE-1D2A-50A8C9B87A3A. A surface is one drawable part of a 3D object: the mesh
// of its first child (an object data channel) drawn with the surface's own material, textures and
// render states. 3D objects and collision objects include this header (target
// outside_surface_interface) and call it by slot.
//
// Slots (the twelve of Vek_Channel first); those other libraries rely on are marked *:
//   12 GetObjectData            13 ApplyRenderStates       14 DrawOpaque *
//   15 GetIfTransparent         16 DrawTransparent *       17 SetIfTransparent
//   18 SetMaterial              19 GetMaterial             20 SetDiffuseColor
//   21 GetDiffuseColor          22 SetAmbientColor         23 GetAmbientColor
//   24 IsCollisionEnabled *     25 SetCollisionEnabled     26 SetSpecularColor
//   27 GetSpecularColor         28 SetEmissiveColor        29 GetEmissiveColor
//   30 SetSpecularPower         31 GetSpecularPower        32 SetAlpha
//   33 GetAlpha                 34 SetSourceBlend          35 GetSourceBlend
//   36 SetDestinationBlend      37 GetDestinationBlend     38 SetCullMode
//   39 GetCullMode              40 SetUseLighting          41 GetUseLighting
//   42 SetZWriteEnable          43 GetZWriteEnable         44 SetAlphaTest
//   45 GetAlphaTest             46 GetTextureChannel       47 GetTextureStageCount
//   48 SetTextureColorOperation 49 GetTextureColorOperation 50 SetTextureCoordinateSet
//   51 GetTextureCoordinateSet  52 SetSpecularEnable       53 GetObjectMatrix
//   54 SetObjectMatrix *
// The operations between the marked ones are the surface's own settings; they keep the marked
// ones on their slots. Append, never reorder.
//
// Links: 0 "Object Data" (the mesh, type "DX8 3D ObjectData"), 1 "Texture 0" and 2 "Texture 1"
// (texture channels, type "DX8 Texture", for stages 0 and 1); single links, none made
// automatically.
//
// Drawing: a surface is opaque or transparent (SetIfTransparent). DrawOpaque draws an opaque
// surface and DrawTransparent a transparent one; each does nothing for the other kind, without a
// device, or without object data. A draw applies the surface's states (ApplyRenderStates: the
// material; lighting, cull mode, z-write, alpha test, specular; alpha blending with the surface's
// blend factors for a transparent surface, none for an opaque one; for each stage the linked
// texture, or none, with the stage's colour operation and texture-coordinate set) and then calls
// the object data's CallChannel with the object matrix last received, which the 3D object has
// also set as the device's world transform.
//
// Defaults: white diffuse and ambient material, no specular or emissive, power 0, opaque,
// collision on, blend source alpha / inverse source alpha, cull mode counter-clockwise, lighting
// on, z-write on, no alpha test, no specular; stage 0 modulates the texture with the diffuse
// colour from set 0, stage 1 is disabled and uses set 1.
//
// File record: the channel base record, then
//   "SURS"  120 bytes: the settings (SurfaceSettings below, little-endian).
// Loading takes the tag when it is next; a block of another size is reported and skipped.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

inline constexpr GUID KRO_DX8_SURFACE_GUID = {
    0xA2B6398F, 0x85FC, 0x98DE, {0x1D, 0x2A, 0x50, 0xA8, 0xC9, 0xB8, 0x7A, 0x3A}};

// What a surface saves: its material and render settings, all 32-bit fields.
struct SurfaceSettings {
    static constexpr int kStages = 2;

    D3DMATERIAL8 material;
    int32_t transparent;
    int32_t collision;
    uint32_t sourceBlend;
    uint32_t destinationBlend;
    uint32_t cullMode;
    int32_t lighting;
    int32_t zWrite;
    int32_t alphaTest;
    int32_t specular;
    uint32_t colorOperation[kStages];
    int32_t coordinateSet[kStages];
};
static_assert(sizeof(SurfaceSettings) == 120);

class Kro_DX8_SurfaceChannel : public Vek_Channel {
public:
    enum Link { kObjectData = 0, kTexture0 = 1, kTexture1 = 2 };

    virtual Vek_Channel* GetObjectData() = 0;
    virtual void ApplyRenderStates() = 0;
    virtual void DrawOpaque() = 0;
    virtual bool GetIfTransparent() = 0;
    virtual void DrawTransparent() = 0;
    virtual void SetIfTransparent(bool transparent) = 0;
    virtual void SetMaterial(D3DMATERIAL8 material) = 0;
    virtual D3DMATERIAL8 GetMaterial() = 0;
    virtual void SetDiffuseColor(D3DCOLORVALUE color) = 0;
    virtual D3DCOLORVALUE GetDiffuseColor() = 0;
    virtual void SetAmbientColor(D3DCOLORVALUE color) = 0;
    virtual D3DCOLORVALUE GetAmbientColor() = 0;
    virtual bool IsCollisionEnabled() = 0;
    virtual void SetCollisionEnabled(bool enabled) = 0;
    virtual void SetSpecularColor(D3DCOLORVALUE color) = 0;
    virtual D3DCOLORVALUE GetSpecularColor() = 0;
    virtual void SetEmissiveColor(D3DCOLORVALUE color) = 0;
    virtual D3DCOLORVALUE GetEmissiveColor() = 0;
    virtual void SetSpecularPower(float power) = 0;
    virtual float GetSpecularPower() = 0;
    // The diffuse colour's alpha.
    virtual void SetAlpha(float alpha) = 0;
    virtual float GetAlpha() = 0;
    virtual void SetSourceBlend(unsigned long blend) = 0;
    virtual unsigned long GetSourceBlend() = 0;
    virtual void SetDestinationBlend(unsigned long blend) = 0;
    virtual unsigned long GetDestinationBlend() = 0;
    virtual void SetCullMode(unsigned long mode) = 0;
    virtual unsigned long GetCullMode() = 0;
    virtual void SetUseLighting(bool lighting) = 0;
    virtual bool GetUseLighting() = 0;
    virtual void SetZWriteEnable(bool enable) = 0;
    virtual bool GetZWriteEnable() = 0;
    virtual void SetAlphaTest(bool enable) = 0;
    virtual bool GetAlphaTest() = 0;
    // The texture channel linked for a stage (0 or 1), or null.
    virtual Vek_Channel* GetTextureChannel(int stage) = 0;
    virtual int GetTextureStageCount() = 0;
    virtual void SetTextureColorOperation(int stage, unsigned long operation) = 0;
    virtual unsigned long GetTextureColorOperation(int stage) = 0;
    virtual void SetTextureCoordinateSet(int stage, int set) = 0;
    virtual int GetTextureCoordinateSet(int stage) = 0;
    virtual void SetSpecularEnable(bool enable) = 0;
    virtual D3DXMATRIX GetObjectMatrix() = 0;
    virtual void SetObjectMatrix(D3DXMATRIX matrix) = 0;
};

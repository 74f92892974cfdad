/*
 * Declares Surface, a surface channel whose state is one SurfaceSettings value (material,
 * transparency, collision, blend factors, cull mode, lighting, depth writes, alpha test, specular
 * flag, and per-stage texture colour operations and coordinate sets), plus an object matrix and a
 * device channel pointer. The accessors defined in surface_settings.cpp read and write fields of
 * that value directly. The per-stage accessors check the stage first. DefaultSurfaceSettings
 * supplies the values a new surface starts from.
 */
#pragma once
// The surface of this library (see outside/surface_channel.h).
#include "outside/surface_channel.h"

class Kro_DX8_DirectGraphicsChannel;
class Kro_DX8_Texture;

class Surface final : public Kro_DX8_SurfaceChannel {
public:
    static constexpr const char* kSettingsTag = "SURS";

    Surface();

    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;

    Vek_Channel* GetObjectData() override;
    void ApplyRenderStates() override;
    void DrawOpaque() override;
    bool GetIfTransparent() override;
    void DrawTransparent() override;
    void SetIfTransparent(bool transparent) override;
    void SetMaterial(D3DMATERIAL8 material) override;
    D3DMATERIAL8 GetMaterial() override;
    void SetDiffuseColor(D3DCOLORVALUE color) override;
    D3DCOLORVALUE GetDiffuseColor() override;
    void SetAmbientColor(D3DCOLORVALUE color) override;
    D3DCOLORVALUE GetAmbientColor() override;
    bool IsCollisionEnabled() override;
    void SetCollisionEnabled(bool enabled) override;
    void SetSpecularColor(D3DCOLORVALUE color) override;
    D3DCOLORVALUE GetSpecularColor() override;
    void SetEmissiveColor(D3DCOLORVALUE color) override;
    D3DCOLORVALUE GetEmissiveColor() override;
    void SetSpecularPower(float power) override;
    float GetSpecularPower() override;
    void SetAlpha(float alpha) override;
    float GetAlpha() override;
    void SetSourceBlend(unsigned long blend) override;
    unsigned long GetSourceBlend() override;
    void SetDestinationBlend(unsigned long blend) override;
    unsigned long GetDestinationBlend() override;
    void SetCullMode(unsigned long mode) override;
    unsigned long GetCullMode() override;
    void SetUseLighting(bool lighting) override;
    bool GetUseLighting() override;
    void SetZWriteEnable(bool enable) override;
    bool GetZWriteEnable() override;
    void SetAlphaTest(bool enable) override;
    bool GetAlphaTest() override;
    Vek_Channel* GetTextureChannel(int stage) override;
    int GetTextureStageCount() override;
    void SetTextureColorOperation(int stage, unsigned long operation) override;
    unsigned long GetTextureColorOperation(int stage) override;
    void SetTextureCoordinateSet(int stage, int set) override;
    int GetTextureCoordinateSet(int stage) override;
    void SetSpecularEnable(bool enable) override;
    D3DXMATRIX GetObjectMatrix() override;
    void SetObjectMatrix(D3DXMATRIX matrix) override;

private:
    // Accepts stages 0 to kStages - 1. The per-stage accessors use it so that, for example, stage
    // -1 or stage kStages is ignored on set and reads as 0 on get, instead of indexing past the
    // arrays.
    static bool ValidStage(int stage) { return stage >= 0 && stage < SurfaceSettings::kStages; }
    // Draws when the surface is of the pass's kind.
    void Draw(bool transparentPass);

    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    // The accessors in surface_settings.cpp keep every material, flag and stage value here and
    // nowhere else. Changing one field through a setter leaves all the others as they were.
    SurfaceSettings settings;
    D3DXMATRIX objectMatrix;
};

// The settings of a new surface.
SurfaceSettings DefaultSurfaceSettings();

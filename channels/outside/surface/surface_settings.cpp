// The surface's settings: defaults and accessors.
#include "surface.h"

// Gives a new surface white diffuse and ambient colours, an opaque surface with collision on, the
// source-alpha and inverse-source-alpha blend pair, counter-clockwise culling, lighting and depth
// writes on, and stage 0 modulating with coordinate set 0 while stage 1 is disabled with set 1.
SurfaceSettings DefaultSurfaceSettings() {
    // Value-initialised, so every field not set below starts at zero. This includes specular and
    // emissive colours, specular power, alpha test and the specular flag.
    SurfaceSettings s{};
    s.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    s.material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    s.transparent = 0;
    s.collision = 1;
    s.sourceBlend = D3DBLEND_SRCALPHA;
    s.destinationBlend = D3DBLEND_INVSRCALPHA;
    s.cullMode = D3DCULL_CCW;
    s.lighting = 1;
    s.zWrite = 1;
    s.colorOperation[0] = D3DTOP_MODULATE;
    s.colorOperation[1] = D3DTOP_DISABLE;
    s.coordinateSet[0] = 0;
    s.coordinateSet[1] = 1;
    return s;
}

// Flags are kept as integers 0 or 1, and the getters count any nonzero value as true.
bool Surface::GetIfTransparent() { return settings.transparent != 0; }
void Surface::SetIfTransparent(bool transparent) { settings.transparent = transparent ? 1 : 0; }
void Surface::SetMaterial(D3DMATERIAL8 material) { settings.material = material; }
D3DMATERIAL8 Surface::GetMaterial() { return settings.material; }
void Surface::SetDiffuseColor(D3DCOLORVALUE color) { settings.material.Diffuse = color; }
D3DCOLORVALUE Surface::GetDiffuseColor() { return settings.material.Diffuse; }
void Surface::SetAmbientColor(D3DCOLORVALUE color) { settings.material.Ambient = color; }
D3DCOLORVALUE Surface::GetAmbientColor() { return settings.material.Ambient; }
bool Surface::IsCollisionEnabled() { return settings.collision != 0; }
void Surface::SetCollisionEnabled(bool enabled) { settings.collision = enabled ? 1 : 0; }
void Surface::SetSpecularColor(D3DCOLORVALUE color) { settings.material.Specular = color; }
D3DCOLORVALUE Surface::GetSpecularColor() { return settings.material.Specular; }
void Surface::SetEmissiveColor(D3DCOLORVALUE color) { settings.material.Emissive = color; }
D3DCOLORVALUE Surface::GetEmissiveColor() { return settings.material.Emissive; }
void Surface::SetSpecularPower(float power) { settings.material.Power = power; }
float Surface::GetSpecularPower() { return settings.material.Power; }
// Alpha is the diffuse colour's alpha, so SetDiffuseColor also replaces it, and GetAlpha always
// equals GetDiffuseColor().a.
void Surface::SetAlpha(float alpha) { settings.material.Diffuse.a = alpha; }
float Surface::GetAlpha() { return settings.material.Diffuse.a; }
// The blend, cull and colour-operation values are stored as uint32_t. Where unsigned long is
// wider, its upper bits are dropped.
void Surface::SetSourceBlend(unsigned long blend) { settings.sourceBlend = static_cast<uint32_t>(blend); }
unsigned long Surface::GetSourceBlend() { return settings.sourceBlend; }
void Surface::SetDestinationBlend(unsigned long blend) { settings.destinationBlend = static_cast<uint32_t>(blend); }
unsigned long Surface::GetDestinationBlend() { return settings.destinationBlend; }
void Surface::SetCullMode(unsigned long mode) { settings.cullMode = static_cast<uint32_t>(mode); }
unsigned long Surface::GetCullMode() { return settings.cullMode; }
void Surface::SetUseLighting(bool lighting) { settings.lighting = lighting ? 1 : 0; }
bool Surface::GetUseLighting() { return settings.lighting != 0; }
void Surface::SetZWriteEnable(bool enable) { settings.zWrite = enable ? 1 : 0; }
bool Surface::GetZWriteEnable() { return settings.zWrite != 0; }
void Surface::SetAlphaTest(bool enable) { settings.alphaTest = enable ? 1 : 0; }
bool Surface::GetAlphaTest() { return settings.alphaTest != 0; }
// The compile-time stage count, the same for every surface. It is one more than the highest stage
// ValidStage accepts.
int Surface::GetTextureStageCount() { return SurfaceSettings::kStages; }
void Surface::SetSpecularEnable(bool enable) { settings.specular = enable ? 1 : 0; }

// A stage out of range changes nothing and reports no error.
void Surface::SetTextureColorOperation(int stage, unsigned long operation) {
    if (ValidStage(stage)) settings.colorOperation[stage] = static_cast<uint32_t>(operation);
}

// Returns 0 for a stage out of range, so a caller cannot tell that from a stored 0.
unsigned long Surface::GetTextureColorOperation(int stage) {
    return ValidStage(stage) ? settings.colorOperation[stage] : 0;
}

void Surface::SetTextureCoordinateSet(int stage, int set) {
    if (ValidStage(stage)) settings.coordinateSet[stage] = set;
}

// A stage out of range reads as 0, the same value stage 0 has by default.
int Surface::GetTextureCoordinateSet(int stage) { return ValidStage(stage) ? settings.coordinateSet[stage] : 0; }

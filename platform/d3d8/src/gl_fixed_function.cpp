/*
 * Turns a recorded DeviceState into OpenGL fixed-function state before a draw. It covers raster,
 * depth, blend, stencil and fog state, the transforms and lights, the material, each stage's
 * coordinate generation and texture matrix, and the sampler of a bound 2D texture. ApplyTransforms
 * leaves MODELVIEW holding world × view. ApplyStage selects a texture unit and then returns the
 * matrix mode to MODELVIEW. ApplySampler acts on whatever texture is bound to the active unit.
 * Lights are specified again only when the state's lightsVersion differs from the caller's stored
 * counter. Pretransformed layouts get identity matrices and no lighting, coordinate generation or
 * texture matrix.
 */
#include "gl_fixed_function.h"

#include "gl_pixel_program.h"

#include <algorithm>
#include <cmath>

namespace d3d8::gl {

namespace {

void Enable(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }

DWORD RS(const DeviceState& s, D3DRENDERSTATETYPE state) { return s.renderStates[state]; }
// Float render states are stored as their bit patterns, so they are reinterpreted rather than
// converted.
float RSFloat(const DeviceState& s, D3DRENDERSTATETYPE state) { return BitsFloat(s.renderStates[state]); }

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Fog is applied by the pixel program; here the fog parameters it reads and the fog coordinate
// the vertex side hands it: the eye depth, or (pretransformed) the factor from the vertex array.
void ApplyFog(const DeviceState& s, const VertexLayout& layout) {
    // OpenGL's own fog stays off whether or not fog is chosen.
    glDisable(GL_FOG);
    FogChoice fog = ChooseFog(s, layout);
    if (fog.source == FogSource::None) return;
    glFogi(GL_FOG_COORD_SRC, fog.source == FogSource::VertexFactor ? GL_FOG_COORD : GL_FRAGMENT_DEPTH);
    glFogf(GL_FOG_START, RSFloat(s, D3DRS_FOGSTART));
    glFogf(GL_FOG_END, RSFloat(s, D3DRS_FOGEND));
    glFogf(GL_FOG_DENSITY, RSFloat(s, D3DRS_FOGDENSITY));
    glFogfv(GL_FOG_COLOR, FromD3DColor(RS(s, D3DRS_FOGCOLOR)).rgba);
}

// OpenGL transforms light positions and directions by the modelview matrix current at glLight
// time. Loading the view matrix first therefore turns Direct3D's world-space lights into eye
// space. That is why a view change bumps lightsVersion. MODELVIEW is left holding the view matrix.
void SpecifyLights(const DeviceState& s) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&s.transforms[D3DTS_VIEW]._11);
    for (DWORD i = 0; i < kMaxLights; ++i) {
        const LightSlot& slot = s.lights[i];
        GLenum light = GL_LIGHT0 + i;
        // A slot that is unset or disabled is switched off and keeps whatever parameters it had.
        Enable(light, slot.set && slot.enabled);
        if (!slot.set || !slot.enabled) continue;
        const D3DLIGHT8& l = slot.light;
        glLightfv(light, GL_AMBIENT, FromColorValue(l.Ambient).rgba);
        glLightfv(light, GL_DIFFUSE, FromColorValue(l.Diffuse).rgba);
        glLightfv(light, GL_SPECULAR, FromColorValue(l.Specular).rgba);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the direction the light travels, while OpenGL's w = 0 position points
            // toward the light, hence the negation. A directional light gets no attenuation.
            const float toLight[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(light, GL_POSITION, toLight);
            glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
        } else {
            const float position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
            glLightfv(light, GL_POSITION, position);
            glLightf(light, GL_CONSTANT_ATTENUATION, l.Attenuation0);
            glLightf(light, GL_LINEAR_ATTENUATION, l.Attenuation1);
            glLightf(light, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        }
        if (l.Type == D3DLIGHT_SPOT) {
            const float direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            glLightfv(light, GL_SPOT_DIRECTION, direction);
            // Phi is the full outer cone in radians, while OpenGL wants the half-angle in degrees,
            // limited to 0..90. For example, Phi = π/2 gives 45. Theta plays no part, and Falloff
            // becomes the exponent within 0..128.
            float cutoff = std::clamp(l.Phi * 0.5f * 180.0f / 3.14159265f, 0.0f, 90.0f);
            glLightf(light, GL_SPOT_CUTOFF, cutoff);
            glLightf(light, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        } else {
            // A cutoff of 180 makes OpenGL treat the light as not a spot.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        }
    }
}

// Texture matrix in OpenGL's terms. Direct3D multiplies 2 input coordinates as (u, v, 1, 0) and
// OpenGL as (s, t, 0, 1): rows 3 and 4 swap. The last output is the divisor only for PROJECTED.
D3DMATRIX TextureMatrix(const D3DMATRIX& m, DWORD flags, int inputCoordinates) {
    D3DMATRIX r = m;
    if (inputCoordinates == 2)
        for (int j = 0; j < 4; ++j) std::swap(r.m[2][j], r.m[3][j]);
    // The low byte is the output count. With PROJECTED and a count of at least 2, column count-1
    // is copied into column 4, so OpenGL's q divides by Direct3D's last output; for example, a
    // count of 3 copies column 3. Otherwise column 4 becomes (0, 0, 0, 1), so q is 1.
    DWORD count = flags & 0xFF;
    for (int i = 0; i < 4; ++i) {
        float divisor = (flags & D3DTTFF_PROJECTED) && count >= 2 ? r.m[i][count - 1] : (i == 3 ? 1.0f : 0.0f);
        r.m[i][3] = divisor;
    }
    return r;
}

}  // namespace

void ApplyRaster(const DeviceState& s, const VertexLayout& layout, bool hasDepth) {
    // Depth testing needs a depth buffer, whatever ZENABLE says.
    bool depthTest = hasDepth && RS(s, D3DRS_ZENABLE) != D3DZB_FALSE;
    // Pretransformed vertices are not clipped in depth: their z is clamped to the depth range.
    Enable(GL_DEPTH_CLAMP, layout.pretransformed || StretchedDepth(s.viewport));
    Enable(GL_DEPTH_TEST, depthTest);
    glDepthFunc(Compare(RS(s, D3DRS_ZFUNC)));
    glDepthMask(RS(s, D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);

    DWORD cull = RS(s, D3DRS_CULLMODE);
    Enable(GL_CULL_FACE, cull != D3DCULL_NONE);
    glCullFace(GL_BACK);
    // OpenGL culls back faces, so the front face is set to the winding Direct3D keeps. For
    // example, CULL_CW makes CCW the front, and clockwise triangles are culled.
    glFrontFace(cull == D3DCULL_CW ? GL_CCW : GL_CW);

    DWORD fill = RS(s, D3DRS_FILLMODE);
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    glShadeModel(RS(s, D3DRS_SHADEMODE) == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    // The upper limit matches MaxPointSize in the caps.
    glPointSize(std::clamp(RSFloat(s, D3DRS_POINTSIZE), 1.0f, 64.0f));

    DWORD zbias = RS(s, D3DRS_ZBIAS);
    Enable(GL_POLYGON_OFFSET_FILL, zbias != 0);
    // ZBIAS becomes a negative offset in units, pulling fills toward the viewer, and values above
    // 16 count as 16. Only filled polygons are offset, not lines or points.
    glPolygonOffset(0.0f, -static_cast<float>(std::min<DWORD>(zbias, 16)));

    Enable(GL_ALPHA_TEST, RS(s, D3DRS_ALPHATESTENABLE));
    // Only the low byte of ALPHAREF counts, scaled to 0..1: for example, 128 becomes about 0.502.
    glAlphaFunc(Compare(RS(s, D3DRS_ALPHAFUNC)), (RS(s, D3DRS_ALPHAREF) & 0xFF) / 255.0f);

    Enable(GL_BLEND, RS(s, D3DRS_ALPHABLENDENABLE));
    DWORD src = RS(s, D3DRS_SRCBLEND), dst = RS(s, D3DRS_DESTBLEND);
    // The BOTH modes set the destination factor from the source mode and ignore DESTBLEND.
    // BlendFactor's flag tells it which role it is filling.
    if (src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA)
        glBlendFunc(BlendFactor(src, true), BlendFactor(src, false));
    else
        glBlendFunc(BlendFactor(src, true), BlendFactor(dst, false));
    glBlendEquation(BlendEquation(RS(s, D3DRS_BLENDOP)));

    DWORD mask = RS(s, D3DRS_COLORWRITEENABLE);
    // Bits 0 to 3 enable red, green, blue and alpha.
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);

    // Stencil testing also needs the depth surface.
    Enable(GL_STENCIL_TEST, hasDepth && RS(s, D3DRS_STENCILENABLE));
    glStencilFunc(Compare(RS(s, D3DRS_STENCILFUNC)), static_cast<GLint>(RS(s, D3DRS_STENCILREF)),
                  RS(s, D3DRS_STENCILMASK));
    glStencilOp(StencilOp(RS(s, D3DRS_STENCILFAIL)), StencilOp(RS(s, D3DRS_STENCILZFAIL)),
                StencilOp(RS(s, D3DRS_STENCILPASS)));
    glStencilMask(RS(s, D3DRS_STENCILWRITEMASK));

    ApplyFog(s, layout);
}

void ApplyTransforms(const DeviceState& s, const VertexLayout& layout, uint64_t* lightsApplied) {
    // Clip planes 0 and 1 are enabled only for a stretched depth on vertices that are not
    // pretransformed.
    const bool stretched = StretchedDepth(s.viewport) && !layout.pretransformed;
    Enable(GL_CLIP_PLANE0, stretched);
    Enable(GL_CLIP_PLANE1, stretched);
    if (layout.pretransformed) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return;
    }
    const D3DMATRIX& p = s.transforms[D3DTS_PROJECTION];
    D3DMATRIX shift = Identity();  // to Direct3D's pixel centres, in clip space
    // A pixel spans 2/Width in clip units, so a shift of s pixels at a width of 640 becomes s/320.
    // The y shift is negated because clip-space y points up.
    shift._41 = 2.0f * kPixelShiftX / static_cast<float>(s.viewport.Width);
    shift._42 = -2.0f * kPixelShiftY / static_cast<float>(s.viewport.Height);
    if (stretched) {  // depth = MinZ + z · (MaxZ - MinZ), clamped by the caller's depth clamp
        // Applied after the projection, this gives z' = z·(MaxZ − MinZ) + w·MinZ. For example,
        // with MinZ 0.5 and MaxZ 1, z/w from 0 to 1 lands in 0.5 to 1.
        shift._33 = s.viewport.MaxZ - s.viewport.MinZ;
        shift._43 = s.viewport.MinZ;
    }
    D3DMATRIX projection = MatrixProduct(p, shift);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection._11);

    glMatrixMode(GL_MODELVIEW);
    // OpenGL transforms clip planes and eye planes by the modelview matrix current when they are
    // given. With the identity loaded, they keep the eye-space values given here.
    glLoadIdentity();  // eye-linear generation and clip planes are given in eye space
    if (stretched) {  // Direct3D's clipping at 0 <= z <= w, in eye space
        // With the projection taking eye space to clip space, clip z is the dot product with the
        // projection's third column, and w − z uses the fourth minus the third. These planes keep
        // 0 ≤ z and z ≤ w.
        const double nearPlane[4] = {p._13, p._23, p._33, p._43};
        const double farPlane[4] = {p._14 - p._13, p._24 - p._23, p._34 - p._33, p._44 - p._43};
        glClipPlane(GL_CLIP_PLANE0, nearPlane);
        glClipPlane(GL_CLIP_PLANE1, farPlane);
    }
    // Identity eye planes make EYE_LINEAR generation yield the camera-space position (x, y, z).
    static const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glTexGenfv(GL_S, GL_EYE_PLANE, planes[0]);
        glTexGenfv(GL_T, GL_EYE_PLANE, planes[1]);
        glTexGenfv(GL_R, GL_EYE_PLANE, planes[2]);
    }
    // This must come before the world × view load, because SpecifyLights reloads MODELVIEW with
    // the view matrix alone.
    if (*lightsApplied != s.lightsVersion) {
        SpecifyLights(s);
        *lightsApplied = s.lightsVersion;
    }
    // World acts first, then view.
    D3DMATRIX worldView = MatrixProduct(s.transforms[D3DTS_WORLD], s.transforms[D3DTS_VIEW]);
    glLoadMatrixf(&worldView._11);
}

void ApplyMaterial(const DeviceState& s, const VertexLayout& layout) {
    // Pretransformed vertices are never lit.
    bool lit = RS(s, D3DRS_LIGHTING) && !layout.pretransformed;
    Enable(GL_LIGHTING, lit);
    Enable(GL_NORMALIZE, RS(s, D3DRS_NORMALIZENORMALS));
    bool specular = RS(s, D3DRS_SPECULARENABLE);
    if (!lit) {
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, FromD3DColor(RS(s, D3DRS_AMBIENT)).rgba);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, RS(s, D3DRS_LOCALVIEWER) ? GL_TRUE : GL_FALSE);
    // Separate specular keeps the specular colour apart from the primary colour.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);

    const D3DMATERIAL8& m = s.material;
    const float none[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, FromColorValue(m.Ambient).rgba);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, FromColorValue(m.Diffuse).rgba);
    // With SPECULARENABLE off, the material's specular is zero.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? FromColorValue(m.Specular).rgba : none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, FromColorValue(m.Emissive).rgba);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));

    // OpenGL takes one material colour from the vertex colour; pick the one Direct3D would.
    bool vertexColor = RS(s, D3DRS_COLORVERTEX) && layout.diffuse >= 0;
    auto fromVertex = [&](D3DRENDERSTATETYPE source) { return vertexColor && RS(s, source) == D3DMCS_COLOR1; };
    bool diffuse = fromVertex(D3DRS_DIFFUSEMATERIALSOURCE), ambient = fromVertex(D3DRS_AMBIENTMATERIALSOURCE);
    GLenum target = diffuse && ambient                              ? GL_AMBIENT_AND_DIFFUSE
                    : diffuse                                       ? GL_DIFFUSE
                    : ambient                                       ? GL_AMBIENT
                    : fromVertex(D3DRS_EMISSIVEMATERIALSOURCE)      ? GL_EMISSION
                    : specular && fromVertex(D3DRS_SPECULARMATERIALSOURCE) ? GL_SPECULAR
                                                                    : 0;
    Enable(GL_COLOR_MATERIAL, target != 0);
    if (target) glColorMaterial(GL_FRONT_AND_BACK, target);
}

void ApplyStage(const DeviceState& s, DWORD stage, const VertexLayout& layout) {
    const auto& t = s.stageStates[stage];
    glActiveTexture(GL_TEXTURE0 + stage);
    // Every stage gets the same TEXTUREFACTOR as its environment colour.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, FromD3DColor(RS(s, D3DRS_TEXTUREFACTOR)).rgba);

    DWORD index = t[D3DTSS_TEXCOORDINDEX];
    // The high word of TEXCOORDINDEX selects generation and the low word the coordinate set. Any
    // other generation value means none.
    DWORD generation = index & 0xFFFF0000u;
    GLint mode = generation == D3DTSS_TCI_CAMERASPACENORMAL               ? GL_NORMAL_MAP
                 : generation == D3DTSS_TCI_CAMERASPACEPOSITION           ? GL_EYE_LINEAR
                 : generation == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR   ? GL_REFLECTION_MAP
                                                                          : 0;
    // Pretransformed vertices get no generated coordinates.
    for (GLenum coord : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) Enable(coord, mode != 0 && !layout.pretransformed);
    if (mode) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
    }

    glMatrixMode(GL_TEXTURE);
    DWORD flags = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    // The identity is used when the output count is DISABLE or the vertices are pretransformed.
    if ((flags & 0xFF) == D3DTTFF_DISABLE || layout.pretransformed) {
        glLoadIdentity();
    } else {
        DWORD set = index & 0xFFFF;
        // Generated coordinates have 3 inputs. Otherwise the set's size comes from the layout, and
        // a set the layout lacks counts as 2.
        int inputs = mode ? 3 : set < layout.texSets ? layout.texSize[set] : 2;
        D3DMATRIX m = TextureMatrix(s.transforms[D3DTS_TEXTURE0 + stage], flags, inputs);
        glLoadMatrixf(&m._11);
    }
    // Returning to MODELVIEW keeps later matrix calls off the texture matrix.
    glMatrixMode(GL_MODELVIEW);
}

// Acts on the texture bound to GL_TEXTURE_2D at the active unit, so the caller must bind it and
// select the unit first.
void ApplySampler(const DeviceState& s, DWORD stage, GLint levels) {
    const auto& t = s.stageStates[stage];
    auto address = [](DWORD a) -> GLint {
        switch (a) {
            case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
            // Any other address mode, WRAP included, maps to GL_REPEAT.
            default: return GL_REPEAT;
        }
    };
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address(t[D3DTSS_ADDRESSU]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address(t[D3DTSS_ADDRESSV]));
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, FromD3DColor(t[D3DTSS_BORDERCOLOR]).rgba);
    // Any filter at or above LINEAR, anisotropic for example, counts as linear.
    bool magLinear = t[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR, minLinear = t[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // A texture with one level never mipmaps, whatever MIPFILTER says. Mip values above POINT
    // count as linear.
    DWORD mip = levels > 1 ? t[D3DTSS_MIPFILTER] : D3DTEXF_NONE;
    GLint min = mip == D3DTEXF_NONE    ? (minLinear ? GL_LINEAR : GL_NEAREST)
                : mip == D3DTEXF_POINT ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                       : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    // Sampling is limited to the levels the texture actually has.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

}  // namespace d3d8::gl

/*
 * Turns Direct3D's texture stage, specular and fog states into the text of an OpenGL fragment
 * program, and caches one linked program per distinct combination of those states.
 * PixelProgramSource walks the active stages, declaring a sampler and a texel fetch only where a
 * bound texture is read, and emits one clamped assignment per stage into current or temp, followed
 * by the specular sum and the fog mix. Use builds a byte key from exactly the states that text
 * reads, looks it up in programs_, and builds on a miss. Build compiles and links, then points
 * sampler i at texture unit i so it matches the units the renderer binds.
 */
#include "gl_pixel_program.h"

#include <cstdio>

namespace d3d8::gl {

namespace {

// Reads one render state as a raw DWORD, so callers can test it as a flag or compare it with an
// enum.
DWORD RS(const DeviceState& s, D3DRENDERSTATETYPE state) { return s.renderStates[state]; }

// Stages that run: up to the first whose colour operation is DISABLE.
DWORD ActiveStages(const DeviceState& s) {
    // Counts stages from 0 and stops at the first DISABLE colour operation, so a later enabled
    // stage never runs. For example, stage 0 MODULATE and stage 1 DISABLE gives 1.
    DWORD n = 0;
    while (n < D3DMAXTEXTURESTAGES && s.stageStates[n][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++n;
    return n;
}

// Only the select bits decide the source; the complement and alpha-replicate modifiers are ignored
// here.
bool SelectsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// The arguments an operation reads: bit 0 arg1, bit 1 arg2, bit 2 arg0.
unsigned ArgumentsRead(DWORD op) {
    // A bit mask telling ReadsTexture which arguments to check. MULTIPLYADD and LERP also read
    // arg0 (7), and every other operation reads arg1 and arg2 (3).
    switch (op) {
        case D3DTOP_DISABLE: return 0;
        case D3DTOP_SELECTARG1: return 1;
        case D3DTOP_SELECTARG2: return 2;
        case D3DTOP_MULTIPLYADD:
        case D3DTOP_LERP: return 7;
        default: return 3;
    }
}

// Whether one half (colour or alpha) of a stage reads its texture.
bool ReadsTexture(DWORD op, DWORD arg1, DWORD arg2, DWORD arg0) {
    // These two read the texel's alpha as the blend weight whatever their arguments select, so
    // they count as texture reads even with no TEXTURE argument.
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
    unsigned read = ArgumentsRead(op);
    return ((read & 1) && SelectsTexture(arg1)) || ((read & 2) && SelectsTexture(arg2)) ||
           ((read & 4) && SelectsTexture(arg0));
}

// Groups the four states of one half of a stage, so that colour and alpha share the same code
// paths.
struct Half {
    DWORD op, arg1, arg2, arg0;
};

Half ColorHalf(const std::array<DWORD, D3DTSS_COUNT>& t) {
    return {t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2], t[D3DTSS_COLORARG0]};
}
Half AlphaHalf(const std::array<DWORD, D3DTSS_COUNT>& t) {
    return {t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2], t[D3DTSS_ALPHAARG0]};
}

// A stage argument as a vec4 expression.
std::string Argument(DWORD arg, const std::string& texel) {
    // Unknown selectors fall to current, which is also Direct3D's meaning for the CURRENT
    // selector.
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: v = "diffuse"; break;
        case D3DTA_TEXTURE: v = texel; break;
        case D3DTA_TFACTOR: v = "gl_TextureEnvColor[0]"; break;
        case D3DTA_SPECULAR: v = "specular"; break;
        case D3DTA_TEMP: v = "temp"; break;
        default: v = "current"; break;
    }
    // The complement is applied before alpha replication. For example,
    // TEXTURE|COMPLEMENT|ALPHAREPLICATE on stage 0 gives "(vec4(1.0) - texel0).aaaa".
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    if (arg & D3DTA_ALPHAREPLICATE) v = v + ".aaaa";
    return v;
}

// One half of a stage's operation: a vec3 (colour, sw ".rgb") or float (alpha, sw ".a") expression.
std::string Operation(const Half& h, const char* sw, const std::string& texel) {
    // All three arguments are built even when the operation reads fewer. An unused one only costs
    // a string and never reaches the emitted text.
    const std::string a = Argument(h.arg1, texel), b = Argument(h.arg2, texel), c = Argument(h.arg0, texel);
    const std::string A = a + sw, B = b + sw, C = c + sw;
    // sw is either ".rgb" or ".a", so its second character tells the alpha half apart.
    const bool alpha = sw[1] == 'a';
    switch (h.op) {
        case D3DTOP_SELECTARG1: return A;
        case D3DTOP_SELECTARG2: return B;
        // With arg1 TEXTURE and arg2 DIFFUSE on stage 0, the colour half gives "2.0 * texel0.rgb *
        // diffuse.rgb".
        case D3DTOP_MODULATE2X: return "2.0 * " + A + " * " + B;
        case D3DTOP_MODULATE4X: return "4.0 * " + A + " * " + B;
        case D3DTOP_ADD: return A + " + " + B;
        case D3DTOP_ADDSIGNED: return A + " + " + B + " - 0.5";
        case D3DTOP_ADDSIGNED2X: return "2.0 * (" + A + " + " + B + " - 0.5)";
        case D3DTOP_SUBTRACT: return A + " - " + B;
        case D3DTOP_ADDSMOOTH: return A + " + " + B + " - " + A + " * " + B;
        // mix(B, A, f) gives A·f + B·(1−f), which is the Direct3D blend with weight on arg1.
        case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + B + ", " + A + ", diffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + B + ", " + A + ", " + texel + ".a)";
        case D3DTOP_BLENDFACTORALPHA: return "mix(" + B + ", " + A + ", gl_TextureEnvColor[0].a)";
        case D3DTOP_BLENDCURRENTALPHA: return "mix(" + B + ", " + A + ", current.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM: return A + " + " + B + " * (1.0 - " + texel + ".a)";
        // The four below combine colour and alpha; Direct3D defines them for the colour only.
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return alpha ? A : A + " + " + a + ".a * " + B;
        case D3DTOP_MODULATECOLOR_ADDALPHA: return alpha ? A : A + " * " + B + " + " + a + ".a";
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return alpha ? A : A + " + (1.0 - " + a + ".a) * " + B;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return alpha ? A : "(1.0 - " + A + ") * " + B + " + " + a + ".a";
        case D3DTOP_DOTPRODUCT3: {
            // Maps both colours from [0,1] to [−1,1] and takes their dot product: (2a−1)·(2b−1) =
            // 4·(a−0.5)·(b−0.5).
            std::string dot = "4.0 * dot(" + a + ".rgb - 0.5, " + b + ".rgb - 0.5)";
            // A scalar suits the alpha half; the colour half needs the dot product spread into a
            // vec3.
            return alpha ? dot : "vec3(" + dot + ")";
        }
        case D3DTOP_MULTIPLYADD: return C + " + " + A + " * " + B;
        case D3DTOP_LERP: return "mix(" + B + ", " + A + ", " + C + ")";
        default: return A + " * " + B;  // MODULATE; premodulation and bump mapping are not offered
    }
}

std::string Number(unsigned n) { return std::to_string(n); }

std::string FogFactor(const FogChoice& fog) {
    std::string depth;
    switch (fog.source) {
        // Pretransformed vertices already carry the fog factor, so no formula is applied and the
        // mode is ignored.
        case FogSource::VertexFactor: return "gl_FogFragCoord";
        case FogSource::VertexDepth: depth = "gl_FogFragCoord"; break;
        case FogSource::TableDepth: depth = "gl_FragCoord.z"; break;
        // 1/gl_FragCoord.w recovers the clip-space w, which is the eye depth under a perspective
        // projection.
        case FogSource::TableEyeDepth: depth = "(1.0 / gl_FragCoord.w)"; break;
        case FogSource::None: return "1.0";
    }
    switch (fog.mode) {
        case D3DFOG_EXP: return "exp(-gl_Fog.density * " + depth + ")";
        case D3DFOG_EXP2: return "exp(-(gl_Fog.density * " + depth + ") * (gl_Fog.density * " + depth + "))";
        // LINEAR: OpenGL's built-in scale is 1/(end − start), so the factor is 1 at start and 0 at
        // end.
        default: return "(gl_Fog.end - " + depth + ") * gl_Fog.scale";
    }
}

bool AddsSpecular(const DeviceState& s, const VertexLayout& layout) {
    // Lighting only produces a specular colour for vertices that are transformed here. Otherwise
    // only a vertex specular colour gives one.
    bool lit = RS(s, D3DRS_LIGHTING) && !layout.pretransformed;
    return RS(s, D3DRS_SPECULARENABLE) && (lit || layout.specular >= 0);
}

}  // namespace

FogChoice ChooseFog(const DeviceState& s, const VertexLayout& layout) {
    // An empty FogChoice means no fog: source None and mode NONE.
    if (!RS(s, D3DRS_FOGENABLE)) return {};
    DWORD table = RS(s, D3DRS_FOGTABLEMODE), vertex = RS(s, D3DRS_FOGVERTEXMODE);
    // A table fog mode takes precedence over the vertex mode, including for pretransformed
    // vertices.
    if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
        // Direct3D reads the projection's fourth column: (0, 0, 0, 1) is affine and fogs on z.
        const D3DMATRIX& p = s.transforms[D3DTS_PROJECTION];
        // A projection with _34 = 1 and _44 = 0 (perspective) fails this test and fogs on eye
        // depth.
        bool affine = p._14 == 0 && p._24 == 0 && p._34 == 0 && p._44 == 1;
        return {affine ? FogSource::TableDepth : FogSource::TableEyeDepth, table};
    }
    if (layout.pretransformed)  // the caller gives the factor in the specular alpha
        return layout.specular >= 0 ? FogChoice{FogSource::VertexFactor, D3DFOG_LINEAR} : FogChoice{};
    if (vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR) return {FogSource::VertexDepth, vertex};
    return {};
}

std::string PixelProgramSource(const DeviceState& s, const VertexLayout& layout) {
    std::string body, declarations;
    const DWORD stages = ActiveStages(s);
    for (DWORD i = 0; i < stages; ++i) {
        const auto& t = s.stageStates[i];
        const Half color = ColorHalf(t), alpha = AlphaHalf(t);
        // bound and the two read flags together decide whether a sampler is declared. An unbound
        // stage never samples.
        const bool bound = s.textures[i] != nullptr;
        const std::string texel = "texel" + Number(i);
        const bool colorFromTexture = ReadsTexture(color.op, color.arg1, color.arg2, color.arg0);
        // A disabled alpha half reads nothing, so it cannot pull in a texture fetch.
        const bool alphaFromTexture = alpha.op != D3DTOP_DISABLE && ReadsTexture(alpha.op, alpha.arg1, alpha.arg2, alpha.arg0);
        if (bound && (colorFromTexture || alphaFromTexture)) {
            declarations += "uniform sampler2D sampler" + Number(i) + ";\n";
            // texture2DProj divides by q, so projected coordinates from the fixed-function vertex
            // side are honoured.
            body += "    vec4 " + texel + " = texture2DProj(sampler" + Number(i) + ", gl_TexCoord[" + Number(i) + "]);\n";
        }
        // Without a texture, a half that reads it passes the current value through.
        std::string rgb = !bound && colorFromTexture ? "current.rgb" : Operation(color, ".rgb", texel);
        std::string a = alpha.op == D3DTOP_DISABLE || (!bound && alphaFromTexture) ? "current.a"
                                                                                   : Operation(alpha, ".a", texel);
        // DOTPRODUCT3 overrides the alpha half so the dot product reaches alpha too, but not when
        // the missing texture turned the colour into a pass-through.
        if (color.op == D3DTOP_DOTPRODUCT3 && !(!bound && colorFromTexture))
            a = Operation(color, ".a", texel);  // the dot product fills all four channels
        // Writing temp leaves current unchanged for the next stage, which can read temp back as an
        // argument.
        const char* target = t[D3DTSS_RESULTARG] == D3DTA_TEMP ? "temp" : "current";
        // Clamping each stage to [0,1] keeps out-of-range sums such as ADD or MODULATE4X from
        // feeding later stages.
        body += "    " + std::string(target) + " = clamp(vec4(" + rgb + ", " + a + "), 0.0, 1.0);\n";
    }
    // The specular sum comes after all stages and before fog, and is capped at 1.
    if (AddsSpecular(s, layout)) body += "    current.rgb = min(current.rgb + specular.rgb, 1.0);\n";
    FogChoice fog = ChooseFog(s, layout);
    if (fog.source != FogSource::None)
        body += "    current.rgb = mix(gl_Fog.color.rgb, current.rgb, clamp(" + FogFactor(fog) + ", 0.0, 1.0));\n";
    // Version 120 keeps the gl_Fog, gl_TexCoord and gl_TextureEnvColor built-ins that the emitted
    // text relies on.
    return "#version 120\n" + declarations +
           "void main() {\n"
           "    vec4 diffuse = gl_Color, specular = gl_SecondaryColor;\n"
           "    vec4 current = diffuse, temp = vec4(0.0);\n" +
           body + "    gl_FragColor = current;\n}\n";
}

PixelPrograms::~PixelPrograms() {
    // Assumes the GL context that created these programs is current. The renderer resets its
    // PixelPrograms while it is.
    for (auto& [key, program] : programs_) glDeleteProgram(program);
}

void PixelPrograms::Use(const DeviceState& s, const VertexLayout& layout) {
    // The key: every state the program text depends on.
    key_.clear();
    const DWORD stages = ActiveStages(s);
    for (DWORD i = 0; i < stages; ++i) {
        const auto& t = s.stageStates[i];
        for (D3DTEXTURESTAGESTATETYPE k : {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLORARG0,
                                           D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAARG0,
                                           D3DTSS_RESULTARG})
            key_.append(reinterpret_cast<const char*>(&t[k]), sizeof(DWORD));
        key_ += s.textures[i] ? '1' : '0';
    }
    FogChoice fog = ChooseFog(s, layout);
    key_ += static_cast<char>(fog.source);
    key_ += static_cast<char>(fog.mode);
    // The key mirrors what PixelProgramSource reads. A state added to the text but not to the key
    // would reuse a stale program.
    key_ += AddsSpecular(s, layout) ? '1' : '0';
    auto it = programs_.find(key_);
    // A failed build stores 0 under the key, so it is not retried, and glUseProgram(0) then falls
    // back to fixed function.
    if (it == programs_.end()) it = programs_.emplace(key_, Build(PixelProgramSource(s, layout))).first;
    glUseProgram(it->second);
}

GLuint PixelPrograms::Build(const std::string& source) {
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // Once attached, the shader is only flagged for deletion and goes when the program does.
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8: pixel program failed: %s\n%s", log, source.c_str());
        glDeleteProgram(program);
        return 0;  // fixed-function drawing
    }
    // glUniform1i sets uniforms of the current program, so the program is made current first.
    glUseProgram(program);
    for (DWORD i = 0; i < D3DMAXTEXTURESTAGES; ++i) {
        // Sampler i reads texture unit i, the same unit BindStages selects with
        // glActiveTexture(GL_TEXTURE0 + i). Undeclared samplers give −1 and are skipped.
        GLint location = glGetUniformLocation(program, ("sampler" + Number(i)).c_str());
        if (location >= 0) glUniform1i(location, static_cast<GLint>(i));
    }
    return program;
}

}  // namespace d3d8::gl

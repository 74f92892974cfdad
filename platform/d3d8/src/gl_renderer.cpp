// The OpenGL renderer: a framebuffer the size of the back buffer on a headless context, texture
// and vertex-buffer uploads cached by resource version, and draws through the fixed-function
// state set by gl_fixed_function.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "egl_context.h"
#include "gl_fixed_function.h"
#include "gl_pixel_program.h"
#include "renderer.h"
#include "texture.h"

namespace d3d8 {

namespace {

// One cached GL object per resource id. version is the resource version last uploaded, and levels
// is the mip count given to ApplySampler.
struct Upload {
    GLuint name = 0;
    uint64_t version = 0;
    GLint levels = 1;
};

// The three arguments glTexImage2D needs for one Direct3D format.
struct PixelFormat {
    GLint internal;
    GLenum format, type;
};

bool GlFormat(D3DFORMAT f, PixelFormat* out) {
    switch (f) {
        // BGRA with the REV packed type reads a little-endian ARGB DWORD in its native byte order.
        case D3DFMT_A8R8G8B8: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
        case D3DFMT_X8R8G8B8: *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; return true;
        // The 5_6_5 packed type keeps red in the top five bits, as Direct3D's R5G6B5 does, so no
        // BGR order is needed.
        case D3DFMT_R5G6B5: *out = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
        case D3DFMT_A1R5G5B5: *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
        case D3DFMT_X1R5G5B5: *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
        case D3DFMT_A4R4G4B4: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
        case D3DFMT_X4R4G4B4: *out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
        case D3DFMT_A8: *out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
        case D3DFMT_L8: *out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
        case D3DFMT_A8L8: *out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}; return true;
        // Unlisted formats report false and leave out unchanged.
        default: return false;
    }
}

class GlRenderer final : public Renderer {
public:
    // Must run with the context current; the GL calls here assume it.
    GlRenderer(std::unique_ptr<EglContext> context, UINT width, UINT height)
        : context_(std::move(context)), width_(width), height_(height) {
        glGenFramebuffers(1, &framebuffer_);
        // Renderbuffer 0 holds colour, RGBA8, and renderbuffer 1 holds depth and stencil, 24 and 8
        // bits.
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Direct3D's window origin (top left) and depth range (0 to 1); row 0 read back is the top.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        // Alignment 1 lets rows of any byte width be uploaded and read back with no padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Flat shading takes the first vertex's colour, as Direct3D does, instead of OpenGL's
        // default last vertex.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    }

    ~GlRenderer() override {
        // GL objects can only be deleted with their context current, so this comes before every
        // delete.
        context_->MakeCurrent();
        for (auto& [id, upload] : textures_) glDeleteTextures(1, &upload.name);
        for (auto& [id, upload] : buffers_) glDeleteBuffers(1, &upload.name);
        programs_.reset();  // while the context is current
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }

    bool Complete() const { return complete_; }

    // Reallocates the storage of both existing renderbuffers. They stay attached, so only
    // completeness is checked again.
    bool Resize(UINT width, UINT height) override {
        context_->MakeCurrent();
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        width_ = width;
        height_ = height;
        return complete_;
    }

    void Clear(const DeviceState& s, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
               DWORD stencil) override {
        context_->MakeCurrent();
        // glClear honours the write masks, so they are opened here. ApplyRaster sets them again on
        // the next draw.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        gl::Color c = gl::FromD3DColor(color);
        glClearColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
        glClearDepth(z);
        // Only the low 8 bits fit the 8-bit stencil buffer.
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        GLbitfield mask = (flags & D3DCLEAR_TARGET ? GL_COLOR_BUFFER_BIT : 0) |
                          (flags & D3DCLEAR_ZBUFFER ? GL_DEPTH_BUFFER_BIT : 0) |
                          (flags & D3DCLEAR_STENCIL ? GL_STENCIL_BUFFER_BIT : 0);
        // A clear covers the viewport, or the given rectangles inside it.
        const D3DVIEWPORT8& vp = s.viewport;
        glEnable(GL_SCISSOR_TEST);
        const D3DRECT whole = {LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
        // With no rectangles the loop runs once over the whole viewport. For example, viewport (0,
        // 0, 640, 480) and rect (600, 400, 700, 500) are clipped to a scissor of 600, 400, 40 by
        // 80.
        for (DWORD i = 0; i < (count ? count : 1); ++i) {
            const D3DRECT& r = count ? rects[i] : whole;
            LONG x1 = std::max(r.x1, whole.x1), y1 = std::max(r.y1, whole.y1);
            LONG x2 = std::min(r.x2, whole.x2), y2 = std::min(r.y2, whole.y2);
            // A rectangle that is empty or lies outside the viewport clears nothing.
            if (x1 >= x2 || y1 >= y2) continue;
            glScissor(x1, y1, x2 - x1, y2 - y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    void Draw(const DeviceState& s, const DrawCall& d) override {
        context_->MakeCurrent();
        const D3DVIEWPORT8& vp = s.viewport;
        // Pretransformed vertices are in pixels and depth already: no viewport applies to them.
        if (d.layout.pretransformed) {
            // ToClipSpace maps pixels against the whole target size, so the viewport must cover
            // the whole target to undo that mapping.
            glViewport(0, 0, width_, height_);
            glDepthRange(0.0, 1.0);
        } else {
            glViewport(vp.X, vp.Y, vp.Width, vp.Height);
            if (gl::StretchedDepth(vp))
                glDepthRange(0.0, 1.0);  // the projection maps depth
            else
                glDepthRange(vp.MinZ, vp.MaxZ);
        }
        // Order matters: the transforms and stages set GL state that the program and vertex arrays
        // rely on, and the vertices are submitted last, right before the draw.
        gl::ApplyRaster(s, d.layout, true);
        gl::ApplyTransforms(s, d.layout, &lightsApplied_);
        gl::ApplyMaterial(s, d.layout);
        BindStages(s, d.layout);
        programs_->Use(s, d.layout);
        SubmitVertices(s, d);
        GLenum mode = gl::PrimitiveMode(d.type);
        if (d.indices)
            glDrawElements(mode, d.indexCount, d.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, d.indices);
        else
            glDrawArrays(mode, 0, d.vertexCount);
        // Unbinding the buffer keeps later client-memory pointers from being read as buffer
        // offsets.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    win32::WindowFrame ReadFrame() override {
        context_->MakeCurrent();
        win32::WindowFrame frame;
        frame.width = static_cast<int>(width_);
        frame.height = static_cast<int>(height_);
        frame.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
        // Reads from row 0, which the clip control set in the constructor makes the top row.
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        for (size_t i = 3; i < frame.rgba.size(); i += 4) frame.rgba[i] = 255;  // the back buffer has no alpha
        return frame;
    }

    void Forget(uint64_t id) override {
        // An id may name a texture or a vertex buffer, so both caches are checked. The context is
        // made current only when something is deleted.
        auto forget = [this, id](auto& cache, auto deleter) {
            auto it = cache.find(id);
            if (it == cache.end()) return;
            context_->MakeCurrent();
            deleter(1, &it->second.name);
            cache.erase(it);
        };
        forget(textures_, glDeleteTextures);
        forget(buffers_, glDeleteBuffers);
    }

private:
    void BindStages(const DeviceState& s, const VertexLayout& layout) {
        bool active = true;
        for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) {
            glActiveTexture(GL_TEXTURE0 + stage);
            // Once a stage is disabled, every later stage is disabled too, the same rule
            // ActiveStages uses for the program.
            active = active && s.stageStates[stage][D3DTSS_COLOROP] != D3DTOP_DISABLE;
            if (!active) {
                glDisable(GL_TEXTURE_2D);
                continue;
            }
            glEnable(GL_TEXTURE_2D);
            Texture* texture = s.textures[stage];
            if (texture) {
                // Uploading binds the texture itself, so the bind below is needed after it.
                const Upload& u = UploadTexture(*texture);
                glBindTexture(GL_TEXTURE_2D, u.name);
                gl::ApplySampler(s, stage, u.levels);
            } else {
                glBindTexture(GL_TEXTURE_2D, 0);  // the pixel program does not sample it
            }
            gl::ApplyStage(s, stage, layout);
        }
    }

    const Upload& UploadTexture(const Texture& texture) {
        Upload& u = textures_[texture.Id()];
        // A texture whose version matches what was last uploaded is not uploaded again.
        if (u.version == texture.Version()) return u;
        if (!u.name) glGenTextures(1, &u.name);
        glBindTexture(GL_TEXTURE_2D, u.name);
        PixelFormat pf{};
        GlFormat(texture.Format(), &pf);
        const auto& levels = texture.Levels();
        UINT texel = BytesPerTexel(texture.Format());
        for (size_t i = 0; i < levels.size(); ++i) {
            // The row length counts texels. For example, a pitch of 1024 bytes with 4-byte texels
            // gives 256, even when the level is only 250 texels wide.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(levels[i].pitch / texel));
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), pf.internal, levels[i].width, levels[i].height, 0,
                         pf.format, pf.type, levels[i].bytes.data());
        }
        // Reset to 0 so later uploads assume tightly packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        u.levels = static_cast<GLint>(levels.size());
        u.version = texture.Version();
        return u;
    }

    // Points the vertex arrays at the draw's vertices: in a cached buffer object for buffer draws,
    // in client memory otherwise.
    void SubmitVertices(const DeviceState& s, const DrawCall& d) {
        const VertexLayout& l = d.layout;
        const BYTE* base = nullptr;
        const BYTE* v = d.vertices;
        if (l.pretransformed) {
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            ToClipSpace(d);
            glEnableClientState(GL_VERTEX_ARRAY);
            // clip_ holds four packed floats per vertex, so a stride of 0 means tight packing.
            glVertexPointer(4, GL_FLOAT, 0, clip_.data());
        } else {
            if (d.bufferId) {
                Upload& u = buffers_[d.bufferId];
                // A buffer id's GL name is created once. Its data is sent again only when the
                // buffer's version changes.
                if (!u.name) glGenBuffers(1, &u.name);
                glBindBuffer(GL_ARRAY_BUFFER, u.name);
                if (u.version != d.bufferVersion) {
                    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.bufferBytes), d.bufferStart, GL_STATIC_DRAW);
                    u.version = d.bufferVersion;
                }
                // With a buffer bound, Offset subtracts its start so pointers become byte offsets
                // within it.
                base = d.bufferStart;
            } else {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
            }
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, d.stride, Offset(v, base, l.position));
        }
        // Enables an array with its pointer, or disables it when the layout has no such element
        // (offset −1).
        auto array = [&](GLenum cap, int offset, auto point) {
            if (offset < 0) {
                glDisableClientState(cap);
                return;
            }
            glEnableClientState(cap);
            point(Offset(v, base, offset));
        };
        array(GL_NORMAL_ARRAY, l.normal, [&](const void* p) { glNormalPointer(GL_FLOAT, d.stride, p); });
        // A constant normal and white colour stand in when the vertex has no normal or diffuse
        // colour.
        if (l.normal < 0) glNormal3f(0, 0, 0);
        array(GL_COLOR_ARRAY, l.diffuse, [&](const void* p) { glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, d.stride, p); });
        if (l.diffuse < 0) glColor4f(1, 1, 1, 1);
        array(GL_SECONDARY_COLOR_ARRAY, l.specular,
              [&](const void* p) { glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, d.stride, p); });
        // fog_ is filled by ToClipSpace only for pretransformed vertices with a specular colour,
        // which is the same condition as here.
        if (l.pretransformed && l.specular >= 0) {
            glEnableClientState(GL_FOG_COORD_ARRAY);
            glFogCoordPointer(GL_FLOAT, 0, fog_.data());
        } else {
            glDisableClientState(GL_FOG_COORD_ARRAY);
        }
        for (DWORD stage = 0; stage < D3DMAXTEXTURESTAGES; ++stage) {
            glClientActiveTexture(GL_TEXTURE0 + stage);
            // Only the low 16 bits select the coordinate set. A set the layout lacks disables that
            // unit's coordinates.
            DWORD set = s.stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            if (set < l.texSets)
                array(GL_TEXTURE_COORD_ARRAY, l.texOffset[set],
                      [&](const void* p) { glTexCoordPointer(l.texSize[set], GL_FLOAT, d.stride, p); });
            else
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }

    static const void* Offset(const BYTE* vertices, const BYTE* base, int offset) {
        // Without a buffer, base is null and the result is the element's address in client memory.
        // With a buffer bound, it is the element's offset from the buffer start.
        return reinterpret_cast<const void*>(vertices - base + offset);
    }

    // Pretransformed vertices: pixels to clip space with Direct3D's pixel centres; 1/w restored
    // so that colours and textures interpolate with perspective. Their fog factor is the
    // specular colour's alpha.
    void ToClipSpace(const DrawCall& d) {
        clip_.resize(static_cast<size_t>(d.vertexCount) * 4);
        if (d.layout.specular >= 0) fog_.resize(d.vertexCount);
        for (UINT i = 0; i < d.vertexCount; ++i) {
            const BYTE* vertex = d.vertices + static_cast<size_t>(i) * d.stride;
            // Byte 3 of the BGRA-ordered specular colour is its alpha. Scaled to [0,1], it becomes
            // the fog coordinate.
            if (d.layout.specular >= 0) fog_[i] = vertex[d.layout.specular + 3] / 255.0f;
            float p[4];
            std::memcpy(p, vertex, sizeof p);
            // p[3] is the reciprocal of w. A zero falls back to w = 1.
            float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            float* c = &clip_[static_cast<size_t>(i) * 4];
            // For width 640, x = 0 gives (2·0.5/640 − 1)·w = −0.9984375·w, which is the centre of
            // pixel 0 after the divide by w.
            c[0] = (2.0f * (p[0] + gl::kPixelShiftX) / width_ - 1.0f) * w;
            c[1] = (1.0f - 2.0f * (p[1] + gl::kPixelShiftY) / height_) * w;
            // Scaling by w leaves the position unchanged after OpenGL's divide, while w drives
            // perspective-correct interpolation.
            c[2] = p[2] * w;
            c[3] = w;
        }
    }

    std::unique_ptr<EglContext> context_;
    UINT width_, height_;
    GLuint framebuffer_ = 0, renderbuffers_[2] = {};
    // Held by pointer so the destructor can release it while the context is current.
    std::unique_ptr<gl::PixelPrograms> programs_ = std::make_unique<gl::PixelPrograms>();
    bool complete_ = false;
    // Passed to ApplyTransforms with each draw. It starts with all bits set.
    uint64_t lightsApplied_ = ~0ull;
    std::unordered_map<uint64_t, Upload> textures_, buffers_;
    // Scratch arrays reused across draws for pretransformed vertices.
    std::vector<float> clip_, fog_;
};

}  // namespace

std::unique_ptr<Renderer> CreateGlRenderer(UINT width, UINT height, std::string* error) {
    // The context is made current by Create or by its first use; the renderer's constructor issues
    // GL calls straight away.
    std::unique_ptr<EglContext> context = EglContext::Create(error);
    if (!context) return nullptr;
    auto renderer = std::make_unique<GlRenderer>(std::move(context), width, height);
    // An incomplete framebuffer is reported through error, and the renderer and its context are
    // destroyed on return.
    if (!renderer->Complete()) {
        *error = "the OpenGL framebuffer is incomplete";
        return nullptr;
    }
    return renderer;
}

}  // namespace d3d8

// Our device drawing a lit, textured, fogged 10,000-triangle mesh at 640×480, against raw OpenGL
// doing the same draws in the same process. Both clear, draw and read the frame back each frame;
// both are warmed up first (llvmpipe compiles each new state combination once).
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d3d8/d3d8.h"
#include "d3d8/device_control.h"
#include "win32/window.h"

namespace {

// Both renderers draw into a target of this size: the device through a headless window, raw OpenGL
// through renderbuffers, and the raw frame reads back all 640 × 480 × 4 bytes.
constexpr int kWidth = 640, kHeight = 480;
// The grid has (kColumns + 1) × (kRows + 1) = 101 × 51 = 5,151 vertices, so the highest index,
// 5,150, fits the 16-bit indices both renderers use.
constexpr int kColumns = 100, kRows = 50;  // 100 × 50 quads = 10,000 triangles

// Position at byte 0, normal at 12 and texture coordinates at 24, 32 bytes a vertex: the order
// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 expects, and the offsets the raw OpenGL pointers give.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

// A gently waved grid facing the viewer at eye depth 4 to 6.
Mesh MakeMesh() {
    Mesh m;
    // Vertices go row by row, so vertex (r, c) has index r * (kColumns + 1) + c, which the index
    // loop below relies on.
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c) {
            float u = float(c) / kColumns, v = float(r) / kRows;
            // sin × cos lies in -1..1, so z runs from 4.5 to 5.5.
            float z = 5 + 0.5f * std::sin(u * 12) * std::cos(v * 7);
            // x spans -4..4 and y 3..-3, the first row at the top; each normal points at the
            // viewer (-z), and u * 4, v * 4 repeats the checker four times each way.
            m.vertices.push_back({(u - 0.5f) * 8, (0.5f - v) * 6, z, 0, 0, -1, u * 4, v * 4});
        }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // a is a quad's top-left corner, b its right neighbour, d the vertex below a, e below
            // b; for r = 0, c = 0 that gives 0, 1, 101, 102. The triangles a-b-d and b-e-d wind
            // clockwise on screen, the front faces under D3D's default culling and under
            // glFrontFace(GL_CW).
            uint16_t a = uint16_t(r * (kColumns + 1) + c), b = uint16_t(a + 1), d = uint16_t(a + kColumns + 1),
                     e = uint16_t(d + 1);
            m.indices.insert(m.indices.end(), {a, b, d, b, e, d});
        }
    return m;
}

std::vector<uint32_t> Checker() {
    std::vector<uint32_t> texels(64 * 64);
    // Row i / 64 and column i % 64, each divided by 8, give 8 × 8-texel squares; the parity of
    // their sum picks one of the two colours.
    for (int i = 0; i < 64 * 64; ++i) texels[i] = ((i / 64 / 8 + i % 64 / 8) % 2) ? 0xFFFFFFFF : 0xFF406080;
    return texels;
}

// _11 = 1 / (4/3) and _22 = 1 give the 90° view; _34 = 1 copies view depth into w, and _33, _43
// map depth 1 to (100/99 − 100/99) / 1 = 0 and depth 100 to (10000/99 − 100/99) / 100 = 1, the
// 0..1 range D3D uses.
D3DMATRIX Projection() {  // 90° vertical view, 4:3, near 1, far 100
    D3DMATRIX p{};
    p._11 = 0.75f;
    p._22 = 1;
    p._33 = 100.0f / 99.0f;
    p._34 = 1;
    p._43 = -100.0f / 99.0f;
    return p;
}

// Each benchmark writes its own per-frame time here; main reads both after all runs, and a skipped
// benchmark leaves its value 0.
double deviceSeconds = 0, rawSeconds = 0;

template <class Frame>
void Measure(benchmark::State& state, Frame frame, double* secondsPerFrame) {
    for (int i = 0; i < 5; ++i) frame();  // warm: first compiles
    auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *secondsPerFrame = seconds / double(frames);
    // kIsRate makes the framework divide the frame count by the elapsed time, so this shows frames
    // per second.
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void DeviceFrame(benchmark::State& state) {
    HWND window = win32::CreateHeadlessWindow("Bench", kWidth, kHeight);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.hDeviceWindow = window;
    IDirect3DDevice8* d = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d) != D3D_OK ||
        !d3d8::HasRenderer(d)) {
        state.SkipWithError("no device with an OpenGL renderer");
        return;
    }
    Mesh mesh = MakeMesh();
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DTexture8* texture = nullptr;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    d->CreateVertexBuffer(UINT(mesh.vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb);
    d->CreateIndexBuffer(UINT(mesh.indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    d->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, mesh.vertices.data(), mesh.vertices.size() * sizeof(Vertex));
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, mesh.indices.data(), mesh.indices.size() * 2);
    ib->Unlock();
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    std::vector<uint32_t> texels = Checker();
    for (int y = 0; y < 64; ++y) std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &texels[y * 64], 256);
    texture->UnlockRect(0);

    D3DMATRIX projection = Projection();
    d->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATERIAL8 material{};
    material.Diffuse = {0.9f, 0.8f, 0.7f, 1};
    material.Ambient = {1, 1, 1, 1};
    d->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.4f, 0.8f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(40, 40, 40));
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(128, 128, 160));
    // D3D8 takes float render states as the float's bits in a DWORD; memcpy passes those bits,
    // where a cast would pass the integer 3. Linear fog from 3 to 9 reaches the mesh at depth 4.5
    // to 5.5 partly, so fog work is done on every vertex.
    float start = 3, end = 9;
    DWORD bits;
    std::memcpy(&bits, &start, 4);
    d->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    d->SetRenderState(D3DRS_FOGEND, bits);
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetVertexShader(fvf);
    d->SetStreamSource(0, vb, sizeof(Vertex));
    d->SetIndices(ib, 0);

    const UINT faces = UINT(mesh.indices.size() / 3), vertices = UINT(mesh.vertices.size());
    // faces = 30,000 indices / 3 = 10,000 triangles over 5,151 vertices.
    Measure(
        state,
        [&] {
            // Opaque black colour and depth 1, the same clear the raw OpenGL frame does.
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->BeginScene();
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, faces);
            d->EndScene();
            d->Present(nullptr, nullptr, nullptr, nullptr);
        },
        &deviceSeconds);

    d->SetTexture(0, nullptr);
    d->SetStreamSource(0, nullptr, 0);
    d->SetIndices(nullptr, 0);
    texture->Release();
    vb->Release();
    ib->Release();
    d->Release();
    d3d->Release();
    win32::DestroyHeadlessWindow(window);
}
BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void RawGlFrame(benchmark::State& state) {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display, nullptr, nullptr);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    // No EGL config is needed because nothing renders to an EGL surface; the compatibility profile
    // keeps the fixed-function calls used below (client arrays, lighting, fog, texture
    // environment), and 4.5 provides glClipControl.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    GLuint fbo, rb[2], vbo, ibo, tex;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(2, rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    // Upper-left origin and 0..1 depth follow D3D's conventions, so the shared Projection and the
    // clockwise front faces apply unchanged.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glViewport(0, 0, kWidth, kHeight);

    Mesh mesh = MakeMesh();
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(Vertex)), mesh.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * 2), mesh.indices.data(), GL_STATIC_DRAW);
    // The buffer is bound, so each pointer argument is a byte offset into it: 0, 12 and 24 match
    // Vertex.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
    glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(12));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(24));

    std::vector<uint32_t> texels = Checker();
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV reads each 32-bit texel with alpha in the top byte
    // and blue in the lowest, the same layout as D3DFMT_A8R8G8B8.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    // Modulate multiplies the texel by the lit, fogged vertex colour, as the device's first
    // texture stage does by default.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    D3DMATRIX projection = Projection();
    glMatrixMode(GL_PROJECTION);
    // A D3D matrix stored row by row has the same memory as OpenGL's column-major storage of it,
    // so the 16 floats load as they are.
    glLoadMatrixf(&projection._11);
    glMatrixMode(GL_MODELVIEW);
    // Identity model-view stands for the device's world and view transforms, which this file never
    // sets.
    glLoadIdentity();
    // toLight is the negated device light direction (0.3, -0.4, 0.8), because OpenGL takes the
    // direction toward the light; w = 0 makes it directional.
    const float ambient[4] = {40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1}, white[4] = {1, 1, 1, 1},
                diffuse[4] = {0.9f, 0.8f, 0.7f, 1}, toLight[4] = {-0.3f, 0.4f, -0.8f, 0},
                fog[4] = {128 / 255.0f, 128 / 255.0f, 160 / 255.0f, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_POSITION, toLight);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 3);
    glFogf(GL_FOG_END, 9);
    glFogfv(GL_FOG_COLOR, fog);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);

    // 640 × 480 × 4 = 1,228,800 bytes receive each frame's read back.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const GLsizei count = GLsizei(mesh.indices.size());
    Measure(
        state,
        [&] {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
            // Reading the pixels waits for the draw to finish, so the timed frame includes the
            // whole rendering.
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        },
        &rawSeconds);

    glDeleteTextures(1, &tex);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteRenderbuffers(2, rb);
    glDeleteFramebuffers(1, &fbo);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
}
BENCHMARK(RawGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio prints only when both benchmarks ran; 6 ms against 5 ms prints 1.200.
    if (deviceSeconds > 0 && rawSeconds > 0)
        std::printf("device / raw OpenGL frame time: %.3f (goal <= 1.2)\n", deviceSeconds / rawSeconds);
    return 0;
}

// Frames drawn through OpenGL on Mesa and read back: Direct3D's conventions in real pixels.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "d3d8/frame_png.h"
#include "device_fixture.h"

using d3d8test::DeviceFixture;

namespace {

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct TexturedVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct Rgb {
    int r, g, b;
};

class PixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(f.created, D3D_OK);
        // Pixel tests must not pass without pixels: no renderer is a failure, not a skip.
        ASSERT_TRUE(d3d8::HasRenderer(d)) << "no OpenGL renderer: " << d3d8::RendererError(d);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        d->BeginScene();
    }

    const win32::WindowFrame& Frame() {
        d->EndScene();
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const win32::WindowFrame* frame = win32::GetWindowFrame(f.window);
        EXPECT_NE(frame, nullptr);
        return *frame;
    }

    static Rgb At(const win32::WindowFrame& frame, int x, int y) {
        const uint8_t* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    static ::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 1) {
        if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
            std::abs(got.b - want.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") instead of ("
                                             << want.r << ", " << want.g << ", " << want.b << ")";
    }

    template <class V>
    void Draw(D3DPRIMITIVETYPE type, UINT count, const V* vertices, DWORD fvf) {
        d->SetVertexShader(fvf);
        ASSERT_EQ(d->DrawPrimitiveUP(type, count, vertices, sizeof(V)), D3D_OK);
    }

    // A quad in clip space (identity transforms) as a triangle strip, clockwise.
    void Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color) {
        const ColorVertex v[4] = {{x0, y1, z, color}, {x1, y1, z, color}, {x0, y0, z, color}, {x1, y0, z, color}};
        Draw(D3DPT_TRIANGLESTRIP, 2, v, kColorFvf);
    }

    static constexpr D3DCOLOR kClear = D3DCOLOR_XRGB(0, 0, 255);
    static constexpr Rgb kBlue = {0, 0, 255};
    DeviceFixture f{true, 64, 64};
    IDirect3DDevice8* d = f.device;
};

TEST_F(PixelTest, UpperHalfIsTheTopRowsAndClockwiseFacesTheViewer) {
    const ColorVertex clockwise[3] = {{-0.5f, 0.9f, 0.5f, 0xFFFF0000}, {0.5f, 0.9f, 0.5f, 0xFFFF0000},
                                      {0.0f, 0.2f, 0.5f, 0xFFFF0000}};
    const ColorVertex counter[3] = {{-0.5f, -0.2f, 0.5f, 0xFF00FF00}, {0.0f, -0.9f, 0.5f, 0xFF00FF00},
                                    {0.5f, -0.2f, 0.5f, 0xFF00FF00}};
    const ColorVertex counterToo[3] = {{-0.9f, -0.2f, 0.5f, 0xFFFFFFFF}, {-0.6f, -0.9f, 0.5f, 0xFFFFFFFF},
                                       {-0.6f, -0.2f, 0.5f, 0xFFFFFFFF}};
    Draw(D3DPT_TRIANGLELIST, 1, clockwise, kColorFvf);
    Draw(D3DPT_TRIANGLELIST, 1, counter, kColorFvf);  // culled by the default D3DCULL_CCW
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Draw(D3DPT_TRIANGLELIST, 1, counterToo, kColorFvf);
    const win32::WindowFrame& frame = Frame();
    ASSERT_EQ(frame.width, 64);
    EXPECT_TRUE(Near(At(frame, 32, 10), {255, 0, 0}));  // y = 0.6 is row 12.8 from the top
    EXPECT_TRUE(Near(At(frame, 32, 50), kBlue));
    EXPECT_TRUE(Near(At(frame, 32, 40), kBlue));  // the counter-clockwise triangle was culled
    EXPECT_TRUE(Near(At(frame, 8, 40), {255, 255, 255}));
}

TEST_F(PixelTest, DepthTestKeepsTheNearerSurface) {
    Quad(-1, -1, 0.5f, 1, 0.3f, 0xFFFF0000);
    Quad(-0.5f, -1, 1, 1, 0.7f, 0xFF00FF00);  // farther: hidden where they overlap
    Quad(0.6f, -1, 1, 1, 0.2f, 0xFFFFFFFF);   // nearer: drawn over the green
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 24, 32), {255, 0, 0}));
    EXPECT_TRUE(Near(At(frame, 50, 32), {0, 255, 0}));
    EXPECT_TRUE(Near(At(frame, 60, 32), {255, 255, 255}));
}

TEST_F(PixelTest, LitQuadMatchesTheHandComputedColour) {
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    } quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0x20, 0x20, 0x20));
    D3DMATERIAL8 m{};
    m.Diffuse = {0.8f, 0.6f, 0.4f, 1};
    m.Ambient = {1, 1, 1, 1};
    d->SetMaterial(&m);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0.6f, 0.8f};  // N·L = 0.8
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    Draw(D3DPT_TRIANGLESTRIP, 2, quad, D3DFVF_XYZ | D3DFVF_NORMAL);
    // colour = ambient 32/255 × material ambient + diffuse × 0.8, per channel.
    const float a = 32.0f / 255.0f;
    Rgb want = {int(std::lround((a + 0.8f * 0.8f) * 255)), int(std::lround((a + 0.6f * 0.8f) * 255)),
                int(std::lround((a + 0.4f * 0.8f) * 255))};
    EXPECT_TRUE(Near(At(Frame(), 32, 32), want));
}

TEST_F(PixelTest, TextureModulatesDiffuseAndTheTextureMatrixTranslates) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const DWORD texels[2] = {D3DCOLOR_XRGB(255, 128, 0), D3DCOLOR_XRGB(0, 255, 255)};
    std::memcpy(locked.pBits, texels, sizeof texels);
    texture->UnlockRect(0);
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const D3DCOLOR diffuse = D3DCOLOR_XRGB(128, 255, 255);
    const TexturedVertex top[4] = {{-1, 1, 0.5f, diffuse, 0, 0}, {1, 1, 0.5f, diffuse, 1, 0},
                                   {-1, 0, 0.5f, diffuse, 0, 1}, {1, 0, 0.5f, diffuse, 1, 1}};
    Draw(D3DPT_TRIANGLESTRIP, 2, top, kTexturedFvf);
    // The bottom half again, its coordinates moved half a texture along u (row 3 for 2 coordinates).
    D3DMATRIX shift{};
    shift._11 = shift._22 = shift._33 = shift._44 = 1;
    shift._31 = 0.5f;
    d->SetTransform(D3DTS_TEXTURE0, &shift);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    TexturedVertex bottom[4];
    for (int i = 0; i < 4; ++i) {
        bottom[i] = top[i];
        bottom[i].y -= 1;
    }
    Draw(D3DPT_TRIANGLESTRIP, 2, bottom, kTexturedFvf);
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 16, 16), {128, 128, 0}));   // (255,128,0) × (128,255,255)
    EXPECT_TRUE(Near(At(frame, 48, 16), {0, 255, 255}));
    EXPECT_TRUE(Near(At(frame, 16, 48), {0, 255, 255}));  // u 0.25 + 0.5 reads the right texel
    d->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(PixelTest, AlphaBlendingMixesWithTheFrame) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Quad(-1, -1, 1, 1, 0.5f, D3DCOLOR_ARGB(0x80, 255, 0, 0));
    // 0x80 / 255 of red over blue.
    EXPECT_TRUE(Near(At(Frame(), 32, 32), {128, 0, 127}));
}

TEST_F(PixelTest, LinearFogFactorAtHalfTheRange) {
    D3DMATRIX projection{};  // perspective, 90° view, near 1, far 100
    projection._11 = projection._22 = 1;
    projection._33 = 100.0f / 99.0f;
    projection._34 = 1;
    projection._43 = -100.0f / 99.0f;
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 0));
    const float start = 2, end = 8;
    DWORD bits;
    std::memcpy(&bits, &start, 4);
    d->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    d->SetRenderState(D3DRS_FOGEND, bits);
    Quad(-10, -10, 10, 10, 5, 0xFFFFFFFF);  // eye depth 5: factor (8 - 5) / (8 - 2) = 0.5
    EXPECT_TRUE(Near(At(Frame(), 32, 32), {128, 128, 128}, 2));
}

TEST_F(PixelTest, ScreenSpaceQuadCoversItsPixelRectangle) {
    const D3DCOLOR c = 0xFFFFFF00;
    const ScreenVertex v[4] = {{10, 20, 0.5f, 1, c}, {30, 20, 0.5f, 1, c}, {10, 40, 0.5f, 1, c}, {30, 40, 0.5f, 1, c}};
    Draw(D3DPT_TRIANGLESTRIP, 2, v, kScreenFvf);
    const win32::WindowFrame& frame = Frame();
    for (int y = 18; y < 42; ++y)
        for (int x = 8; x < 32; ++x) {
            bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            EXPECT_TRUE(Near(At(frame, x, y), inside ? Rgb{255, 255, 0} : kBlue)) << x << ", " << y;
        }
}

TEST_F(PixelTest, PointAndLineLists) {
    const ScreenVertex points[2] = {{5, 5, 0.5f, 1, 0xFFFFFFFF}, {60, 7, 0.5f, 1, 0xFFFF0000}};
    const ScreenVertex lines[4] = {{0, 50, 0.5f, 1, 0xFF00FF00}, {64, 50, 0.5f, 1, 0xFF00FF00},
                                   {40, 0, 0.5f, 1, 0xFFFFFFFF}, {40, 30, 0.5f, 1, 0xFFFFFFFF}};
    Draw(D3DPT_POINTLIST, 2, points, kScreenFvf);
    Draw(D3DPT_LINELIST, 2, lines, kScreenFvf);
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 5, 5), {255, 255, 255}));
    EXPECT_TRUE(Near(At(frame, 60, 7), {255, 0, 0}));
    EXPECT_TRUE(Near(At(frame, 6, 6), kBlue));
    for (int x : {0, 20, 63}) EXPECT_TRUE(Near(At(frame, x, 50), {0, 255, 0})) << x;
    EXPECT_TRUE(Near(At(frame, 20, 51), kBlue));
    EXPECT_TRUE(Near(At(frame, 40, 15), {255, 255, 255}));
}

TEST_F(PixelTest, FrameWrittenAsPngReadsBackEqual) {
    Quad(-1, -1, 0, 0, 0.5f, 0xFF10C020);
    const win32::WindowFrame& frame = Frame();
    const std::string path = ::testing::TempDir() + "d3d8_frame.png";
    ASSERT_TRUE(d3d8::WriteFramePng(frame, path.c_str()));
    win32::WindowFrame back;
    ASSERT_TRUE(d3d8::ReadFramePng(path.c_str(), &back));
    EXPECT_EQ(back.width, frame.width);
    EXPECT_EQ(back.height, frame.height);
    EXPECT_EQ(back.rgba, frame.rgba);
    std::remove(path.c_str());
    const std::string missing = ::testing::TempDir() + "no_such_folder/frame.png";
    EXPECT_FALSE(d3d8::WriteFramePng(frame, missing.c_str()));
    EXPECT_FALSE(d3d8::ReadFramePng(missing.c_str(), &back));
}

}  // namespace

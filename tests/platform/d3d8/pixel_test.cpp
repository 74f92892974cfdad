// Frames drawn through OpenGL on Mesa and read back: Direct3D's conventions in real pixels.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../../support/writer_checks.h"
#include "d3d8/frame_png.h"
#include "device_fixture.h"

using d3d8test::DeviceFixture;

namespace {

// The field order must match kColorFvf: position, then diffuse colour. Draw passes
// sizeof(ColorVertex) as the stride, so no extra fields may be added.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The texture coordinates come last, after the diffuse colour, matching D3DFVF_TEX1 with one (u,
// v) pair.
struct TexturedVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Pretransformed vertices: x and y are pixel coordinates with y pointing down, and rhw is 1 in
// every test.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Signed ints so that Near can take differences below zero.
struct Rgb {
    int r, g, b;
};

// Each test runs SetUp, which clears the frame and opens a scene, then issues its draws, then
// calls Frame once, which closes the scene, presents, and returns the pixels for At to read. Draws
// made after Frame fall outside the scene.
class PixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(f.created, D3D_OK);
        // Pixel tests must not pass without pixels: no renderer is a failure, not a skip.
        ASSERT_TRUE(d3d8::HasRenderer(d)) << "no OpenGL renderer: " << d3d8::RendererError(d);
        // Unlit, so vertex diffuse colours reach the pixels as given. The lighting test turns
        // lighting back on.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Clearing depth to 1.0 lets any surface at depth 1 or nearer pass the depth test. Pixels
        // left undrawn read back as kBlue.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        d->BeginScene();
    }

    // Closes the scene that SetUp began and presents it. The returned frame is what the window
    // received, as RGBA rows.
    const win32::WindowFrame& Frame() {
        d->EndScene();
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const win32::WindowFrame* frame = win32::GetWindowFrame(f.window);
        EXPECT_NE(frame, nullptr);
        return *frame;
    }

    // Pixels are stored row-major with the top row first, at four bytes each in r, g, b, a order,
    // and alpha is ignored. In a 64-wide frame, (32, 10) starts at byte (10·64 + 32)·4 = 2688. x
    // and y must lie inside the frame, since no bounds check is made.
    static Rgb At(const win32::WindowFrame& frame, int x, int y) {
        const uint8_t* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // Each channel may differ by up to the tolerance. The default of 1 absorbs rounding when 8-bit
    // values pass through float math, and blends use 2.
    static ::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 1) {
        if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
            std::abs(got.b - want.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << got.r << ", " << got.g << ", " << got.b << ") instead of ("
                                             << want.r << ", " << want.g << ", " << want.b << ")";
    }

    // In Direct3D 8 the FVF code is set as the vertex shader, and the stride is sizeof(V), so V
    // must match fvf field by field. The ASSERT inside this helper aborts only the helper, so the
    // test goes on after a failed draw.
    template <class V>
    void Draw(D3DPRIMITIVETYPE type, UINT count, const V* vertices, DWORD fvf) {
        d->SetVertexShader(fvf);
        ASSERT_EQ(d->DrawPrimitiveUP(type, count, vertices, sizeof(V)), D3D_OK);
    }

    // A quad in clip space (identity transforms) as a triangle strip, clockwise.
    void Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color) {
        // The strip runs top-left, top-right, bottom-left, bottom-right in clip space, with y up,
        // so both triangles are clockwise on screen and survive the default counter-clockwise
        // culling. Callers need x0 < x1 and y0 < y1, because swapping either pair mirrors the
        // winding and the quad is culled.
        const ColorVertex v[4] = {{x0, y1, z, color}, {x1, y1, z, color}, {x0, y0, z, color}, {x1, y0, z, color}};
        Draw(D3DPT_TRIANGLESTRIP, 2, v, kColorFvf);
    }

    static constexpr D3DCOLOR kClear = D3DCOLOR_XRGB(0, 0, 255);
    static constexpr Rgb kBlue = {0, 0, 255};
    // A back buffer with alpha, so that blending with the destination's alpha can be seen.
    DeviceFixture f{true, 64, 64, D3DFMT_D24S8, D3DFMT_A8R8G8B8};
    // Initialised after f because f is declared first, so f.device already holds the created
    // device.
    IDirect3DDevice8* d = f.device;
};

// Clip y maps to row (1 - y)·32, so +1 is row 0. Pixel (32, 50) is at clip y ≈ -0.58, inside the
// culled green triangle. Pixel (8, 40) is at clip x ≈ -0.73 and y ≈ -0.27, inside the white
// triangle, which is counter-clockwise too but drawn with culling off.
TEST_F(PixelTest, UpperHalfIsTheTopRowsAndClockwiseFacesTheViewer) {
    const ColorVertex clockwise[3] = {{-0.5f, 0.9f, 0.5f, 0xFFFF0000}, {0.5f, 0.9f, 0.5f, 0xFFFF0000},
                                      {0.0f, 0.2f, 0.5f, 0xFFFF0000}};
    const ColorVertex counter[3] = {{-0.5f, -0.2f, 0.5f, 0xFF00FF00}, {0.0f, -0.9f, 0.5f, 0xFF00FF00},
                                    {0.5f, -0.2f, 0.5f, 0xFF00FF00}};
    const ColorVertex counterToo[3] = {{-0.9f, -0.2f, 0.5f, 0xFFFFFFFF}, {-0.6f, -0.9f, 0.5f, 0xFFFFFFFF},
                                       {-0.6f, -0.2f, 0.5f, 0xFFFFFFFF}};
    Draw(D3DPT_TRIANGLELIST, 1, clockwise, kColorFvf);
    Draw(D3DPT_TRIANGLELIST, 1, counter, kColorFvf);  // culled by the default D3DCULL_CCW
    // The cull mode takes effect only for the draws that follow, so the green triangle stays
    // culled.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Draw(D3DPT_TRIANGLELIST, 1, counterToo, kColorFvf);
    const win32::WindowFrame& frame = Frame();
    // Every pixel position below assumes 64 columns, and At uses width to step between rows.
    ASSERT_EQ(frame.width, 64);
    EXPECT_TRUE(Near(At(frame, 32, 10), {255, 0, 0}));  // y = 0.6 is row 12.8 from the top
    EXPECT_TRUE(Near(At(frame, 32, 50), kBlue));
    EXPECT_TRUE(Near(At(frame, 32, 40), kBlue));  // the counter-clockwise triangle was culled
    EXPECT_TRUE(Near(At(frame, 8, 40), {255, 255, 255}));
}

// Column = (x + 1)·32. Red covers columns 0–48 and green 16–64, and white starts at 51.2. So
// column 24 shows red over green, column 50 green alone, and column 60 white in front of green.
TEST_F(PixelTest, DepthTestKeepsTheNearerSurface) {
    Quad(-1, -1, 0.5f, 1, 0.3f, 0xFFFF0000);
    Quad(-0.5f, -1, 1, 1, 0.7f, 0xFF00FF00);  // farther: hidden where they overlap
    Quad(0.6f, -1, 1, 1, 0.2f, 0xFFFFFFFF);   // nearer: drawn over the green
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 24, 32), {255, 0, 0}));
    EXPECT_TRUE(Near(At(frame, 50, 32), {0, 255, 0}));
    EXPECT_TRUE(Near(At(frame, 60, 32), {255, 255, 255}));
}

// The normal (0, 0, -1) faces the viewer. Worked through for red, (32/255 + 0.8·0.8)·255 = 195.2,
// which rounds to 195. Green gives 154 and blue 114. The zeroed material and light contribute no
// emissive or specular term.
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

// A 2×1 texture: texels with u below 0.5 read the left texel and the rest read the right one. The
// expected values assume that each pixel takes exactly one texel, with no blending between the
// two.
TEST_F(PixelTest, TextureModulatesDiffuseAndTheTextureMatrixTranslates) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(d->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const DWORD texels[2] = {D3DCOLOR_XRGB(255, 128, 0), D3DCOLOR_XRGB(0, 255, 255)};
    // One row, so the row pitch does not matter. The D3DCOLOR values are already in A8R8G8B8
    // order.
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
    // An identity matrix except for _31. With two coordinates, (u, v) acts as (u, v, 1), so the
    // third row translates u by 0.5.
    shift._11 = shift._22 = shift._33 = shift._44 = 1;
    shift._31 = 0.5f;
    d->SetTransform(D3DTS_TEXTURE0, &shift);
    // Without D3DTTFF_COUNT2 the texture matrix is not applied and the bottom half would look like
    // the top.
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    TexturedVertex bottom[4];
    // The bottom quad copies the top quad's coordinates and colour and only moves down by one, so
    // any difference in the bottom half comes from the texture matrix alone.
    for (int i = 0; i < 4; ++i) {
        bottom[i] = top[i];
        bottom[i].y -= 1;
    }
    Draw(D3DPT_TRIANGLESTRIP, 2, bottom, kTexturedFvf);
    const win32::WindowFrame& frame = Frame();
    // Modulate multiplies each channel and divides by 255: 255·128/255 = 128, then 128·255/255 =
    // 128, then 0.
    EXPECT_TRUE(Near(At(frame, 16, 16), {128, 128, 0}));   // (255,128,0) × (128,255,255)
    EXPECT_TRUE(Near(At(frame, 48, 16), {0, 255, 255}));
    EXPECT_TRUE(Near(At(frame, 16, 48), {0, 255, 255}));  // u 0.25 + 0.5 reads the right texel
    // Unbound before release so that no stage still refers to the texture.
    d->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(PixelTest, AlphaBlendingMixesWithTheFrame) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Routes the vertex alpha 0x80 into stage 0's alpha, which then drives the SRCALPHA blend.
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Quad(-1, -1, 1, 1, 0.5f, D3DCOLOR_ARGB(0x80, 255, 0, 0));
    // 0x80 / 255 of red over blue.
    EXPECT_TRUE(Near(At(Frame(), 32, 32), {128, 0, 127}));
}

TEST_F(PixelTest, LinearFogFactorAtHalfTheRange) {
    // This is the standard left-handed perspective: _33 = f/(f - n), _43 = -n·f/(f - n), and _34 =
    // 1 puts the eye depth into w.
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
    // The fog start and end are floats, but the render state takes a DWORD, so the bit pattern is
    // copied rather than converted.
    std::memcpy(&bits, &start, 4);
    d->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    d->SetRenderState(D3DRS_FOGEND, bits);
    // At w = 5, the corners ±10 divide to ±2, so the quad covers the whole frame.
    Quad(-10, -10, 10, 10, 5, 0xFFFFFFFF);  // eye depth 5: factor (8 - 5) / (8 - 2) = 0.5
    // Half of white over black fog is 127.5, so a tolerance of 2 allows either rounding.
    EXPECT_TRUE(Near(At(Frame(), 32, 32), {128, 128, 128}, 2));
}

TEST_F(PixelTest, ScreenSpaceQuadCoversItsPixelRectangle) {
    const D3DCOLOR c = 0xFFFFFF00;
    // Pixel corners run from (10, 20) to (30, 40), and the checks expect the covered pixels to be
    // columns 10–29 and rows 20–39. The loop also scans a two-pixel border, which must stay kBlue.
    const ScreenVertex v[4] = {{10, 20, 0.5f, 1, c}, {30, 20, 0.5f, 1, c}, {10, 40, 0.5f, 1, c}, {30, 40, 0.5f, 1, c}};
    Draw(D3DPT_TRIANGLESTRIP, 2, v, kScreenFvf);
    const win32::WindowFrame& frame = Frame();
    for (int y = 18; y < 42; ++y)
        for (int x = 8; x < 32; ++x) {
            bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            EXPECT_TRUE(Near(At(frame, x, y), inside ? Rgb{255, 255, 0} : kBlue)) << x << ", " << y;
        }
}

// Each point must light a single pixel, which is why (6, 6) beside (5, 5) stays blue. The
// horizontal line must fill row 50 from edge to edge without spilling into row 51.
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
    // Covers the lower-left quarter, columns 0–31 and rows 32–63, so the image holds two colours.
    Quad(-1, -1, 0, 0, 0.5f, 0xFF10C020);
    const win32::WindowFrame& frame = Frame();
    const std::string path = ::testing::TempDir() + "d3d8_frame.png";
    ASSERT_TRUE(d3d8::WriteFramePng(frame, path.c_str()));
    win32::WindowFrame back;
    ASSERT_TRUE(d3d8::ReadFramePng(path.c_str(), &back));
    EXPECT_EQ(back.width, frame.width);
    EXPECT_EQ(back.height, frame.height);
    // The comparison is byte-exact, so the PNG round trip must be lossless, alpha included.
    EXPECT_EQ(back.rgba, frame.rgba);
    std::remove(path.c_str());
    const std::string missing = ::testing::TempDir() + "no_such_folder/frame.png";
    // A target inside a folder that does not exist makes both writing and reading fail.
    EXPECT_FALSE(d3d8::WriteFramePng(frame, missing.c_str()));
    EXPECT_FALSE(d3d8::ReadFramePng(missing.c_str(), &back));
}

TEST_F(PixelTest, PngReplacesOnlyFilesAndTellsWhyNot) {
    Quad(-1, -1, 0, 0, 0.5f, 0xFF10C020);
    // A copy, which the lambdas below compare against.
    const win32::WindowFrame frame = Frame();
    writer_checks::ScratchFolder folder("d3d8-png");
    writer_checks::CheckTargets(
        folder.Path(),
        {[&](const std::string& path, std::string* reason) { return d3d8::WriteFramePng(frame, path.c_str(), reason); },
         [&](const std::string& path) {
             win32::WindowFrame back;
             return d3d8::ReadFramePng(path.c_str(), &back) && back.rgba == frame.rgba;
         }});

    std::string reason;
    // An empty frame is refused with this exact reason, and no file is created.
    EXPECT_FALSE(d3d8::WriteFramePng(win32::WindowFrame{}, (folder.Path() / "empty.png").c_str(), &reason));
    EXPECT_EQ(reason, "the frame holds no image");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "empty.png"));

    // An image its file-size limit cannot hold: its cause told once, by the caller, and no
    // temporary file left.
    const auto before = writer_checks::Entries(folder.Path());
    testing::internal::CaptureStderr();
    {
        // The limit lasts only inside these braces. With 40 bytes the write fails partway, and the
        // test expects the reason "file too large", nothing printed to stderr, and the folder
        // listing unchanged.
        writer_checks::FileSizeLimit limit(40);  // the signature and the header, not the pixels
        EXPECT_FALSE(d3d8::WriteFramePng(frame, (folder.Path() / "limited.png").c_str(), &reason));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reason, "file too large");
    EXPECT_EQ(writer_checks::Entries(folder.Path()), before);
}

}  // namespace

namespace {

// Pretransformed vertices with both colours: fog for them comes from the specular alpha.
struct LitScreenVertex {
    // The field order must match kLitScreenFvf: position with rhw, then diffuse, then specular,
    // then one (u, v) pair.
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kLitScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Float render states such as the fog start, end and density take the float's bits in a DWORD. The
// memcpy copies those bits without conversion.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

class PixelSemanticsTest : public PixelTest {
protected:
    // A pixel rectangle as two triangles (strip order, clockwise).
    void ScreenQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR diffuse, D3DCOLOR specular = 0) {
        // In screen coordinates, with y down, the order top-left, top-right, bottom-left,
        // bottom-right is clockwise. u and v run from 0 to 1 across the quad.
        const LitScreenVertex v[4] = {{x0, y0, z, 1, diffuse, specular, 0, 0}, {x1, y0, z, 1, diffuse, specular, 1, 0},
                                      {x0, y1, z, 1, diffuse, specular, 0, 1}, {x1, y1, z, 1, diffuse, specular, 1, 1}};
        Draw(D3DPT_TRIANGLESTRIP, 2, v, kLitScreenFvf);
    }

    // A 1×1 texture of one texel, bound on stage 0 (released by the fixture).
    void BindTexel(D3DCOLOR texel) {
        // The texture is kept in texture_, which TearDown releases. Only the last texture bound
        // this way is released, so each test calls BindTexel at most once.
        ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, &texel, 4);
        texture_->UnlockRect(0);
        d->SetTexture(0, texture_);
    }

    // Unbinds stage 0 before releasing the texture. Tests that never bound one leave texture_ null
    // and skip the release.
    void TearDown() override {
        d->SetTexture(0, nullptr);
        if (texture_) texture_->Release();
    }

    // Every stage setting must be accepted. As in Draw, a failure aborts only this helper.
    void Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        ASSERT_EQ(d->SetTextureStageState(stage, type, value), D3D_OK);
    }

    IDirect3DTexture8* texture_ = nullptr;
};

// An untextured draw keeps its vertex alpha: a stage without a texture passes the current colour
// and alpha through where its operation reads the texture.
struct UntexturedCase {
    const char* name;
    DWORD colorOp, colorArg1;
    DWORD sourceBlend, destBlend;
    D3DCOLOR clear, diffuse;
    Rgb want;
};

class UntexturedAlphaTest : public PixelSemanticsTest, public ::testing::WithParamInterface<UntexturedCase> {};

// The clear also sets the back buffer's alpha, which the destination-alpha case blends with.
TEST_P(UntexturedAlphaTest, KeepsTheVertexAlpha) {
    const UntexturedCase& c = GetParam();
    d->Clear(0, nullptr, D3DCLEAR_TARGET, c.clear, 1.0f, 0);
    Stage(0, D3DTSS_COLOROP, c.colorOp);
    Stage(0, D3DTSS_COLORARG1, c.colorArg1);
    // With no texture bound, the texture argument yields the current colour and alpha, so stage 1
    // must leave them unchanged.
    Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);  // a second untextured stage changes nothing
    Stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, c.sourceBlend);
    d->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
    ScreenQuad(0, 0, 64, 64, 0.5f, c.diffuse);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), c.want, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntexturedAlphaTest,
    ::testing::Values(
        // 0x3f green over red: 0.247 green + 0.753 red.
        UntexturedCase{"SelectTexture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                       0xFFFF0000, 0x3F00FF00, {191, 64, 0}},
        UntexturedCase{"DefaultModulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                       0xFFFF0000, 0x3F00FF00, {191, 64, 0}},
        UntexturedCase{"SelectDiffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                       0xFFFF0000, 0x3F00FF00, {191, 64, 0}},
        // Blue over a red frame of alpha 0x80: half and half.
        UntexturedCase{"DestinationAlpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA,
                       0x80FF0000, 0xFF0000FF, {127, 0, 128}}),
    [](const auto& info) { return std::string(info.param.name); });

// Operations on a diffuse of (64, 128, 192, alpha 128), a texture factor of (128, 64, 32, alpha 64)
// and a texel of alpha 192; expected values from each operation's definition.
struct OperationCase {
    const char* name;
    DWORD op, arg1, arg2, arg0;
    // Worked through for AddSmooth on red: 0.251 + 0.502 - 0.251·0.502 ≈ 0.627, which is 160.
    // Argument 0 matters only to MULTIPLYADD and LERP, and the other cases set it to CURRENT.
    Rgb want;
};

class StageOperationTest : public PixelSemanticsTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(StageOperationTest, DrawsItsFormulaAndIsAdvertised) {
    const OperationCase& c = GetParam();
    D3DCAPS8 caps{};
    d->GetDeviceCaps(&caps);
    // Operation n is advertised by bit n - 1 of TextureOpCaps. For example, D3DTOP_MODULATE, which
    // is 4, is bit 3.
    EXPECT_TRUE(caps.TextureOpCaps & (1u << (c.op - 1)));
    // The texel supplies only its alpha, 192, which is read by BLENDTEXTUREALPHAPM and by LERP
    // through ALPHAREPLICATE.
    BindTexel(D3DCOLOR_ARGB(192, 32, 96, 160));
    d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(64, 128, 64, 32));
    Stage(0, D3DTSS_COLOROP, c.op);
    Stage(0, D3DTSS_COLORARG1, c.arg1);
    Stage(0, D3DTSS_COLORARG2, c.arg2);
    Stage(0, D3DTSS_COLORARG0, c.arg0);
    ScreenQuad(0, 0, 64, 64, 0.5f, D3DCOLOR_ARGB(128, 64, 128, 192));
    EXPECT_TRUE(Near(At(Frame(), 32, 32), c.want, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StageOperationTest,
    ::testing::Values(
        // d + t - d·t
        OperationCase{"AddSmooth", D3DTOP_ADDSMOOTH, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_CURRENT, {160, 160, 200}},
        // d + t·(1 - texel alpha)
        OperationCase{"BlendTextureAlphaPremultiplied", D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_CURRENT, {96, 144, 200}},
        // d + d.alpha·t
        OperationCase{"ModulateAlphaAddColor", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_CURRENT, {128, 160, 208}},
        // d·t + d.alpha
        OperationCase{"ModulateColorAddAlpha", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_CURRENT, {160, 160, 152}},
        // d + (1 - d.alpha)·t
        OperationCase{"ModulateInvAlphaAddColor", D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_CURRENT, {128, 160, 208}},
        // (1 - d)·t + d.alpha
        OperationCase{"ModulateInvColorAddAlpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_CURRENT, {224, 160, 136}},
        // (1 - d) + d·t: argument 0 with a modifier
        OperationCase{"MultiplyAdd", D3DTOP_MULTIPLYADD, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_DIFFUSE | D3DTA_COMPLEMENT, {223, 159, 87}},
        // texel alpha replicated: 0.753·d + 0.247·t
        OperationCase{"LerpByTextureAlpha", D3DTOP_LERP, D3DTA_DIFFUSE, D3DTA_TFACTOR,
                      D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {80, 112, 152}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixelSemanticsTest, OperationsDrawnOnlyApproximatelyAreNotAdvertised) {
    D3DCAPS8 caps{};
    d->GetDeviceCaps(&caps);
    // These three operations must be absent from the caps, using the same bit n - 1 test.
    for (DWORD op : {D3DTOP_PREMODULATE, D3DTOP_BUMPENVMAP, D3DTOP_BUMPENVMAPLUMINANCE})
        EXPECT_FALSE(caps.TextureOpCaps & (1u << (op - 1))) << op;
}

// Fog of green surfaces in red fog; expected = factor·green + (1 - factor)·red.
struct FogCase {
    const char* name;
    bool perspective;  // else an orthographic projection that halves z and moves it by 0.25
    DWORD tableMode, vertexMode;
    float start, end;
    float z;  // of the quad in eye space
    Rgb want;
};

class FogTest : public PixelSemanticsTest, public ::testing::WithParamInterface<FogCase> {};

TEST_P(FogTest, FactorFromTheRightDepth) {
    const FogCase& c = GetParam();
    D3DMATRIX projection{};
    // On the orthographic path, z' = 0.5·z + 0.25 and w = 1.
    if (c.perspective) {  // 90° view, near 1, far 100: w is the eye depth
        projection._11 = projection._22 = 1;
        projection._33 = 100.0f / 99.0f;
        projection._34 = 1;
        projection._43 = -100.0f / 99.0f;
    } else {
        projection._11 = projection._22 = projection._44 = 1;
        projection._33 = 0.5f;
        projection._43 = 0.25f;
    }
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
    d->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(255, 0, 0));
    d->SetRenderState(D3DRS_FOGSTART, Bits(c.start));
    d->SetRenderState(D3DRS_FOGEND, Bits(c.end));
    // The density is set in every case, but only the EXP case reads it: e^-(0.25·4) = e^-1 ≈
    // 0.368, so green comes to 94 and red to 161.
    d->SetRenderState(D3DRS_FOGDENSITY, Bits(0.25f));
    // Perspective divides the corners by w = z, so ±2z becomes ±2 and covers the frame. The
    // orthographic quad of ±1 covers it exactly.
    const float size = c.perspective ? 2 * c.z : 1;
    Quad(-size, -size, size, size, c.z, 0xFF00FF00);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), c.want, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FogTest,
    ::testing::Values(
        // Affine projection: table fog reads the device depth 0.5·1.3 + 0.25 = 0.9, factor 0.1.
        FogCase{"TableOnDepth", false, D3DFOG_LINEAR, D3DFOG_NONE, 0, 1, 1.3f, {229, 26, 0}},
        // Perspective: table fog reads w, the eye depth 5: (8 - 5) / (8 - 2).
        FogCase{"TableOnEyeDepth", true, D3DFOG_LINEAR, D3DFOG_NONE, 2, 8, 5, {128, 128, 0}},
        FogCase{"TableExpOnEyeDepth", true, D3DFOG_EXP, D3DFOG_NONE, 0, 1, 4, {161, 94, 0}},  // e^-1
        // Vertex fog of transformed vertices: eye depth.
        FogCase{"VertexOnEyeDepth", true, D3DFOG_NONE, D3DFOG_LINEAR, 2, 8, 5, {128, 128, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PixelSemanticsTest, PretransformedVerticesTakeVertexFogFromTheSpecularAlpha) {
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(255, 0, 0));
    ScreenQuad(0, 0, 32, 64, 0.5f, 0xFF00FF00, 0x40000000);  // factor 0x40: mostly fog
    ScreenQuad(32, 0, 64, 64, 0.9f, 0xFF00FF00, 0xFF000000);  // factor 1: no fog, whatever the depth
    const win32::WindowFrame& frame = Frame();
    // 0x40/255 ≈ 0.251 of green gives 64, and the remaining 0.749 of red fog gives 191.
    EXPECT_TRUE(Near(At(frame, 16, 32), {191, 64, 0}, 2));
    EXPECT_TRUE(Near(At(frame, 48, 32), {0, 255, 0}, 2));
}

TEST_F(PixelSemanticsTest, PretransformedDepthOutsideTheRangeIsClampedNotClipped) {
    // A MaxZ of 2 stretches depth from transformed vertices, as the next test shows.
    // Pretransformed depths are used as given.
    D3DVIEWPORT8 viewport{0, 0, 64, 64, 0.0f, 2.0f};  // a depth range past 1 is accepted
    ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
    // The -0.5 and 1.5 quads still draw, so neither is clipped. The 1.5 quad shows at column 24
    // because, clamped to 1, it passes LESSEQUAL against the cleared depth of 1.0.
    ScreenQuad(0, 0, 16, 64, -0.5f, 0xFFFF0000);
    ScreenQuad(16, 0, 32, 64, 1.5f, 0xFF00FF00);
    // Depth 0.6 then 0.8 on the same pixels (LESSEQUAL): the range is not stretched to 1.2 and
    // 1.6, both clamped to 1, so the nearer one stays.
    ScreenQuad(32, 0, 48, 64, 0.6f, 0xFFFFFFFF);
    ScreenQuad(32, 0, 48, 64, 0.8f, 0xFF00FF00);
    // Clamped to 0: a quad at depth 0 still passes LESSEQUAL over it.
    ScreenQuad(48, 0, 64, 64, -0.5f, 0xFFFF0000);
    ScreenQuad(48, 0, 64, 64, 0.0f, 0xFFFFFF00);
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 8, 32), {255, 0, 0}));
    EXPECT_TRUE(Near(At(frame, 24, 32), {0, 255, 0}));
    EXPECT_TRUE(Near(At(frame, 40, 32), {255, 255, 255}));
    EXPECT_TRUE(Near(At(frame, 56, 32), {255, 255, 0}));
}

TEST_F(PixelSemanticsTest, TransformedDepthPastADepthRangeOfTwoIsClampedAtOne) {
    D3DVIEWPORT8 viewport{0, 0, 64, 64, 0.0f, 2.0f};
    ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
    // Through a MaxZ of 2, a clip z of 0.6 becomes 1.2 and 0.9 becomes 1.8. Both clamp to 1, and
    // the green quad, at an equal depth, replaces the red one.
    Quad(-1, -1, 0, 1, 0.6f, 0xFFFF0000);  // depth 1.2, clamped to 1
    Quad(-1, -1, 0, 1, 0.9f, 0xFF00FF00);  // depth 1.8, clamped to 1: passes LESSEQUAL
    // Clip z 1.2 with w 1 lies past the far plane, so the right half keeps the clear colour.
    Quad(0, -1, 1, 1, 1.2f, 0xFFFFFFFF);   // beyond the far plane: clipped
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 16, 32), {0, 255, 0}));
    EXPECT_TRUE(Near(At(frame, 48, 32), kBlue));
}

TEST_F(PixelSemanticsTest, ClearWithoutRectanglesIsTheViewportAndACountOfNoneIsNothing) {
    D3DVIEWPORT8 viewport{0, 0, 32, 64, 0.0f, 1.0f};
    ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
    // A count of 1 with no rectangle array clears the whole viewport, that is, columns 0–31 only.
    EXPECT_EQ(d->Clear(1, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0), D3D_OK);
    const D3DRECT rect = {0, 0, 64, 64};
    // A count of 0 ignores the rectangle, so the red full-frame clear changes nothing.
    EXPECT_EQ(d->Clear(0, &rect, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), D3D_OK);
    const win32::WindowFrame& frame = Frame();
    EXPECT_TRUE(Near(At(frame, 16, 32), {0, 255, 0}));
    EXPECT_TRUE(Near(At(frame, 48, 32), kBlue));
}

}  // namespace

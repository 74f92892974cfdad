// The glyph-texture font on a bare recording device: texture sizes, the glyph sheet, the device
// objects, and the vertices and draws of its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d3d8/device_control.h"
#include "device_fixture.h"
#include "stream_readback.h"

using namespace textout;

namespace {

// Tests the glyph-texture font in two layers. The first is the free layout functions, which pick a
// square texture size and a text scale from the font height and the device's width limit, then
// render every printable character into its own cell of a 16-bit sheet. The second is TextureFont,
// which turns that sheet into a texture, a vertex buffer and two state blocks on a recording
// device. The device's call log is the main witness: CountCalls counts log lines that start with a
// prefix, so a prefix can pin the arguments too, and Draws picks out the draw calls. FontOnDevice
// keeps the order the font needs: device objects, then the buffer and state blocks, then logging,
// and on teardown invalidation before release.
int CountCalls(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Keeps the lines that begin with "DrawPrimitive(", in log order, so a test can compare the whole
// sequence of draws with their primitive counts.
std::vector<std::string> Draws(const std::vector<std::string>& log) {
    std::vector<std::string> draws;
    for (const std::string& line : log)
        if (line.rfind("DrawPrimitive(", 0) == 0) draws.push_back(line);
    return draws;
}

// A font with its device objects on a recording device whose calls are logged from then on.
struct FontOnDevice {
    // Logging starts only after the font's objects exist, so Log() holds just the calls made by
    // the draws under test. EXPECT rather than ASSERT lets every failing setup step show.
    explicit FontOnDevice(uint32_t height = 8, int width = 640, int windowHeight = 480)
        : fixture(false, width, windowHeight), font("Arial", height, 0) {
        EXPECT_EQ(fixture.created, D3D_OK);
        EXPECT_EQ(font.InitDeviceObjects(fixture.device), S_OK);
        EXPECT_EQ(font.CreateBufferAndStateBlocks(), S_OK);
        d3d8::EnableCallLog(fixture.device, true);
    }
    // Invalidation comes before release, the same order the device-object test walks through
    // before it resets the device.
    ~FontOnDevice() {
        font.InvalidateDeviceObjects();
        font.ReleaseDeviceObjects();
    }
    std::vector<std::string> Log() { return d3d8::GetCallLog(fixture.device); }
    // Reads back the vertices of the most recent draw, six per glyph, so LastRun(3) yields 18
    // vertices.
    std::vector<FontVertex> LastRun(int glyphs) { return LastGlyphRun(fixture.device, glyphs); }
    // All cells share one row height, as the sheet test checks, so the first glyph's height in
    // texture coordinates times the texture height gives the cell height in texels.
    float CellHeight() const { return (font.Glyphs()[0].bottom - font.Glyphs()[0].top) * font.TextureHeight(); }
    // The glyph table is indexed from kFirstGlyph; the width in texture coordinates times the
    // texture width gives texels.
    float TexelWidth(char c) const {
        const GlyphRect& g = font.Glyphs()[c - kFirstGlyph];
        return (g.right - g.left) * font.TextureWidth();
    }

    d3d8test::DeviceFixture fixture;
    TextureFont font;
};

}  // namespace

// The cases show the steps. Heights up to 20 take 256, heights 21 to 40 take 512, and 41 or more
// take 1024. A device limit below the needed size caps the texture and halves textScale: height 48
// wants 1024 but gets 512, and height 8 wants 256 but gets 128.
TEST(GlyphLayout, TextureSizeFollowsTheHeightAndTheDeviceLimit) {
    struct Case {
        uint32_t height, maxWidth, size;
        float scale;
    };
    for (Case c : {Case{8, 4096, 256, 1}, Case{20, 4096, 256, 1}, Case{21, 4096, 512, 1}, Case{40, 4096, 512, 1},
                   Case{41, 4096, 1024, 1}, Case{48, 512, 512, 0.5f}, Case{8, 128, 128, 0.5f}}) {
        TextureLayout layout = ChooseTextureLayout(c.height, c.maxWidth);
        EXPECT_EQ(layout.width, c.size) << c.height;
        EXPECT_EQ(layout.height, c.size) << c.height;
        EXPECT_FLOAT_EQ(layout.textScale, c.scale) << c.height;
    }
    // Height 48 on a 512 limit: the GDI font is made at half the pixel height.
    EXPECT_EQ(GlyphPixelHeight(48, 96, 1.0f), 64);
    // Points become pixels at the given dots per inch and are then multiplied by the scale: 48 ×
    // 96 / 72 = 64, halved to 32; 8 × 96 / 72 ≈ 10.67 comes out as 11.
    EXPECT_EQ(GlyphPixelHeight(48, 96, 0.5f), 32);
    EXPECT_EQ(GlyphPixelHeight(8, 96, 1.0f), 11);
}

TEST(GlyphLayout, SheetHoldsEveryPrintableCharacterInItsOwnCell) {
    // Height 12 falls in the 256 step, so the sheet is 256 by 256 texels and texture coordinates
    // convert to texels by multiplying by 256.
    TextureLayout layout = ChooseTextureLayout(12, 4096);
    GlyphSheet sheet;
    ASSERT_EQ(RenderGlyphSheet("Arial", 12, 0, layout, &sheet), SheetResult::Ok);
    ASSERT_EQ(sheet.texels.size(), 256u * 256u);
    // The cell height in texels must exceed 12, the height asked for.
    const float cell = (sheet.table[0].bottom - sheet.table[0].top) * 256;
    EXPECT_GT(cell, 12);
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        const GlyphRect& g = sheet.table[c - kFirstGlyph];
        EXPECT_GT(g.right, g.left) << c;
        EXPECT_FLOAT_EQ((g.bottom - g.top) * 256, cell) << c;  // one row height for all
        EXPECT_GE(g.left, 0.0f);
        EXPECT_LE(g.right, 1.0f);
        EXPECT_LE(g.bottom, 1.0f);
        // Neighbours in a row are one texel apart, or the next row starts one texel below.
        if (c > kFirstGlyph) {
            // Characters are packed in code order, left to right, wrapping to a new row, so each
            // rectangle can be checked against the previous character's.
            const GlyphRect& p = sheet.table[c - 1 - kFirstGlyph];
            if (g.top == p.top)
                EXPECT_FLOAT_EQ(g.left * 256, p.right * 256 + 1) << c;
            else
                EXPECT_FLOAT_EQ(g.top * 256, p.bottom * 256 + 1) << c;
        }
    }
    // Character 127 lies past the checked range but still has a table entry, and its right edge
    // stays 0.
    const GlyphRect& unused = sheet.table[127 - kFirstGlyph];
    EXPECT_EQ(unused.right, 0.0f);

    // Texels: white with a coverage alpha, inked inside 'W' and not inside ' '.
    auto inked = [&](char c) {
        const GlyphRect& g = sheet.table[c - kFirstGlyph];
        int count = 0;
        // Walks only the texels inside the glyph's rectangle; rows are 256 texels wide, hence y ×
        // 256 + x.
        for (int y = static_cast<int>(g.top * 256); y < static_cast<int>(g.bottom * 256); ++y)
            for (int x = static_cast<int>(g.left * 256); x < static_cast<int>(g.right * 256); ++x) {
                uint16_t t = sheet.texels[y * 256 + x];
                if (t == 0) continue;
                // Every non-zero texel has its low twelve bits all set, so only the top four bits
                // vary with coverage.
                EXPECT_EQ(t & 0x0FFF, 0x0FFF);
                ++count;
            }
        return count;
    };
    // 'W' must cover more than 20 texels, '.' at least one and the space none, so large marks,
    // small marks and empty cells are all told apart.
    EXPECT_GT(inked('W'), 20);
    EXPECT_GT(inked('.'), 0);
    EXPECT_EQ(inked(' '), 0);
}

TEST(GlyphLayout, VeryLargeFontsShrinkOntoTheirTexture) {
    // Height 120 reaches the 1024 step even under a 4096 limit.
    TextureLayout layout = ChooseTextureLayout(120, 4096);
    ASSERT_EQ(layout.width, 1024u);
    GlyphSheet sheet;
    // The layout is passed by pointer because the fitting call may lower its textScale; the loop
    // then checks that no cell runs past the bottom edge.
    ASSERT_EQ(RenderFittingGlyphSheet("Arial", 120, kStyleBold, &layout, &sheet), SheetResult::Ok);
    EXPECT_LT(layout.textScale, 1.0f);
    for (const GlyphRect& g : sheet.table) EXPECT_LE(g.bottom, 1.0f);
}

TEST(TextureFont, MakesItsTextureBufferAndStateBlocks) {
    d3d8test::DeviceFixture fixture(false);
    ASSERT_EQ(fixture.created, D3D_OK);
    // Logging is on before the font exists, so the empty log after InitDeviceObjects(nullptr)
    // shows that a null device leads to no device call at all.
    d3d8::EnableCallLog(fixture.device, true);
    {
        TextureFont font("Arial", 24, 0);
        EXPECT_EQ(font.InitDeviceObjects(nullptr), S_OK);  // no device: nothing made
        EXPECT_TRUE(d3d8::GetCallLog(fixture.device).empty());
        EXPECT_EQ(font.InitDeviceObjects(fixture.device), S_OK);
        EXPECT_EQ(font.CreateBufferAndStateBlocks(), S_OK);
        std::vector<std::string> log = d3d8::GetCallLog(fixture.device);
        // Height 24 lies in the 512 step, hence the 512 by 512 texture.
        EXPECT_EQ(CountCalls(log, "CreateTexture(512, 512, 1, 0, 26, 1)"), 1);
        // 8400 bytes equals one run of 50 glyphs at six vertices each and 28 bytes per vertex.
        EXPECT_EQ(CountCalls(log, "CreateVertexBuffer(8400, 520, 0, 0)"), 1);
        // Two state blocks are recorded, each setting the same states. The draw test shows their
        // roles: the font applies one, and a different one restores the caller's states.
        EXPECT_EQ(CountCalls(log, "BeginStateBlock"), 2);
        EXPECT_EQ(CountCalls(log, "EndStateBlock"), 2);
        EXPECT_EQ(CountCalls(log, "SetRenderState(27, 1)"), 2);  // alpha blending, in both blocks
        EXPECT_EQ(CountCalls(log, "SetTextureStageState(1, 1, 1)"), 2);
        // Drawing first means that the invalidation and reset below run after the buffer has been
        // used by a draw.
        ASSERT_EQ(font.DrawGlyphText(0, 0, 0xFFFFFFFF, "A", 0), S_OK);  // its buffer is bound now
        d3d8::ClearCallLog(fixture.device);
        // Invalidation alone deletes both state blocks and drops the buffer, so the next draw
        // fails with E_FAIL.
        font.InvalidateDeviceObjects();
        log = d3d8::GetCallLog(fixture.device);
        EXPECT_EQ(CountCalls(log, "DeleteStateBlock"), 2);
        EXPECT_EQ(font.DrawGlyphText(0, 0, 0xFFFFFFFF, "A", 0), E_FAIL);  // no buffer any more
        font.ReleaseDeviceObjects();
    }
    // The device has no resource of the font left: a reset is accepted.
    EXPECT_EQ(fixture.device->Reset(&fixture.parameters), D3D_OK);
}

TEST(TextureFont, FailuresOfTheDeviceObjectsLeaveAFontThatDrawsNothing) {
    d3d8test::DeviceFixture fixture(false);
    {
        TextureFont font("Arial", 8, 0);
        // The injected fault reaches InitDeviceObjects, which returns that same code.
        // CreateBufferAndStateBlocks still reports S_OK, yet the font draws nothing without its
        // texture.
        d3d8::FaultsOf(fixture.device)->Inject(d3d8::Fault::CreateTexture, E_OUTOFMEMORY);
        EXPECT_EQ(font.InitDeviceObjects(fixture.device), E_OUTOFMEMORY);
        EXPECT_EQ(font.CreateBufferAndStateBlocks(), S_OK);
        EXPECT_EQ(font.DrawGlyphText(0, 0, 0xFFFFFFFF, "A", 0), E_FAIL);
    }
    {
        TextureFont font("Arial", 8, 0);
        ASSERT_EQ(font.InitDeviceObjects(fixture.device), S_OK);
        // Here the texture exists but the vertex buffer is refused. CreateBufferAndStateBlocks
        // returns the device's error before recording any state block, and every draw entry point,
        // BeginQuickDraw included, fails without a draw.
        d3d8::FaultsOf(fixture.device)->Inject(d3d8::Fault::CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY);
        d3d8::EnableCallLog(fixture.device, true);
        EXPECT_EQ(font.CreateBufferAndStateBlocks(), D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(CountCalls(d3d8::GetCallLog(fixture.device), "BeginStateBlock"), 0);
        EXPECT_EQ(font.DrawGlyphText(0, 0, 0xFFFFFFFF, "A", 0), E_FAIL);
        EXPECT_EQ(font.DrawQuickGlyphText(0, 0, 0xFFFFFFFF, "A", 0), E_FAIL);
        EXPECT_EQ(font.BeginQuickDraw(), E_FAIL);
        EXPECT_TRUE(Draws(d3d8::GetCallLog(fixture.device)).empty());
    }
}

TEST(TextureFont, GlyphQuadsFollowTheCursorAndTheLines) {
    FontOnDevice f;
    // The newline moves to the next line and the tab draws nothing, so three glyphs make six
    // triangles in one draw.
    ASSERT_EQ(f.font.DrawGlyphText(100, 50, 0xFF123456, "AB\n\tD", 0), S_OK);
    std::vector<std::string> log = f.Log();
    ASSERT_EQ(Draws(log), std::vector<std::string>{"DrawPrimitive(4, 0, 6)"});
    // States: the caller's captured, the font's applied, then the caller's back.
    EXPECT_EQ(log.front().rfind("CaptureStateBlock(", 0), 0u);
    EXPECT_EQ(log[1].rfind("ApplyStateBlock(", 0), 0u);
    // The vertex format is set once for the whole run.
    EXPECT_EQ(CountCalls(log, "SetVertexShader(324)"), 1);
    EXPECT_EQ(log.back().rfind("ApplyStateBlock(", 0), 0u);
    // The block applied last differs from the one applied first, so the caller's captured states
    // come back, not the font's.
    EXPECT_NE(log.back(), log[1]);

    std::vector<FontVertex> v = f.LastRun(3);
    ASSERT_EQ(v.size(), 18u);
    const GlyphRect& a = f.font.Glyphs()['A' - kFirstGlyph];
    const float wA = f.TexelWidth('A'), wB = f.TexelWidth('B'), cell = f.CellHeight();
    // 'A': bottom-left, top-left, bottom-right, top-right, bottom-right, top-left.
    EXPECT_FLOAT_EQ(v[0].x, 99.5f);
    EXPECT_FLOAT_EQ(v[0].y, 50 + cell - 0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 49.5f);
    EXPECT_FLOAT_EQ(v[2].x, 100 + wA - 0.5f);
    EXPECT_FLOAT_EQ(v[3].u, a.right);
    EXPECT_FLOAT_EQ(v[3].v, a.top);
    // Plain draws put every vertex at depth 0.9 with rhw 1 and pass the colour through unchanged.
    EXPECT_FLOAT_EQ(v[0].z, 0.9f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].colour, 0xFF123456u);
    // 'B' follows 'A'; 'D' starts the next line at x, the tab moving nothing.
    EXPECT_FLOAT_EQ(v[6 + 1].x, 100 + wA - 0.5f);
    EXPECT_FLOAT_EQ(v[6 + 2].x, 100 + wA + wB - 0.5f);
    EXPECT_FLOAT_EQ(v[12 + 1].x, 99.5f);
    EXPECT_FLOAT_EQ(v[12 + 1].y, 50 + cell - 0.5f);
}

TEST(TextureFont, LongTextsAreDrawnInRunsOfFiftyGlyphs) {
    FontOnDevice f;
    // After the insert there are 123 characters, but only the 120 'x's are drawn, in runs of 50,
    // 50 and 20 glyphs at two triangles each: 100, 100 and 40.
    std::string text(120, 'x');
    text.insert(60, "\x01\x7f\xe9");  // not drawn
    ASSERT_EQ(f.font.DrawGlyphText(0, 0, 0xFFFFFFFF, text.c_str(), 0), S_OK);
    EXPECT_EQ(Draws(f.Log()), (std::vector<std::string>{"DrawPrimitive(4, 0, 100)", "DrawPrimitive(4, 0, 100)",
                                                          "DrawPrimitive(4, 0, 40)"}));
}

TEST(TextureFont, EmptyTextsDrawNothingAndCallerStatesComeBack) {
    FontOnDevice f;
    IDirect3DDevice8* device = f.fixture.device;
    // These caller states differ from the font's, so reading them back after each call shows the
    // font left them as they were.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_NONE);
    // Flags 0 goes with empty text and kDrawFiltered with "x". Empty text makes neither a draw nor
    // the texture-stage call; the filtered draw makes one of each.
    for (DWORD flags : {0u, kDrawFiltered}) {
        d3d8::ClearCallLog(device);
        ASSERT_EQ(f.font.DrawGlyphText(0, 0, 0xFFFFFFFF, flags ? "x" : "", flags), S_OK);
        EXPECT_EQ(Draws(f.Log()).size(), flags ? 1u : 0u);
        EXPECT_EQ(CountCalls(f.Log(), "SetTextureStageState(0, 17, 2)"), flags ? 1 : 0);
        DWORD value = 99;
        device->GetRenderState(D3DRS_ZENABLE, &value);
        EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(value, static_cast<DWORD>(FALSE));
        device->GetTextureStageState(0, D3DTSS_MINFILTER, &value);
        EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_NONE));
    }
    // A null string is an error for both the plain and the scaled entry points, unlike an empty
    // string.
    EXPECT_EQ(f.font.DrawGlyphText(0, 0, 0, nullptr, 0), E_FAIL);
    EXPECT_EQ(f.font.DrawScaledGlyphText(0, 0, 1, 0, nullptr, 0), E_FAIL);
}

TEST(TextureFont, QuickDrawsShareOneStateSwitch) {
    FontOnDevice f;
    // Begin captures the caller's states and applies the font's once, each quick draw adds only
    // its draw, and End applies the captured block. That gives one capture, two applies and two
    // draws.
    ASSERT_EQ(f.font.BeginQuickDraw(), S_OK);
    ASSERT_EQ(f.font.DrawQuickGlyphText(0, 0, 0xFF000000, "one", 0), S_OK);
    ASSERT_EQ(f.font.DrawQuickGlyphText(0, 20, 0xFF000000, "two", 0), S_OK);
    ASSERT_EQ(f.font.EndQuickDraw(), S_OK);
    std::vector<std::string> log = f.Log();
    EXPECT_EQ(CountCalls(log, "CaptureStateBlock"), 1);
    EXPECT_EQ(CountCalls(log, "ApplyStateBlock"), 2);
    EXPECT_EQ(Draws(log).size(), 2u);
}

TEST(TextureFont, ScaledTextFillsTheViewportWithTheAskedLines) {
    FontOnDevice f(8, 800, 600);
    // Twenty lines over the 600-pixel viewport give a line height of 600 / 20 = 30. Each glyph is
    // scaled by 30 over the cell height, in width as in height.
    ASSERT_EQ(f.font.DrawScaledGlyphText(10, 20, 20, 0xFFFFFFFF, "A\nB", kDrawFiltered), S_OK);
    std::vector<FontVertex> v = f.LastRun(2);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_NEAR(v[0].y - v[1].y, 30.0f, 1e-3);  // 'A' is one line, 600 / 20, high
    EXPECT_NEAR(v[7].y, 20 + 30 - 0.5f, 1e-3);  // 'B' one line lower
    // Scaled text is drawn at depth 0, unlike plain text at 0.9.
    EXPECT_FLOAT_EQ(v[0].z, 0.0f);
    float k = 30.0f / f.CellHeight();
    EXPECT_NEAR(v[2].x - v[0].x, f.TexelWidth('A') * k, 1e-3);
    // No lines: everything collapses to the starting point.
    ASSERT_EQ(f.font.DrawScaledGlyphText(10, 20, 0, 0xFFFFFFFF, "A", 0), S_OK);
    v = f.LastRun(1);
    // With zero lines the scale is 0, so the left and right edges coincide.
    EXPECT_FLOAT_EQ(v[0].x, v[2].x);
}

TEST(TextureFont, ShrunkenGlyphsAreDrawnAtTheirFullSizeLineByLine) {
    // Height 120 needs more than the 1024 texture holds, so the sheet is shrunk and textScale
    // falls below 1.
    FontOnDevice f(120);
    ASSERT_LT(f.font.TextScale(), 1.0f);
    ASSERT_EQ(f.font.DrawGlyphText(0, 0, 0xFFFFFFFF, "H\nH", 0), S_OK);
    std::vector<FontVertex> v = f.LastRun(2);
    ASSERT_EQ(v.size(), 12u);
    // Dividing the cell height by textScale restores the full drawn height. The test checks that
    // both the glyph quad and the line advance use that height.
    float height = f.CellHeight() / f.font.TextScale();
    EXPECT_NEAR(v[0].y - v[1].y, height, 1e-2);
    EXPECT_NEAR(v[7].y - v[1].y, height, 1e-2);  // the next line starts below the first
    EXPECT_GT(height, 150.0f);                   // 120 points are 160 pixels
}

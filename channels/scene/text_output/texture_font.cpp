/*
 * Builds a screen-space font on a Direct3D 8 device and draws text with it. InitDeviceObjects
 * copies a GDI-rendered glyph sheet into a managed A4R4G4B4 texture and keeps its glyph table.
 * CreateBufferAndStateBlocks then makes a dynamic vertex buffer and records the font's states into
 * two state blocks. It must run second because the blocks capture whatever texture exists at that
 * moment. Each draw saves the caller's states, applies the font's, and hands its glyphs to
 * EmitGlyphs to fill and draw the buffer in runs. The quick draws leave the save and restore to
 * BeginQuickDraw and EndQuickDraw.
 */
#include "texture_font.h"

#include <cstring>

namespace textout {

namespace {

// One render state and the value the font sets for it.
struct RenderState {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
// One texture-stage state, with its stage, and the value the font sets for it.
struct StageState {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

// The states the font draws with (recorded into both state blocks after the glyph texture).
constexpr RenderState kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAREF, 8},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_EDGEANTIALIAS, FALSE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
};

// Stage 0 multiplies the glyph texture by the vertex colour in both colour and alpha, with point
// sampling unless kDrawFiltered asks for linear. Stage 1 is disabled, so only one stage runs.
constexpr StageState kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

// A run is drawn once the buffer holds this many triangles' worth of vertices or more.
constexpr UINT kRunVertexLimit = kFontVertexCount - 6;

// Nulls the pointer even when it was already null, so the destructor can repeat a release the
// owner has already made.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

// fontName starts zeroed and holds one byte more than strncpy may write, so the name always ends
// in a terminator. A null name leaves it empty.
TextureFont::TextureFont(const char* name, uint32_t heightPoints, uint32_t style)
    : height(heightPoints), styleFlags(style) {
    if (name) std::strncpy(fontName, name, kMaxFontNameLength);
}

// Invalidation must come first because it needs the device, which ReleaseDeviceObjects forgets.
TextureFont::~TextureFont() {
    InvalidateDeviceObjects();
    ReleaseDeviceObjects();
}

HRESULT TextureFont::InitDeviceObjects(IDirect3DDevice8* drawOn) {
    // Without a device nothing is made or changed, and the result is success.
    if (!drawOn) return S_OK;
    // Drops the texture of an earlier call on this object; the glyphs count as missing until the
    // new sheet is copied.
    ReleaseAndClear(texture);
    glyphsReady = false;
    device = drawOn;

    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    TextureLayout layout = ChooseTextureLayout(height, caps.MaxTextureWidth);
    textureWidth = layout.width;
    textureHeight = layout.height;
    textScale = layout.textScale;
    HRESULT result =
        device->CreateTexture(textureWidth, textureHeight, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture);
    if (FAILED(result)) {
        texture = nullptr;
        return result;
    }

    GlyphSheet sheet;
    // The sheet renderer may change the layout's scale to make the glyphs fit, hence the re-read
    // below. On failure the texture stays but glyphsReady stays false, so CanDraw refuses.
    if (RenderFittingGlyphSheet(fontName, height, styleFlags, &layout, &sheet) != SheetResult::Ok) return E_FAIL;
    textScale = layout.textScale;

    D3DLOCKED_RECT locked{};
    result = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(result)) return result;
    // Copied row by row because the locked Pitch may exceed the row's width. For a width of 256,
    // each row is 512 bytes of 16-bit texels.
    const size_t rowBytes = textureWidth * sizeof(uint16_t);
    for (uint32_t row = 0; row < textureHeight; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                    sheet.texels.data() + static_cast<size_t>(row) * textureWidth, rowBytes);
    texture->UnlockRect(0);
    glyphs = sheet.table;
    glyphsReady = true;
    return S_OK;
}

HRESULT TextureFont::CreateBufferAndStateBlocks() {
    if (!device) return E_FAIL;
    // Drops any earlier buffer and blocks so that a repeated call does not leak them.
    InvalidateDeviceObjects();
    HRESULT result = device->CreateVertexBuffer(kFontBufferBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                                D3DPOOL_DEFAULT, &vertexBuffer);
    if (FAILED(result)) {
        vertexBuffer = nullptr;
        return result;
    }
    // Both blocks hold the same set of states. Capturing into the saved block later records the
    // caller's current values of exactly those states.
    for (DWORD* block : {&savedStateBlock, &drawingStateBlock}) {
        device->BeginStateBlock();
        RecordStates();
        // A block that fails to record stays 0.
        if (FAILED(device->EndStateBlock(block))) *block = 0;
    }
    return S_OK;
}

void TextureFont::RecordStates() {
    device->SetTexture(0, texture);
    for (const RenderState& s : kRenderStates) device->SetRenderState(s.state, s.value);
    for (const StageState& s : kStageStates) device->SetTextureStageState(s.stage, s.type, s.value);
}

// Its blocks can be deleted only while device is still set, so it must run before
// ReleaseDeviceObjects.
HRESULT TextureFont::InvalidateDeviceObjects() {
    // The device holds the stream it draws from: let go of the buffer there too, or it outlives
    // this call and the device cannot be reset.
    if (device && vertexBuffer) {
        IDirect3DVertexBuffer8* bound = nullptr;
        UINT stride = 0;
        // GetStreamSource adds a reference to the buffer it returns, which is why it is released
        // whether or not it is ours.
        if (SUCCEEDED(device->GetStreamSource(0, &bound, &stride)) && bound) {
            if (bound == vertexBuffer) device->SetStreamSource(0, nullptr, 0);
            bound->Release();
        }
    }
    ReleaseAndClear(vertexBuffer);
    if (device) {
        if (savedStateBlock) device->DeleteStateBlock(savedStateBlock);
        if (drawingStateBlock) device->DeleteStateBlock(drawingStateBlock);
    }
    savedStateBlock = drawingStateBlock = 0;
    return S_OK;
}

HRESULT TextureFont::ReleaseDeviceObjects() {
    if (device && texture) {
        IDirect3DBaseTexture8* bound = nullptr;
        // GetTexture adds a reference, released below. The stage is cleared only when it still
        // holds this font's texture.
        if (SUCCEEDED(device->GetTexture(0, &bound)) && bound) {
            if (bound == texture) device->SetTexture(0, nullptr);
            bound->Release();
        }
    }
    ReleaseAndClear(texture);
    glyphsReady = false;
    device = nullptr;
    return S_OK;
}

// The state blocks are not checked here; a block left 0 by a failed recording does not stop a
// draw.
bool TextureFont::CanDraw() const { return device && texture && vertexBuffer && glyphsReady; }

// State blocks are recorded without the vertex shader and stream, so these are set on every apply.
void TextureFont::ApplyFontStates() {
    device->ApplyStateBlock(drawingStateBlock);
    device->SetVertexShader(kFontVertexFormat);
    device->SetStreamSource(0, vertexBuffer, sizeof(FontVertex));
}

// glyphs[0] is the cell of ' '. Glyph coordinates are fractions of the texture, so the scale is
// texture texels per unit divided by textScale. For a width of 256 and textScale 0.5, scaleX is
// 512, so a glyph 0.05 wide is 25.6 pixels.
TextureFont::Placement TextureFont::Unscaled() const {
    const GlyphRect& space = glyphs[0];
    float perTexel = 1.0f / textScale;
    // A line is as high as the glyphs are drawn: the cell of ' ' enlarged like them.
    return {0.9f, (space.bottom - space.top) * static_cast<float>(textureHeight) * perTexel,
            static_cast<float>(textureWidth) * perTexel, static_cast<float>(textureHeight) * perTexel};
}

HRESULT TextureFont::DrawGlyphText(float x, float y, DWORD colour, const char* text, DWORD flags) {
    if (!text || !CanDraw()) return E_FAIL;
    // The caller's values are captured before the font's are applied. Restoring afterwards also
    // undoes any linear filtering EmitGlyphs set.
    device->CaptureStateBlock(savedStateBlock);
    ApplyFontStates();
    HRESULT result = EmitGlyphs(x, y, colour, text, flags, Unscaled());
    device->ApplyStateBlock(savedStateBlock);
    return result;
}

HRESULT TextureFont::DrawScaledGlyphText(float x, float y, float lines, DWORD colour, const char* text,
                                         DWORD flags) {
    if (!text || !CanDraw()) return E_FAIL;
    device->CaptureStateBlock(savedStateBlock);
    device->ApplyStateBlock(drawingStateBlock);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetVertexShader(kFontVertexFormat);
    device->SetStreamSource(0, vertexBuffer, sizeof(FontVertex));

    // For a viewport 600 high and 20 lines, the line is 30 pixels. If ' ' is 0.1 of a 256-texel
    // texture high (25.6 texels), k is 30/25.6, scaleY is 300 and the cell becomes 30 pixels. A
    // value of 0 for lines makes k 0, so every quad has no size.
    float share = lines != 0.0f ? 1.0f / lines : 0.0f;
    D3DVIEWPORT8 viewport{};
    device->GetViewport(&viewport);
    const float viewportHeight = static_cast<float>(viewport.Height);
    const GlyphRect& space = glyphs[0];
    float line = (space.bottom - space.top) * static_cast<float>(textureHeight);
    float k = line > 0.0f ? viewportHeight * share / line : 0.0f;
    Placement placement{0.0f, viewportHeight * share, static_cast<float>(textureWidth) * k,
                        static_cast<float>(textureHeight) * k};
    HRESULT result = EmitGlyphs(x, y, colour, text, flags, placement);
    device->ApplyStateBlock(savedStateBlock);
    return result;
}

// Any filter change from kDrawFiltered persists until EndQuickDraw restores the saved states.
HRESULT TextureFont::DrawQuickGlyphText(float x, float y, DWORD colour, const char* text, DWORD flags) {
    if (!text || !CanDraw()) return E_FAIL;
    return EmitGlyphs(x, y, colour, text, flags, Unscaled());
}

HRESULT TextureFont::BeginQuickDraw() {
    if (!CanDraw()) return E_FAIL;
    device->CaptureStateBlock(savedStateBlock);
    ApplyFontStates();
    return S_OK;
}

HRESULT TextureFont::EndQuickDraw() {
    if (!CanDraw()) return E_FAIL;
    device->ApplyStateBlock(savedStateBlock);
    return S_OK;
}

HRESULT TextureFont::EmitGlyphs(float x, float y, DWORD colour, const char* text, DWORD flags,
                                const Placement& placement) {
    // Left in place on return; the callers' restore of saved states puts the filters back.
    if (flags & kDrawFiltered) {
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    BYTE* data = nullptr;
    // DISCARD hands back fresh memory for the whole buffer, so earlier runs still being drawn are
    // not overwritten.
    HRESULT result = vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
    if (FAILED(result)) return result;
    auto* vertices = reinterpret_cast<FontVertex*>(data);
    UINT triangles = 0;
    float cx = x, cy = y;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '\n') {
            cx = x;
            cy += placement.lineAdvance;
            continue;
        }
        // Bytes outside the glyph range neither draw nor advance the pen.
        if (*p < kFirstGlyph || *p > kLastGlyph) continue;
        const GlyphRect& g = glyphs[*p - kFirstGlyph];
        float w = (g.right - g.left) * placement.scaleX;
        float h = (g.bottom - g.top) * placement.scaleY;
        // The half-pixel shift lines texel centres up with pixel centres for pre-transformed
        // vertices.
        float x0 = cx - 0.5f, y0 = cy - 0.5f, x1 = cx + w - 0.5f, y1 = cy + h - 0.5f;
        FontVertex* v = vertices + triangles * 3;
        const float z = placement.z;
        // Two triangles per glyph: bottom-left, top-left, bottom-right, then top-right,
        // bottom-right, top-left.
        v[0] = {x0, y1, z, 1.0f, colour, g.left, g.bottom};
        v[1] = {x0, y0, z, 1.0f, colour, g.left, g.top};
        v[2] = {x1, y1, z, 1.0f, colour, g.right, g.bottom};
        v[3] = {x1, y0, z, 1.0f, colour, g.right, g.top};
        v[4] = {x1, y1, z, 1.0f, colour, g.right, g.bottom};
        v[5] = {x0, y0, z, 1.0f, colour, g.left, g.top};
        cx += w;
        triangles += 2;
        // The test first holds after the 50th glyph, when all 300 vertices are written, so each
        // full buffer is drawn before it is refilled.
        if (triangles * 3 > kRunVertexLimit) {
            vertexBuffer->Unlock();
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
            triangles = 0;
            result = vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
            if (FAILED(result)) return result;
            vertices = reinterpret_cast<FontVertex*>(data);
        }
    }
    vertexBuffer->Unlock();
    // Draws the last partial run. Text with no drawable byte still locks and unlocks the buffer
    // but draws nothing.
    if (triangles > 0) device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    return S_OK;
}

}  // namespace textout

// The outside stand-ins the scene channels call, through the engine: the surface drawing its
// object data in its pass with its own states, the texture channel making, binding and keeping
// its texture across resets, the projection source, and the renderer drawing the frame.
#include <cstring>
#include <fstream>
#include <iterator>

#include "device_fixture.h"
#include "outside/projection_info.h"
#include "outside/renderer_channel.h"
#include "outside/surface_channel.h"
#include "outside/texture_channel.h"

namespace {

const GUID kObjectDataType = {0xE20A3358, 0xC791, 0x7C3C, {0x97, 0x04, 0x0E, 0x8F, 0x80, 0x47, 0x1C, 0xDE}};

// Object data that notes the alpha-blend state of the device each time it is drawn.
class FakeObjectData : public Vek_Channel {
public:
    void CallChannel() override {
        // The device channel is looked up through the engine on every draw, so this fake needs no
        // link to it.
        auto* device = static_cast<Kro_DX8_DirectGraphicsChannel*>(engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        // This stays 0 (FALSE) if the state cannot be read.
        DWORD blend = 0;
        device->GetDirect3dDevice()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        draws.push_back(blend);
    }
    std::vector<DWORD> draws;
};

// Counts its calls.
class CallNote : public Vek_Channel {
public:
    void CallChannel() override { ++calls; }
    int calls = 0;
};
const GUID kCallNoteType = {0x6A11C0DE, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x19}};

// A 24-bit BMP of the texels (0xRRGGBB), given top row first.
std::vector<unsigned char> Bmp(int width, int height, const std::vector<uint32_t>& texels) {
    // Each row is padded to a multiple of four bytes: width 2 gives (6 + 3) / 4 * 4 = 8 bytes,
    // width 1 gives 4, and width 4 gives 12 with no padding.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The buffer starts zeroed,
    // so compression, palette and resolution fields stay 0 and the padding bytes are black. A 2 ×
    // 2 image takes 54 + 2 * 8 = 70 bytes.
    std::vector<unsigned char> b(54 + rowBytes * height, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    // Offset 2 holds the whole file size, offset 10 where the texels start, and offset 14 the info
    // header size.
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height makes the rows bottom-up, which is why each row y is written at height - 1
    // - y below.
    put32(22, static_cast<uint32_t>(height));
    // One plane and 24 bits per texel, three bytes each.
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The texels come in top row first, row-major, so texels must hold width * height
            // entries.
            uint32_t c = texels[static_cast<size_t>(y) * width + x];
            unsigned char* at = &b[54 + (height - 1 - y) * rowBytes + x * 3];  // bottom row first, BGR
            // Blue is stored first, then green, then red, taken from the low, middle and high
            // bytes of 0xRRGGBB.
            at[0] = c & 0xFF;
            at[1] = (c >> 8) & 0xFF;
            at[2] = (c >> 16) & 0xFF;
        }
    return b;
}

// A 2 × 2 BMP: red, green on the top row, blue, white below.
std::vector<unsigned char> SmallBmp() { return Bmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}); }

// This reads one 32-bit texel of level 0, so it assumes a four-byte format such as A8R8G8B8.
// Locking the whole level and using Pitch handles any row padding. It returns 0 when the lock
// fails.
uint32_t Texel(IDirect3DTexture8* texture, int x, int y) {
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0;
    uint32_t v;
    std::memcpy(&v, static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return v;
}

class StandIns : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        t.AddFakeType<FakeObjectData>(fakes::MakeType("DX8 3D ObjectData", kObjectDataType));
        t.AddFakeType<CallNote>(fakes::MakeType("Call note", kCallNoteType));
    }
};

}  // namespace

TEST_F(StandIns, SurfaceDrawsItsObjectDataInItsOwnPassWithItsStates) {
    auto* surface = MakeAs<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID);
    auto* data = MakeAs<FakeObjectData>(kObjectDataType);
    ASSERT_GE(surface->SetChild(data, -1, Kro_DX8_SurfaceChannel::kObjectData), 0);
    EXPECT_EQ(surface->GetObjectData(), data);
    EXPECT_TRUE(surface->IsCollisionEnabled());

    // While the surface is opaque, DrawTransparent does nothing and DrawOpaque draws with blending
    // off. After SetIfTransparent(true) the roles swap and blending is on. So exactly two draws
    // are noted: FALSE, then TRUE.
    surface->DrawTransparent();
    surface->DrawOpaque();
    surface->SetIfTransparent(true);
    surface->DrawOpaque();
    surface->DrawTransparent();
    EXPECT_EQ(data->draws, (std::vector<DWORD>{FALSE, TRUE}));

    D3DMATERIAL8 material{};
    material.Diffuse = {0.5f, 0.25f, 1.0f, 0.75f};
    surface->SetMaterial(material);
    surface->DrawTransparent();
    D3DMATERIAL8 onDevice{};
    Device()->GetDirect3dDevice()->GetMaterial(&onDevice);
    // The material reaches the device on a draw, and the surface's alpha is the diffuse alpha
    // 0.75.
    EXPECT_EQ(onDevice.Diffuse.g, 0.25f);
    EXPECT_EQ(surface->GetAlpha(), 0.75f);

    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 1, 2, 3);
    surface->SetObjectMatrix(moved);
    // A tolerance of 0 means the matrix must come back exactly.
    EXPECT_TRUE(MatrixNear(surface->GetObjectMatrix(), moved, 0.0f));
}

TEST_F(StandIns, SurfaceSettingsSurviveAGroupFile) {
    auto* surface = MakeAs<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID);
    surface->SetIfTransparent(true);
    surface->SetCollisionEnabled(false);
    surface->SetTextureColorOperation(1, D3DTOP_ADD);
    surface->SetSpecularPower(12.0f);
    Vek_ChannelGroup* loaded = RoundTrip();
    // The copy in the loaded group is found by the original's channel index.
    auto* copy = static_cast<Kro_DX8_SurfaceChannel*>(loaded->GetChannel(surface->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetIfTransparent());
    EXPECT_FALSE(copy->IsCollisionEnabled());
    EXPECT_EQ(copy->GetTextureColorOperation(1), static_cast<unsigned long>(D3DTOP_ADD));
    EXPECT_EQ(copy->GetSpecularPower(), 12.0f);
}

TEST_F(StandIns, TextureIsMadeFromItsImageBoundAndMadeAgainAfterAReset) {
    auto* texture = MakeAs<Kro_DX8_Texture>(KRO_DX8_TEXTURE_GUID);
    std::vector<unsigned char> bmp = SmallBmp();
    ASSERT_TRUE(texture->LoadTextureFromMemoryAndCopyBuffer(bmp.data(), static_cast<unsigned long>(bmp.size())));
    D3DSURFACE_DESC desc = texture->GetTextureDescription(0);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // The 24-bit image gains an opaque alpha of 0xFF, so the red top-left texel reads 0xFFFF0000.
    EXPECT_EQ(Texel(texture->GetTexture(), 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(texture->GetTexture(), 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(texture->GetBufferSize(), bmp.size());

    texture->SetTexture(0);
    IDirect3DDevice8* d = Device()->GetDirect3dDevice();
    IDirect3DBaseTexture8* bound = nullptr;
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(texture->GetTexture()));
    // GetTexture adds a reference to the bound texture, which is released here.
    if (bound) bound->Release();

    // A managed texture outlives a reset; one whose device was replaced is made again.
    IDirect3DTexture8* made = texture->GetTexture();
    // A plain reset keeps a managed texture: the same pointer, with its blue texel at (0, 1).
    ASSERT_TRUE(Device()->ResetDevice());
    EXPECT_TRUE(texture->GetIfValidTexture());
    EXPECT_EQ(texture->GetTexture(), made);
    EXPECT_EQ(Texel(texture->GetTexture(), 0, 1), 0xFF0000FFu);
    // Switching to full screen replaces the device. The texture must then be made again from its
    // kept image buffer, on the new device.
    Device()->SetFullScreenDeviceMode({800, 600, 60, D3DFMT_X8R8G8B8}, 0, true, false);
    IDirect3DTexture8* remade = texture->GetTexture();
    ASSERT_NE(remade, nullptr);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(remade->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, Device()->GetDirect3dDevice());
    // GetDevice added a reference, which is dropped once the owner is compared.
    owner->Release();
    EXPECT_EQ(Texel(remade, 0, 1), 0xFF0000FFu);

    std::vector<unsigned char> huge = bmp;
    // The width field at offset 18 becomes 1048576 texels. The load must fail without disturbing
    // the image already held.
    uint32_t side = 1u << 20;
    std::memcpy(&huge[18], &side, 4);
    EXPECT_FALSE(texture->LoadTextureFromMemoryAndCopyBuffer(huge.data(), static_cast<unsigned long>(huge.size())));
    EXPECT_EQ(texture->GetBufferSize(), bmp.size());  // the old image stays
}

TEST_F(StandIns, NormalMapsFollowTheBrightnessAroundTheEdges) {
    // A grey ramp 0, 60, 120, 180 along x, then along y: the slope is taken between the two
    // neighbours, wrapping around the edges; type 1 keeps the height in alpha.
    const std::vector<uint32_t> ramp = {0x000000, 0x3C3C3C, 0x787878, 0xB4B4B4};
    struct Case {
        const char* name;
        int width, height, type;
        std::vector<uint32_t> expected;  // in texel order
    };
    const Case cases[] = {
        {"along x", 4, 1, 0, {0xFFD780DC, 0xFF2880DC, 0xFF2880DC, 0xFFD780DC}},
        {"along y, height in alpha", 1, 4, 1, {0x0080D7DC, 0x3C8028DC, 0x788028DC, 0xB480D7DC}},
    };
    // Each case makes its own texture. Texel index i is read at (i % width, i / width), so for the
    // 1 × 4 case index 2 is (0, 2).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* texture = MakeAs<Kro_DX8_Texture>(KRO_DX8_TEXTURE_GUID);
        std::vector<unsigned char> bmp = Bmp(c.width, c.height, ramp);
        ASSERT_TRUE(texture->LoadTextureFromMemoryAndCopyBuffer(bmp.data(), static_cast<unsigned long>(bmp.size())));
        texture->SetNormalMapType(c.type);
        ASSERT_TRUE(texture->CreateNormalMap());
        EXPECT_TRUE(texture->GetIsNormalMap());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Texel(texture->GetTexture(), i % c.width, i / c.width), c.expected[i]) << "texel " << i;
    }
}

TEST_F(StandIns, TextureKeepsItsImageAndSettingsInAGroupFile) {
    auto* texture = MakeAs<Kro_DX8_Texture>(KRO_DX8_TEXTURE_GUID);
    std::vector<unsigned char> bmp = SmallBmp();
    ASSERT_TRUE(texture->LoadTextureFromMemoryAndCopyBuffer(bmp.data(), static_cast<unsigned long>(bmp.size())));
    texture->SetDesiredWidth(16);
    texture->SetIfPublicTexture(true);
    Vek_ChannelGroup* loaded = RoundTrip();
    auto* copy = static_cast<Kro_DX8_Texture*>(loaded->GetChannel(texture->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDesiredWidth(), 16);
    EXPECT_TRUE(copy->GetIfPublicTexture());
    ASSERT_EQ(copy->GetBufferSize(), bmp.size());
    // The kept image is written and read back byte for byte, and the texture is rebuilt from it,
    // with green at (1, 0).
    EXPECT_EQ(std::memcmp(copy->GetTextureBuffer(), bmp.data(), bmp.size()), 0);
    EXPECT_EQ(Texel(copy->GetTexture(), 1, 0), 0xFF00FF00u);
}

// An image in a group file that this channel cannot read (damaged, or of another format) is kept
// as it is, for a save to write back, and reported once with the channel's name; the texture is
// not made, and not tried again every frame.
TEST_F(StandIns, AnImageItCannotReadIsKeptAndReportedOnce) {
    auto* texture = MakeAs<Kro_DX8_Texture>(KRO_DX8_TEXTURE_GUID);
    texture->SetChannelName("Painted");
    std::vector<unsigned char> bmp = SmallBmp();
    ASSERT_TRUE(texture->LoadTextureFromMemoryAndCopyBuffer(bmp.data(), static_cast<unsigned long>(bmp.size())));
    const std::string file = folder + "/damaged.grp";
    ASSERT_TRUE(group->SaveChannelGroup(file.c_str()));
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The saved file must hold the image bytes unchanged and in one piece; the first match is
    // taken. Overwriting its first byte breaks the "BM" signature and nothing else.
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';  // no longer "BM"
    std::ofstream(file, std::ios::binary) << bytes;

    Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Damaged");
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_Texture*>(loaded->GetChannel(texture->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    // Output from loading is cleared, so only reports caused by asking for the texture are
    // counted.
    t.output->Clear();
    // Three calls stand for three frames, and each must give no texture. Together with the count
    // below, this shows the failed read is not retried or reported again.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(copy->GetTexture(), nullptr);
    EXPECT_EQ(CountReports("cannot be read"), 1);
    EXPECT_TRUE(Reported("Texture image of channel Painted cannot be read: it is not a BMP image of at most 4096 texels a side"))
        << (t.output->Texts().empty() ? "" : t.output->Texts().back());
    // The unreadable bytes are still held at their full size, ready to be saved back.
    EXPECT_EQ(copy->GetBufferSize(), bmp.size());
}

TEST_F(StandIns, ProjectionSourceGivesItsNumbersAndTheMatchingMatrix) {
    auto* source = MakeAs<ProjectionInfoChannel>(KRO_PROJECTION_INFO_GUID);
    // The source is a matrix channel by type. Its defaults are near 0.4, far 4000 and zoom 1.
    EXPECT_EQ(source->GetChannelType().baseType, KRO_MATRIX_CHANNEL_GUID);
    EXPECT_EQ(source->GetNearPlane(), 0.4f);
    EXPECT_EQ(source->GetFarPlane(), 4000.0f);
    EXPECT_EQ(source->GetZoomFactor(), 1.0f);
    source->SetNearPlane(1.0f);
    source->SetFarPlane(100.0f);
    source->SetZoomFactor(2.0f);
    Kro_DX8_DirectGraphicsChannel* device = Device();
    // The device's own projection is built from the same near, far and zoom numbers, so the
    // source's matrix must agree within 1e-5.
    device->SetProjectionMatrix(1.0f, 100.0f, 2.0f, 2.0f);
    EXPECT_TRUE(MatrixNear(source->GetMatrix(), device->GetProjectionMatrix(), 1e-5f));

    // After loading, the copy's matrix is derived again from its saved numbers and still matches
    // the device's.
    Vek_ChannelGroup* loaded = RoundTrip();
    auto* copy = static_cast<ProjectionInfoChannel*>(loaded->GetChannel(source->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFarPlane(), 100.0f);
    EXPECT_EQ(copy->GetZoomFactor(), 2.0f);
    EXPECT_TRUE(MatrixNear(copy->GetMatrix(), device->GetProjectionMatrix(), 1e-5f));
}

TEST_F(StandIns, RendererDrawsTheFrameAroundItsChildrenOncePerFrame) {
    auto* frame = MakeAs<RendererChannel>(KRO_RENDERER_GUID);
    auto* inner = MakeAs<RendererChannel>(KRO_RENDERER_GUID);
    auto* first = MakeAs<CallNote>(kCallNoteType);
    auto* second = MakeAs<CallNote>(kCallNoteType);
    // The outer renderer holds first and inner; inner holds second. One call of the outer renderer
    // therefore reaches both notes.
    ASSERT_GE(frame->SetChild(first, -1, RendererChannel::kObjectsLink), 0);
    ASSERT_GE(frame->SetChild(inner, -1, RendererChannel::kObjectsLink), 0);
    ASSERT_GE(inner->SetChild(second, -1, RendererChannel::kObjectsLink), 0);
    IDirect3DDevice8* device = Device()->GetDirect3dDevice();
    ASSERT_NE(device, nullptr);

    // This keeps only log entries that start with one of the four frame calls (rfind at 0 is a
    // prefix test), in the order logged.
    auto frameCalls = [&](RendererChannel* renderer) {
        std::vector<std::string> kept;
        for (const std::string& call : CallsDuring(device, [&] { renderer->CallChannel(); }))
            for (const char* name : {"Clear", "BeginScene", "EndScene", "Present"})
                if (call.rfind(name, 0) == 0) kept.push_back(name);
        return kept;
    };
    // The outer renderer begins and presents; the inner one, called inside its scene, finds a
    // scene begun (its BeginScene is refused) and only calls its children.
    NextFrame();
    // The inner renderer adds only a refused BeginScene and no Clear, so the outer scene is not
    // cleared twice.
    EXPECT_EQ(frameCalls(frame), (std::vector<std::string>{"BeginScene", "Clear", "BeginScene", "EndScene", "Present"}));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    // A second call in the same frame draws nothing and does not call the children again.
    EXPECT_EQ(frameCalls(frame), std::vector<std::string>{}) << "twice in one frame";
    EXPECT_EQ(first->calls, 1);
    // Alone, the inner renderer draws a frame of its own; disabled, none.
    NextFrame();
    // NextFrame is needed before each renderer call; without it the renderer treats the call as
    // the same frame and draws nothing.
    EXPECT_EQ(frameCalls(inner), (std::vector<std::string>{"BeginScene", "Clear", "EndScene", "Present"}));
    NextFrame();
    frame->SetEnabled(false);
    // A disabled renderer makes no device calls and does not call first, which stays at 1.
    EXPECT_EQ(frameCalls(frame), std::vector<std::string>{});
    EXPECT_EQ(first->calls, 1);
}

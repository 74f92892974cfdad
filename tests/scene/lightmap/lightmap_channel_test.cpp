// The lightmap channel through the engine: a quad of a 3D object lit by a point light light
// channel, shadows through the shadow-scene channel, the texture and BMP outputs, progress and
// Escape, and the file record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "outside/input_device.h"
#include "outside/matrix_channel.h"
#include "outside/octree_channel.h"
#include "outside/progress_text.h"
#include "outside/renderer_channel.h"
#include "outside/surface_channel.h"
#include "scene/device_channel.h"
#include "scene/light_channel.h"
#include "scene/lightmap_channel.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "scene/primitive_channel.h"
#include "scene_engine.h"
#include "win32/message_box.h"

namespace {

uint32_t Grey(int value) { return (uint32_t(value) << 16) | (uint32_t(value) << 8) | uint32_t(value); }

class LightmapChannel : public SceneEngine {
protected:
    void SetUp() override {
        SceneEngine::SetUp();
        ASSERT_NE(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr), nullptr);
        lightmap = MakeAs<Kro_DX8_TextureShadow>(KRO_DX8_TEXTURE_LIGHTING_GUID);
        ASSERT_NE(lightmap, nullptr);
        // The quad of side 4 at y = 0, its texture space over the whole lightmap: texel (x, y)
        // of a 4 × 4 lightmap has its centre at (x + 0.5, 0, y + 0.5).
        receiver = MakeQuadObject(0.0f, 4.0f, 0.0f, 4.0f, 0.0f);
        ASSERT_EQ(lightmap->SetChild(receiver, -1, Kro_DX8_TextureShadow::kObjectSource), 0);
        octree = MakeAs<OctreeChannel>(KRO_OCTREE_GUID);
        ASSERT_NE(octree, nullptr);
        ASSERT_GE(lightmap->SetChild(octree, -1, Kro_DX8_TextureShadow::kShadowScene), 0);
        ASSERT_GE(octree->SetChild(receiver, -1, OctreeChannel::kObjectsLink), 0);
        // A point light 1 above the centre of texel (0, 0): texel (x, y) = 255 / sqrt(x² + y² + 1).
        light = MakeAs<Kro_DX8_LightInstanceChannel>(KRO_DX8_LIGHT_GUID);
        light->SetLightType(Kro_DX8_LightInstanceChannel::kPoint);
        auto* place = MakeAs<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, 0.5f, 1.0f, 0.5f);
        place->SetMatrix(at);
        ASSERT_GE(light->SetChild(place, -1, Kro_DX8_LightInstanceChannel::kPlacement), 0);
        ASSERT_GE(lightmap->SetChild(light, -1, Kro_DX8_TextureShadow::kLights), 0);
        lightmap->SetDesiredWidth(4);
        lightmap->SetDesiredHeight(4);
        lightmap->SetTestTexture();
    }

    // A 3D object with one surface whose object data is a quad facing up at height y, from
    // (x0, z0) to (x1, z1), its texture coordinates over the unit square.
    Kro_DX8_ObjectChannel* MakeQuadObject(float x0, float x1, float z0, float z1, float y) {
        auto* object = MakeAs<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID);
        auto* surface = Make(KRO_DX8_SURFACE_GUID);
        auto* data = MakeAs<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID);
        const D3DXVECTOR3 corners[4] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
        const D3DXVECTOR2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        data->SetVertexCount(4);
        for (int i = 0; i < 4; ++i) {
            data->SetVertexPosition(corners[i], i);
            data->SetVertexNormal(D3DXVECTOR3(0, 1, 0), i);
            data->SetVertexTUCoord(0, uvs[i], i);
        }
        const unsigned short indices[6] = {0, 2, 1, 0, 3, 2};
        data->SetIndexCount(6);
        for (int i = 0; i < 6; ++i) data->SetIndex(indices[i], i);
        EXPECT_EQ(surface->SetChild(data, -1, Kro_DX8_SurfaceChannel::kObjectData), 0);
        lastSurface = surface;
        lastData = data;
        EXPECT_GE(object->SetChild(surface, -1, Kro_DX8_ObjectChannel::kSurfaces), 0);
        return object;
    }

    // Texel (x, y) of the lightmap's texture (or another's) as 0x00RRGGBB.
    uint32_t TextureTexel(int x, int y, Kro_DX8_TextureShadow* of = nullptr) {
        Kro_DX8_TextureShadow* which = of ? of : lightmap;
        D3DLOCKED_RECT rect{};
        if (!which->LockTexture(0, &rect)) return 0xDEADBEEF;
        uint32_t value = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.pBits) + y * rect.Pitch)[x];
        which->UnlockTexture(0);
        return value & 0x00FFFFFFu;
    }

    // Texel (x, y) of the BMP image in the image buffer as 0x00RRGGBB.
    uint32_t ImageTexel(int x, int y, int width, int height) {
        const uint8_t* image = lightmap->GetTextureBuffer();
        const int row = 3 * width + width % 4;
        const uint8_t* p = image + 54 + row * (height - 1 - y) + 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

    void Bake() {
        NextFrame();
        lightmap->CallChannel();
    }

    Kro_DX8_TextureShadow* lightmap = nullptr;
    Kro_DX8_ObjectChannel* receiver = nullptr;
    OctreeChannel* octree = nullptr;
    Kro_DX8_LightInstanceChannel* light = nullptr;
    // The surface and object data of the last quad made.
    Vek_Channel* lastSurface = nullptr;
    Kro_DX8_ObjectDataChannel* lastData = nullptr;
};

}  // namespace

TEST_F(LightmapChannel, TypeRecordAndLinks) {
    ChannelType type = lightmap->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 TextureLighting");
    EXPECT_EQ(type.baseType, KRO_DX8_TEXTURE_GUID);
    EXPECT_EQ(type.channelVersion, 0);
    // It stands in for a texture: a surface takes it on its texture link.
    auto* surface = Make(KRO_DX8_SURFACE_GUID);
    EXPECT_GE(surface->SetChild(lightmap, -1, Kro_DX8_SurfaceChannel::kTexture0), 0);
    // The renderer list takes renderers only.
    EXPECT_LT(lightmap->SetChild(light, -1, Kro_DX8_TextureShadow::kShadowLightsScene), 0);
    EXPECT_GE(lightmap->SetChild(Make(KRO_RENDERER_GUID), -1, Kro_DX8_TextureShadow::kShadowLightsScene), 0);
}

TEST_F(LightmapChannel, BakesAQuadLitByAPointLightIntoItsTexture) {
    EXPECT_EQ(TextureTexel(0, 0), 0x32FF5Au) << "the test pattern before the first bake";
    Bake();
    EXPECT_EQ(TextureTexel(0, 0), Grey(255));
    EXPECT_EQ(TextureTexel(1, 0), Grey(180));  // 255 / sqrt 2
    EXPECT_EQ(TextureTexel(1, 1), Grey(147));  // 255 / sqrt 3
    EXPECT_EQ(TextureTexel(2, 1), Grey(104));  // 255 / sqrt 6
    EXPECT_EQ(TextureTexel(3, 3), Grey(58));   // 255 / sqrt 19
    // Written straight into the texture; the image, when read, is that bake too.
    EXPECT_EQ(ImageTexel(0, 0, 4, 4), Grey(255));

    // Nothing more within the frame; a moved light is baked in the next.
    light->SetLightType(Kro_DX8_LightInstanceChannel::kDirectional);  // direction (0, 0, 1): grazing
    lightmap->CallChannel();
    EXPECT_EQ(TextureTexel(3, 3), Grey(58));
    Bake();
    EXPECT_EQ(TextureTexel(3, 3), 0u);
}

TEST_F(LightmapChannel, ABakeSurvivesResetsANewDeviceAndTheGroupFile) {
    auto* device = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    Bake();
    ASSERT_EQ(TextureTexel(1, 0), Grey(180));
    ASSERT_TRUE(device->ResetDevice());
    EXPECT_EQ(TextureTexel(1, 0), Grey(180)) << "the managed texture outlives the reset";
    // A new device (back to a window through the mode switch): the texture is made again from
    // the image, which is the bake.
    IDirect3DDevice8* before = device->GetDirect3dDevice();
    device->SetFullScreenDeviceMode({800, 600, 60, D3DFMT_X8R8G8B8}, 0, true, false);
    ASSERT_NE(device->GetDirect3dDevice(), before);
    EXPECT_EQ(TextureTexel(1, 0), Grey(180));
    EXPECT_EQ(TextureTexel(3, 3), Grey(58));

    // A later bake, straight into the texture, is what the group file keeps.
    light->SetLightType(Kro_DX8_LightInstanceChannel::kDirectional);  // grazing: all dark
    Bake();
    ASSERT_EQ(TextureTexel(0, 0), 0u);
    lightmap->SetChannelName("Lightmap");
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_TextureShadow*>(loaded->GetChannel("Lightmap"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TextureTexel(0, 0, copy), 0u);
    EXPECT_EQ(TextureTexel(1, 0, copy), 0u);
}

// Bake after bake the lightmap follows what its texture space is made of: the coordinates of the
// set in use, the set, the object data linked. Each change turns the image; each bake after it is
// baked again from the same data and writes the same texels.
TEST_F(LightmapChannel, BakesFollowChangedCoordinatesTheSetInUseAndOtherObjectData) {
    Kro_DX8_ObjectDataChannel* data = lastData;
    Vek_Channel* surface = lastSurface;
    auto expectLitCorner = [&](int x, int y, const char* after) {
        for (int bake = 0; bake < 2; ++bake) {
            Bake();
            EXPECT_EQ(TextureTexel(x, y), Grey(255)) << after << ", bake " << bake;
            EXPECT_EQ(TextureTexel(3 - x, 3 - y), Grey(58)) << after << ", bake " << bake;  // 255 / sqrt 19
            EXPECT_EQ(TextureTexel(x == 0 ? 1 : 2, y), Grey(180)) << after << ", bake " << bake;
        }
    };
    expectLitCorner(0, 0, "the first bakes");
    const D3DXVECTOR2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) data->SetVertexTUCoord(0, D3DXVECTOR2(1 - uvs[i].x, uvs[i].y), i);
    expectLitCorner(3, 0, "u of set 0 mirrored");
    for (int i = 0; i < 4; ++i) data->SetVertexTUCoord(1, D3DXVECTOR2(uvs[i].x, 1 - uvs[i].y), i);
    lightmap->SetTextureCoordSetUse(1);
    expectLitCorner(0, 3, "set 1, v mirrored, in use");
    // Other object data, set 1 mirrored both ways, in the surface's link.
    auto* other = MakeAs<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID);
    other->SetVertexCount(4);
    for (int i = 0; i < 4; ++i) {
        other->SetVertexPosition(data->GetVertexPosition(static_cast<unsigned long>(i)), i);
        other->SetVertexNormal(D3DXVECTOR3(0, 1, 0), i);
        other->SetVertexTUCoord(1, D3DXVECTOR2(1 - uvs[i].x, 1 - uvs[i].y), i);
    }
    other->SetIndexCount(6);
    for (int i = 0; i < 6; ++i) other->SetIndex(data->GetIndexes(static_cast<unsigned long>(i)), i);
    surface->RemoveChild(Kro_DX8_SurfaceChannel::kObjectData);
    ASSERT_GE(surface->SetChild(other, -1, Kro_DX8_SurfaceChannel::kObjectData), 0);
    expectLitCorner(3, 3, "other object data");
}

TEST_F(LightmapChannel, AnOccluderInTheShadowSceneCastsAShadow) {
    // A strip at y = 0.5, half-way to the light: the rays of columns 2 and 3 cross it at
    // x = 1.5 and 2, those of columns 0 and 1 at 0.5 and 1.
    Kro_DX8_ObjectChannel* occluder = MakeQuadObject(1.2f, 3.0f, -1.0f, 5.0f, 0.5f);
    ASSERT_GE(octree->SetChild(occluder, -1, OctreeChannel::kObjectsLink), 0);
    Bake();
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(TextureTexel(0, y), Grey(static_cast<int>(255.0 / std::sqrt(y * y + 1.0)))) << y;
        EXPECT_EQ(TextureTexel(2, y), 0u) << y;
        EXPECT_EQ(TextureTexel(3, y), 0u) << y;
    }
    EXPECT_EQ(TextureTexel(1, 1), Grey(147));
    EXPECT_EQ(octree->GetTriangleCount(), 4);

    // Without shadows the strip casts none.
    lightmap->SetUseShadow(false);
    Bake();
    EXPECT_EQ(TextureTexel(3, 3), Grey(58));
    lightmap->SetUseShadow(true);
    lightmap->SetUseShadowCulling(true);
    Bake();
    EXPECT_TRUE(octree->GetUseShadowCulling());
    // The strip's front (its corners clockwise seen from above) faces the light: it still blocks.
    EXPECT_EQ(TextureTexel(3, 3), 0u);
    EXPECT_EQ(TextureTexel(0, 3), Grey(80));
}

TEST_F(LightmapChannel, APrimitiveNeverDrawnCastsItsShadowOnTheFirstBake) {
    // A flat box where the strip of the test above was: the shadow scene has the primitive build
    // its mesh before reading it.
    auto* object = MakeAs<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID);
    auto* surface = Make(KRO_DX8_SURFACE_GUID);
    auto* box = MakeAs<Kro_DX8_Primitive>(KRO_PRIMITIVE_CHANNEL_GUID);
    auto* place = MakeAs<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
    D3DXMATRIX size, at;
    D3DXMatrixScaling(&size, 1.8f, 0.1f, 6.0f);
    D3DXMatrixTranslation(&at, 2.1f, 0.5f, 2.0f);
    place->SetMatrix(size * at);
    ASSERT_EQ(surface->SetChild(box, -1, Kro_DX8_SurfaceChannel::kObjectData), 0);
    ASSERT_GE(object->SetChild(surface, -1, Kro_DX8_ObjectChannel::kSurfaces), 0);
    ASSERT_GE(object->SetChild(place, -1, Kro_DX8_ObjectChannel::kObjectMatrix), 0);
    ASSERT_GE(octree->SetChild(object, -1, OctreeChannel::kObjectsLink), 0);
    Bake();
    EXPECT_EQ(octree->GetTriangleCount(), 2 + 12);
    EXPECT_EQ(TextureTexel(3, 3), 0u);
    EXPECT_EQ(TextureTexel(0, 0), Grey(255));
}

TEST_F(LightmapChannel, WithTheProgressBarTheImageGoesThroughTheBmpBuffer) {
    std::vector<std::string> lines;
    win32::DebugOutputHook previous = win32::SetDebugOutputHook([&](const char* text) { lines.push_back(text); });
    lightmap->SetUseProgressBar(true);
    Bake();
    win32::SetDebugOutputHook(previous);
    EXPECT_TRUE(octree->GetUseProgressBar());
    ASSERT_EQ(lightmap->GetBufferSize(), 54u + 12u * 4u);
    EXPECT_EQ(ImageTexel(0, 0, 4, 4), Grey(255));
    EXPECT_EQ(ImageTexel(3, 3, 4, 4), Grey(58));
    EXPECT_EQ(TextureTexel(1, 1), Grey(147)) << "the texture was made again from the image";
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Progress: Surf: 0/1  Rendertime:  0%");
    EXPECT_NE(lines[lines.size() - 2].find(" seconds 100%"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "Progress: closed");

    // The file holds the image as it is.
    const std::string path = folder + "/lightmap.bmp";
    lightmap->SaveTextureToFile(path.c_str());
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), lightmap->GetBufferSize());
    EXPECT_EQ(std::memcmp(bytes.data(), lightmap->GetTextureBuffer(), bytes.size()), 0);
}

TEST_F(LightmapChannel, EscapeStopsABakeAndLeavesTheTexture) {
    auto* input = static_cast<InputDeviceChannel*>(t.engine->GetUniqueChannel(KRO_INPUT_DEVICE_GUID, nullptr));
    ASSERT_NE(input, nullptr);
    InputState escape{};
    escape.keys[1] = 0x80;
    input->SetInputState(escape);
    EXPECT_TRUE(lightmap->CalculateShadowBuffer()) << "without the progress bar Escape is not read";
    lightmap->SetUseProgressBar(true);
    EXPECT_FALSE(lightmap->CalculateShadowBuffer());
    Bake();
    EXPECT_EQ(TextureTexel(0, 0), 0x32FF5Au) << "a stopped bake leaves the texture as it was";
    input->SetInputState(InputState{});
    Bake();
    EXPECT_EQ(TextureTexel(0, 0), Grey(255));
}

TEST_F(LightmapChannel, FailedBakesReportAndLeaveTheTexture) {
    lightmap->SetShadowSurfaceNr(1);
    Bake();
    EXPECT_TRUE(t.output->Contains("surface==NULL :  1")) << "the surface number follows the text";
    lightmap->SetShadowSurfaceNr(-1);  // would reach the object's offset-matrix link
    Bake();
    EXPECT_TRUE(t.output->Contains("surface==NULL :  -1"));
    EXPECT_EQ(TextureTexel(1, 1), 0u);
    EXPECT_EQ(TextureTexel(0, 0), 0x32FF5Au);
}

TEST_F(LightmapChannel, SettingsSurviveAGroupFile) {
    lightmap->SetTextureCoordSetUse(1);
    lightmap->SetUseOverbright(true);
    lightmap->SetShadowSurfaceNr(3);
    lightmap->SetUseShadow(false);
    lightmap->SetAntiAliasMode(2);
    lightmap->SetSoftUseShadows(true);
    lightmap->SetSoftShadowRadius(0.75f);
    lightmap->SetUseLighting(false);  // not written
    Bake();
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_TextureShadow*>(loaded->GetChannel(lightmap->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTextureCoordSetUse(), 1);
    EXPECT_TRUE(copy->GetUseOverbright());
    EXPECT_EQ(copy->GetShadowSurfaceNr(), 3);
    EXPECT_FALSE(copy->GetUseShadow());
    EXPECT_EQ(copy->GetAntiAliasMode(), 2);
    EXPECT_TRUE(copy->GetSoftUseShadows());
    EXPECT_FLOAT_EQ(copy->GetSoftShadowRadius(), 0.75f);
    EXPECT_TRUE(copy->GetUseLighting());
    EXPECT_EQ(copy->GetBufferSize(), lightmap->GetBufferSize()) << "the image comes with the texture's record";

    // The tags in their order, "TLSS" twice.
    std::vector<uint8_t> saved = Saved(lightmap);
    std::string text(saved.begin(), saved.end());
    size_t at = text.find("TLTL");
    ASSERT_NE(at, std::string::npos);
    const char* order[] = {"TLTL", "TLSS", "TLSN", "TLUS", "TLAM", "TLSS", "TLSR"};
    for (const char* tag : order) {
        at = text.find(tag, at);
        ASSERT_NE(at, std::string::npos) << tag;
        ++at;
    }
}

TEST_F(LightmapChannel, RecordsWithMissingDamagedAndReadOnlyTags) {
    auto* fresh = MakeAs<Kro_DX8_TextureShadow>(KRO_DX8_TEXTURE_LIGHTING_GUID);
    fresh->SetUseShadow(false);
    fresh->SetAntiAliasMode(3);
    // No tags: everything stays; no image: the test pattern at the desired size.
    fresh->Release();
    ASSERT_TRUE(LoadRecord(fresh, ByteBuilder()));
    EXPECT_FALSE(fresh->GetUseShadow());
    EXPECT_EQ(fresh->GetBufferSize(), 3126u);
    // Only the second "TLSS" and "TLUL": the one "TLSS" is taken as use overbright.
    uint8_t on = 1, off = 0;
    ASSERT_TRUE(LoadRecord(fresh, ByteBuilder().Tag("TLSS").Block(&on, 1).Tag("TLUL").Block(&off, 1)));
    EXPECT_TRUE(fresh->GetUseOverbright());
    EXPECT_FALSE(fresh->GetSoftUseShadows());
    EXPECT_FALSE(fresh->GetUseLighting());
    // Blocks of the wrong size are skipped with a report; the rest is read.
    ASSERT_TRUE(LoadRecord(fresh, ByteBuilder()
                                      .Tag("TLTL").Block("\x01\x00", 2)
                                      .Tag("TLSS").Int32(0)
                                      .Tag("TLSN").Int32(5)
                                      .Tag("TLUS").Block(&on, 1)
                                      .Tag("TLAM").Block("\x01\x00\x00\x00\x00\x00", 6)
                                      .Tag("TLSS").Block(&on, 1)
                                      .Tag("TLSR").Float(0.5f)));
    EXPECT_EQ(fresh->GetTextureCoordSetUse(), 0);
    EXPECT_TRUE(fresh->GetUseOverbright());
    EXPECT_EQ(fresh->GetShadowSurfaceNr(), 5);
    EXPECT_TRUE(fresh->GetUseShadow());
    EXPECT_EQ(fresh->GetAntiAliasMode(), 3);
    EXPECT_TRUE(fresh->GetSoftUseShadows());
    EXPECT_FLOAT_EQ(fresh->GetSoftShadowRadius(), 0.5f);
    EXPECT_TRUE(t.output->Contains("Lightmap setting of the wrong size ignored in channel DX8 TextureLighting"));
    // A block size beyond the end of the file reads nothing past it.
    ByteBuilder lying;
    lying.Raw(SavedBase(fresh)).Tag("TLTL").Size(0xFFFFFFF0u).Raw("\x01\x02", 2);
    std::vector<char> bytes = lying.Chars();
    VekIntakor loader(t.engine);
    loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), true);
    EXPECT_TRUE(fresh->LoadChannel(loader, group));
    EXPECT_EQ(fresh->GetTextureCoordSetUse(), 0);
}

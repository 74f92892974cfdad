// The 3D object library through the engine: its world matrix and movement, the two passes over
// its surfaces, frustum culling with the box of its surfaces' object data, its file record, and a
// primitive drawn through it into a real frame.
#include <cmath>

#include "d3d8/frame_png.h"
#include "fake_surface.h"
#include "morvane/channel_group.h"
#include "outside/matrix_channel.h"
#include "scene/camera_channel.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"
#include "scene/primitive_channel.h"
#include "scene_fixture.h"
#include "win32/window.h"

namespace {

class ObjectTest : public SceneTest {
protected:
    explicit ObjectTest(bool renderer = false) : SceneTest(renderer) {
        t.AddFakeType<FakeSurface>(FakeSurface::Type());
        FakeSurface::Log().clear();
    }

    Kro_DX8_ObjectChannel* MakeObject() { return Make<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID); }
    Kro_MatrixChannel* Matrix(const D3DXMATRIX& m) {
        auto* c = Make<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
        c->SetMatrix(m);
        return c;
    }
    // A surface named `name` on the object's list, over `data` (when given).
    FakeSurface* AddSurface(Kro_DX8_ObjectChannel* object, const char* name, Vek_Channel* data = nullptr) {
        auto* s = Make<FakeSurface>(kFakeSurfaceGuid);
        s->SetChannelName(name);
        if (data) {
            EXPECT_EQ(s->SetChild(data, -1, 0), 0);
        }
        EXPECT_GE(object->SetChild(s, -1, Kro_DX8_ObjectChannel::kSurfaces), 0);
        return s;
    }
    // Object data holding the two given corners (and points between), so its box is theirs.
    Kro_DX8_ObjectDataChannel* Box(D3DXVECTOR3 lo, D3DXVECTOR3 hi) {
        auto* d = Make<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID);
        d->SetVertexCount(4);
        d->SetVertexPosition(lo, 0);
        d->SetVertexPosition(hi, 1);
        d->SetVertexPosition((lo + hi) * 0.5f, 2);
        d->SetVertexPosition(lo, 3);
        d->SetIndexCount(3);
        for (int i = 0; i < 3; ++i) d->SetIndex(static_cast<unsigned short>(i), i);
        return d;
    }
};

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

}  // namespace

TEST_F(ObjectTest, WorldMatrixIsTheOffsetThenTheObjectMatrix) {
    Kro_DX8_ObjectChannel* object = MakeObject();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetChannelType().name, "DX8 3D Object");
    EXPECT_STREQ(object->GetChannelName(), "DX8 3D Object");
    // Without an object matrix the offset is not consulted.
    object->SetChild(Matrix(Translation(0, 1, 0)), -1, Kro_DX8_ObjectChannel::kOffsetMatrix);
    NextFrame();
    EXPECT_EQ(object->GetObjectMatrix(), Translation(0, 0, 0) * Translation(0, 0, 0));
    object->SetChild(Matrix(Translation(10, 0, 0)), -1, Kro_DX8_ObjectChannel::kObjectMatrix);
    NextFrame();
    D3DXMATRIX m = object->GetObjectMatrix();
    ExpectNear(D3DXVECTOR3(m._41, m._42, m._43), {10, 1, 0});
    // A rotation R with an offset by t takes p to (p + t)·R.
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, 0.5f);
    object->GetOrientation()->SetMatrix(turn);
    NextFrame();
    m = object->GetObjectMatrix();
    D3DXVECTOR3 p(1, 2, 3), got, want = p + D3DXVECTOR3(0, 1, 0);
    D3DXVec3TransformCoord(&got, &p, &m);
    D3DXVec3TransformCoord(&want, &want, &turn);
    ExpectNear(got, want);
    EXPECT_EQ(object->GetOffset()->GetMatrix(), Translation(0, 1, 0));
}

TEST_F(ObjectTest, MovementIsMeasuredOncePerFrame) {
    Kro_DX8_ObjectChannel* object = MakeObject();
    Kro_MatrixChannel* place = Matrix(Translation(0, 0, 0));
    object->SetChild(place, -1, Kro_DX8_ObjectChannel::kObjectMatrix);
    NextFrame();
    ExpectNear(object->GetDeltaMovement(), {0, 0, 0});
    place->SetMatrix(Translation(1, 2, 3));
    NextFrame();
    ExpectNear(object->GetDeltaMovement(), {1, 2, 3});
    ExpectNear(object->GetPosition(), {0, 0, 0});
    // Further computations in the frame change nothing; a set delta lasts until the next frame.
    place->SetMatrix(Translation(5, 5, 5));
    object->GetObjectMatrix();
    ExpectNear(object->GetDeltaMovement(), {1, 2, 3});
    object->SetDeltaMovement({7, 7, 7});
    ExpectNear(object->GetDeltaMovement(), {7, 7, 7});
    NextFrame();
    ExpectNear(object->GetDeltaMovement(), {4, 3, 2});
}

TEST_F(ObjectTest, SurfacesAreDrawnInTwoPassesWithTheWorldMatrix) {
    Kro_DX8_ObjectChannel* object = MakeObject();
    object->SetChild(Matrix(Translation(0, 0, 5)), -1, Kro_DX8_ObjectChannel::kObjectMatrix);
    EXPECT_EQ(object->GetSurfaceCount(), 0);
    FakeSurface* a = AddSurface(object, "A");
    FakeSurface* b = AddSurface(object, "B");
    // A child of another type on the list is skipped.
    Vek_Channel* stranger = Make(KRO_MATRIX_CHANNEL_GUID);
    ASSERT_GE(object->SetChild(stranger, -1, Kro_DX8_ObjectChannel::kSurfaces), -1);
    FakeSurface* c = AddSurface(object, "C");
    EXPECT_EQ(object->Getsurface(0), a);
    EXPECT_EQ(object->Getsurface(1), b);
    EXPECT_EQ(object->Getsurface(object->GetSurfaceCount() - 1), c);
    NextFrame();
    ClearLog();
    object->CallChannel();
    EXPECT_EQ(FakeSurface::Log(), (std::vector<std::string>{"A matrix", "A opaque", "B matrix", "B opaque", "C matrix",
                                                            "C opaque", "A matrix", "A transparent", "B matrix",
                                                            "B transparent", "C matrix", "C transparent"}));
    EXPECT_EQ(b->matrix, Translation(0, 0, 5));
    EXPECT_EQ(Calls("SetTransform(256)").size(), 1u);
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(D3DXMATRIX(world), Translation(0, 0, 5));
    FakeSurface::Log().clear();
    object->DrawTransparentSurfaces();
    EXPECT_EQ(FakeSurface::Log(), (std::vector<std::string>{"A matrix", "A transparent", "B matrix", "B transparent",
                                                            "C matrix", "C transparent"}));
}

TEST_F(ObjectTest, CullingUsesTheUnionOfTheSurfacesBoxes) {
    Kro_DX8_ObjectChannel* object = MakeObject();
    Kro_MatrixChannel* place = Matrix(Translation(0, 0, 10));
    object->SetChild(place, -1, Kro_DX8_ObjectChannel::kObjectMatrix);
    AddSurface(object, "A", Box({-1, -1, -1}, {1, 1, 1}));
    AddSurface(object, "B", Box({0, 0, 0}, {3, 1, 1}));
    AddSurface(object, "Empty");
    NextFrame();
    object->SetUseFullObjectCulling(true);
    EXPECT_TRUE(object->GetUseFullObjectCulling());
    D3DXVECTOR3 lo, hi;
    object->GetBoundingBoxMinMax(&lo, &hi);
    ExpectNear(lo, {-1, -1, 9});
    ExpectNear(hi, {3, 1, 11});
    object->GetBoundingBoxMinMax(nullptr, nullptr);
    NextFrame();
    EXPECT_TRUE(object->GetIfObjectIsVisible());
    // Behind the viewer: the world transform is set, no surface is called.
    place->SetMatrix(Translation(0, 0, -10));
    NextFrame();
    ClearLog();
    FakeSurface::Log().clear();
    object->CallChannel();
    EXPECT_EQ(Count("SetTransform(256)"), 1);
    EXPECT_TRUE(FakeSurface::Log().empty());
    EXPECT_FALSE(object->GetIfObjectIsVisible());
    // Without culling the surfaces are drawn wherever the object is.
    object->SetUseFullObjectCulling(false);
    NextFrame();
    object->CallChannel();
    EXPECT_EQ(FakeSurface::Log().size(), 12u);
}

TEST_F(ObjectTest, RecordsRoundTripAndMissingTagsKeepTheDefaults) {
    Kro_DX8_ObjectChannel* object = MakeObject();
    object->SetChannelName("Thing");
    AddSurface(object, "A", Box({-1, -2, -3}, {4, 5, 6}));
    object->SetUseFullObjectCulling(true);
    std::vector<SavedRecord> saved = ParseRecords(SavedTags(object));
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].tag, "OBUC");
    EXPECT_EQ(saved[0].block, std::vector<uint8_t>{1});
    EXPECT_EQ(saved[1].tag, "OBMI");
    EXPECT_EQ(saved[2].tag, "OBMA");
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* back = static_cast<Kro_DX8_ObjectChannel*>(loaded->GetChannel("Thing"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->GetUseFullObjectCulling());
    back->DoTransFormMinMax(Translation(0, 0, 0) * Translation(0, 0, 0));
    NextFrame();
    // The loaded box is used until the surfaces are asked again (the first GetBoundingBoxMinMax).
    D3DXVECTOR3 lo, hi;
    back->GetBoundingBoxMinMax(&lo, &hi);
    ExpectNear(lo, {-1, -2, -3});
    ExpectNear(hi, {4, 5, 6});

    Kro_DX8_ObjectChannel* bare = MakeObject();
    EXPECT_TRUE(LoadRecord(bare, {}));
    EXPECT_FALSE(bare->GetUseFullObjectCulling());
    const float shortBox[2] = {1, 2};
    Kro_DX8_ObjectChannel* damaged = MakeObject();
    const uint8_t culling = 1;
    std::vector<uint8_t> bytes = Record("OBUC", &culling, 1);
    std::vector<uint8_t> shortMin = Record("OBMI", shortBox, 8);
    bytes.insert(bytes.end(), shortMin.begin(), shortMin.end());
    t.output->Clear();
    EXPECT_TRUE(LoadRecord(damaged, bytes));  // skipped with a report, the rest read
    EXPECT_TRUE(damaged->GetUseFullObjectCulling());
    EXPECT_TRUE(t.output->Contains(std::string("3D object setting OBMI of the wrong size ignored in channel ") +
                                   damaged->GetChannelName()));
}

class ObjectPixelTest : public ObjectTest {
protected:
    ObjectPixelTest() : ObjectTest(true) {}

    // An object placed by the matrix, drawing the primitive library's unit quad through an
    // unlit surface of the surface library.
    Kro_DX8_ObjectChannel* UnlitQuadObject(const D3DXMATRIX& placement) {
        Kro_DX8_ObjectChannel* object = MakeObject();
        object->SetChild(Matrix(placement), -1, Kro_DX8_ObjectChannel::kObjectMatrix);
        auto* quad = Make<Kro_DX8_Primitive>(KRO_PRIMITIVE_CHANNEL_GUID);
        quad->SetPrimitiveType(KRO_PRIMITIVE_QUAD);
        auto* surface = Make<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID);
        if (!surface) return nullptr;
        surface->SetUseLighting(false);
        if (surface->SetChild(quad, -1, Kro_DX8_SurfaceChannel::kObjectData) != 0) return nullptr;
        if (object->SetChild(surface, -1, Kro_DX8_ObjectChannel::kSurfaces) < 0) return nullptr;
        return object;
    }
    // One frame on a blue background calling the channels in order; the presented frame.
    const win32::WindowFrame* DrawFrame(std::initializer_list<Vek_Channel*> calls) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0);
        device->BeginScene();
        NextFrame();
        for (Vek_Channel* channel : calls) channel->CallChannel();
        device->EndScene();
        if (device->Present(nullptr, nullptr, nullptr, nullptr) != D3D_OK) return nullptr;
        return win32::GetWindowFrame(t.window);
    }
    static std::vector<int> Rgb(const win32::WindowFrame* frame, int x, int y) {
        const uint8_t* p = &frame->rgba[(static_cast<size_t>(y) * frame->width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    }
    const std::vector<int> clear{0, 0, 255};
};

TEST_F(ObjectPixelTest, APrimitiveDrawnThroughAnObjectLandsInTheFrame) {
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(d3d8::HasRenderer(device)) << "no OpenGL renderer: " << d3d8::RendererError(device);
    Kro_DX8_ObjectChannel* object = UnlitQuadObject(Translation(0, 0, 3));
    ASSERT_NE(object, nullptr);
    const win32::WindowFrame* frame = DrawFrame({object});
    ASSERT_NE(frame, nullptr);
    auto at = [&](int x, int y) { return Rgb(frame, x, y); };
    // The unit quad 3 ahead covers the middle; the corners keep the clear colour.
    const int cx = frame->width / 2, cy = frame->height / 2;
    EXPECT_NE(at(cx, cy), clear);
    EXPECT_EQ(at(1, 1), clear);
    EXPECT_EQ(at(frame->width - 2, frame->height - 2), clear);
    // Its half-width 0.5 at depth 3 covers 0.5 * m11 / 3 of the half-screen.
    const float half = 0.5f * graphics->GetProjectionMatrix()._11 / 3.0f * frame->width / 2.0f;
    EXPECT_NE(at(cx + static_cast<int>(half) - 2, cy), clear);
    EXPECT_EQ(at(cx + static_cast<int>(half) + 2, cy), clear);
}

TEST_F(ObjectPixelTest, ACameraFarFromTheOriginDrawsTheObjectWhereItsViewPutsIt) {
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(d3d8::HasRenderer(device)) << "no OpenGL renderer: " << d3d8::RendererError(device);
    // A camera at (0, 50, 4000) looking along +z, and a unit quad 3 ahead of it, 0.5 to its right.
    auto* camera = Make<Kro_DX8_CameraChannel>(KRO_DX8_CAMERA_GUID);
    ASSERT_EQ(camera->SetChild(Matrix(Translation(0, 50, 4000)), -1, Kro_DX8_CameraChannel::kCameraMatrix),
              Kro_DX8_CameraChannel::kCameraMatrix);
    Kro_DX8_ObjectChannel* object = UnlitQuadObject(Translation(0.5f, 50, 4003));
    ASSERT_NE(object, nullptr);
    const win32::WindowFrame* frame = DrawFrame({camera, object});
    ASSERT_NE(frame, nullptr);
    auto at = [&](int x, int y) { return Rgb(frame, x, y); };
    // In view space the quad spans x 0 to 1 at depth 3: on screen from the centre to
    // m11 / 3 of the half-width to its right.
    const float halfWidth = frame->width / 2.0f;
    const int cx = frame->width / 2, cy = frame->height / 2;
    const int right = cx + static_cast<int>(graphics->GetProjectionMatrix()._11 / 3.0f * halfWidth);
    EXPECT_NE(at(cx + 3, cy), clear);
    EXPECT_NE(at(right - 3, cy), clear);
    EXPECT_EQ(at(cx - 3, cy), clear);
    EXPECT_EQ(at(right + 3, cy), clear);
}

// The object data library through the engine: its data, buffers on the device stand-in, drawing,
// culling, texture-coordinate generation, bounds and its file record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "outside/matrix_channel.h"
#include "scene/object_data_channel.h"
#include "scene_fixture.h"

namespace {

using Mesh = Kro_DX8_ObjectDataChannel;

// Fixture over SceneTest that adds mesh builders and a reader for the vertex buffer bound on the
// device.
class ObjectDataTest : public SceneTest {
protected:
    // An empty mesh created by the object-data GUID in the fixture's group.
    Mesh* MakeMesh() { return Make<Mesh>(KRO_OBJECT_DATA_CHANNEL_GUID); }

    // A mesh of the given positions (and the normal (0, 0, -1) when `normals`), one triangle list
    // of the given indices.
    Mesh* MakeMesh(const std::vector<D3DXVECTOR3>& points, const std::vector<unsigned short>& list,
                   bool withNormals = true) {
        Mesh* mesh = MakeMesh();
        // The count comes first because positions and normals at or past the count are not stored
        // (see DataIsStoredOnlyInRange).
        mesh->SetVertexCount(static_cast<int>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            mesh->SetVertexPosition(points[i], static_cast<int>(i));
            // Every vertex gets the same normal, so normals are in use and the built format
            // includes D3DFVF_NORMAL.
            if (withNormals) mesh->SetVertexNormal(D3DXVECTOR3(0, 0, -1), static_cast<int>(i));
        }
        // The index count likewise comes before the indices; SetIndex at a position equal to the
        // count fails.
        mesh->SetIndexCount(static_cast<int>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) mesh->SetIndex(list[i], static_cast<int>(i));
        return mesh;
    }

    // Four corners of a square of half-size 1 at depth z, two triangles.
    Mesh* Square(float z) {
        // Corners run clockwise from top-left; triangles (0,1,2) and (0,2,3) cover the square.
        // Having four vertices puts it under the box culling test.
        return MakeMesh({{-1, 1, z}, {1, 1, z}, {1, -1, z}, {-1, -1, z}}, {0, 1, 2, 0, 2, 3});
    }

    // The bytes of the vertex buffer bound to stream 0.
    std::vector<uint8_t> StreamBytes() {
        IDirect3DVertexBuffer8* buffer = nullptr;
        UINT stride = 0;
        // GetStreamSource adds a reference to the buffer it returns, which is why the buffer is
        // released at the end; with nothing bound the result is empty.
        if (device->GetStreamSource(0, &buffer, &stride) != D3D_OK || !buffer) return {};
        D3DVERTEXBUFFER_DESC desc{};
        buffer->GetDesc(&desc);
        BYTE* data = nullptr;
        std::vector<uint8_t> out;
        // Offset 0 with size 0 locks the whole buffer, and desc.Size gives its length; a failed
        // lock leaves the vector empty but still releases the buffer.
        if (buffer->Lock(0, 0, &data, D3DLOCK_READONLY) == D3D_OK) {
            out.assign(data, data + desc.Size);
            buffer->Unlock();
        }
        buffer->Release();
        return out;
    }
};

}  // namespace

// The record's base type is its own type, and the defaults are polygon type 4
// (D3DPT_TRIANGLELIST), mapping 7 on sets 0 to 2, and offsets of scale 1 and offset 0.
TEST_F(ObjectDataTest, TypeRecordAndLinks) {
    Mesh* mesh = MakeMesh();
    ASSERT_NE(mesh, nullptr);
    ChannelType type = mesh->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 3D ObjectData");
    EXPECT_EQ(type.type, KRO_OBJECT_DATA_CHANNEL_GUID);
    EXPECT_EQ(type.baseType, KRO_OBJECT_DATA_CHANNEL_GUID);
    EXPECT_STREQ(mesh->GetChannelName(), "DX8 3D ObjectData");
    EXPECT_EQ(mesh->GetPolygonType(), 4);
    for (int set = 0; set < 3; ++set) EXPECT_EQ(mesh->GetTextureMapping(set), 7);
    VertTUVOffset offsets = mesh->GetTUVOffSet(1);
    EXPECT_EQ(offsets.scaleU, 1.0f);
    EXPECT_EQ(offsets.requestedOffsetU, 0.0f);
    // Two single links for matrix channels.
    Vek_Channel* matrix = t.Create(KRO_MATRIX_CHANNEL_GUID, group);
    // Slot 1 takes a matrix channel, and SetChild reports the slot it filled.
    EXPECT_EQ(mesh->SetChild(matrix, -1, 1), 1);
    EXPECT_EQ(mesh->GetChild(1), matrix);
}

TEST_F(ObjectDataTest, DataIsStoredOnlyInRange) {
    Mesh* mesh = MakeMesh();
    mesh->SetVertexCount(3);
    // Storing a position reports success even when nothing is stored, as in the next two calls;
    // texture coordinates instead report false for a bad set.
    EXPECT_TRUE(mesh->SetVertexPosition({1, 2, 3}, 2));
    EXPECT_TRUE(mesh->SetVertexPosition({9, 9, 9}, 3));  // equal to the count: nothing stored
    EXPECT_TRUE(mesh->SetVertexPosition({9, 9, 9}, -1));
    EXPECT_EQ(mesh->GetVertexPosition(2), D3DXVECTOR3(1, 2, 3));
    // Reading past the count yields a zero vector, not an error.
    EXPECT_EQ(mesh->GetVertexPosition(3), D3DXVECTOR3());
    // The normal array is in use only once some normal has been set.
    EXPECT_FALSE(mesh->GetVertexNormalUse());
    EXPECT_TRUE(mesh->SetVertexNormal({0, 1, 0}, 0));
    EXPECT_TRUE(mesh->GetVertexNormalUse());
    EXPECT_EQ(mesh->GetVertexNormals(0), D3DXVECTOR3(0, 1, 0));
    // Set numbers 3 and -1 are outside the three sets, so the call fails and set 3 is not in use.
    EXPECT_FALSE(mesh->SetVertexTUCoord(3, {1, 1}, 0));
    EXPECT_FALSE(mesh->SetVertexTUCoord(-1, {1, 1}, 0));
    EXPECT_FALSE(mesh->GetVertexTUUse(3));
    EXPECT_TRUE(mesh->SetVertexTUCoord(2, {0.5f, 0.25f}, 1));
    EXPECT_EQ(mesh->GetVertexTUV(2, 1), D3DXVECTOR2(0.5f, 0.25f));
    EXPECT_EQ(mesh->GetVertexTUV(7, 1), D3DXVECTOR2());
    EXPECT_TRUE(mesh->SetVertexColor(0xFF112233, 0));
    EXPECT_EQ(mesh->GetVertexColor(0), 0xFF112233ul);
    EXPECT_EQ(mesh->GetVertexColor(99), 0ul);

    // Growing the count keeps every array's values and makes room in all of them.
    mesh->SetVertexCount(5);
    EXPECT_EQ(mesh->GetVertexPosition(2), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(mesh->GetVertexNormals(0), D3DXVECTOR3(0, 1, 0));
    // Position 4 exists only because the count grew to 5.
    EXPECT_TRUE(mesh->SetVertexNormal({1, 0, 0}, 4));
    EXPECT_EQ(mesh->GetVertexNormals(4), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(mesh->GetVertexColor(0), 0xFF112233ul);
    // A negative count is ignored: the count stays 5.
    mesh->SetVertexCount(-2);
    EXPECT_EQ(mesh->GetVertexCount(), 5);

    mesh->SetIndexCount(10);
    t.output->Clear();
    EXPECT_FALSE(mesh->SetIndex(5, 10));
    // The report is matched word for word, including the position 10 that was refused.
    EXPECT_TRUE(t.output->Contains("SetIndex index our of range!! :  10")) << "reports the position";
    EXPECT_TRUE(mesh->SetIndex(4, 9));
    EXPECT_EQ(mesh->GetIndexes(9), 4);
    EXPECT_EQ(mesh->GetIndexes(10), 0);

    // Dropping the vertex data empties every vertex array but keeps the index list.
    mesh->ReleaseVertexData();
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    EXPECT_FALSE(mesh->GetVertexPositionUse());
    EXPECT_EQ(mesh->GetIndexCount(), 10) << "indices stay";
    mesh->SetPolygonType(2);
    // Release clears the indices too and puts the polygon type back to 4.
    mesh->Release();
    EXPECT_EQ(mesh->GetIndexCount(), 0);
    EXPECT_EQ(mesh->GetPolygonType(), 4);
}

TEST_F(ObjectDataTest, BuffersInterleaveTheArraysThatExist) {
    ASSERT_NE(device, nullptr);
    struct Case {
        bool normals, colors, set0, set1, set2;
        uint32_t format, stride;
    };
    // Formats are D3DFVF_XYZ 0x002 plus NORMAL 0x010, DIFFUSE 0x040 and TEX1 to TEX3 (0x100 to
    // 0x300); the stride is 12 for position, 12 for the normal, 4 for the colour and 8 per set,
    // e.g. 12+12+4+8 = 36.
    const Case cases[] = {
        {false, false, false, false, false, 0x002, 12},
        {true, true, true, false, false, 0x152, 36},
        {false, false, false, true, false, 0x202, 28},  // set 0 is reserved (zero) below set 1
        {true, false, true, true, true, 0x312, 48},
    };
    for (const Case& c : cases) {
        Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 1, 2}, false);
        for (int i = 0; i < 3; ++i) {
            if (c.normals) mesh->SetVertexNormal({0, 0, -1}, i);
            if (c.colors) mesh->SetVertexColor(0xFF000000u + i, i);
            if (c.set0) mesh->SetVertexTUCoord(0, {0.5f, float(i)}, i);
            if (c.set1) mesh->SetVertexTUCoord(1, {0.25f, float(i)}, i);
            if (c.set2) mesh->SetVertexTUCoord(2, {0.75f, float(i)}, i);
        }
        ClearLog();
        ASSERT_TRUE(mesh->CreateVertexBuffer());
        EXPECT_EQ(mesh->GetFVFlags(), c.format);
        EXPECT_EQ(mesh->GetVertexSize(), c.stride);
        // The vertex buffer is 3 vertices times the stride, with usage 8 (D3DUSAGE_WRITEONLY), the
        // built format and pool 0 (D3DPOOL_DEFAULT).
        EXPECT_EQ(Calls("CreateVertexBuffer"),
                  std::vector<std::string>{"CreateVertexBuffer(" + std::to_string(3 * c.stride) + ", 8, " +
                                           std::to_string(c.format) + ", 0)"});
        // Three 16-bit indices make 6 bytes in format 101 (D3DFMT_INDEX16).
        EXPECT_EQ(Calls("CreateIndexBuffer"), std::vector<std::string>{"CreateIndexBuffer(6, 8, 101, 0)"});
        ASSERT_TRUE(mesh->SetDataToStream(0));
        std::vector<uint8_t> bytes = StreamBytes();
        ASSERT_EQ(bytes.size(), 3u * c.stride);
        // Vertex 2: position, normal, colour, then the sets up to the highest.
        std::vector<float> want = {0, 1, 1};
        if (c.normals) want.insert(want.end(), {0, 0, -1});
        size_t at = 2 * c.stride;
        for (size_t k = 0; k < 3; ++k) {
            float f;
            std::memcpy(&f, &bytes[at + 4 * k], 4);
            EXPECT_EQ(f, want[k]);
        }
        // Skip past the position and the normal, if present, to reach the colour.
        at += 12 + (c.normals ? 12 : 0);
        if (c.colors) {
            uint32_t color;
            std::memcpy(&color, &bytes[at], 4);
            // The colour set for vertex 2 was 0xFF000000 + 2.
            EXPECT_EQ(color, 0xFF000002u);
            at += 4;
        }
        // Sets are written up to the highest one present, so set 1 alone still writes two.
        const int sets = c.set2 ? 3 : c.set1 ? 2 : c.set0 ? 1 : 0;
        // A lower set that was never given reads as zero; set 2 is read only when present, so its
        // 0.75 always applies.
        const float firsts[3] = {c.set0 ? 0.5f : 0.0f, c.set1 ? 0.25f : 0.0f, 0.75f};
        for (int s = 0; s < sets; ++s, at += 8) {
            float uv[2];
            std::memcpy(uv, &bytes[at], 8);
            EXPECT_EQ(uv[0], firsts[s]) << "set " << s;
        }
        // The walk ends exactly at the buffer's end, so no field beyond those counted is written.
        EXPECT_EQ(at, 3u * c.stride);
    }
}

TEST_F(ObjectDataTest, FailedBuildsReportAndAreRetried) {
    ASSERT_NE(device, nullptr);
    struct Case {
        d3d8::Fault fault;
        const char* report;
    };
    const Case cases[] = {{d3d8::Fault::CreateVertexBuffer, "Failed to create vertex buffer"},
                          {d3d8::Fault::Lock, "Couldn't lock buffer"},
                          {d3d8::Fault::CreateIndexBuffer, "Couldn't CreateIndexBuffer"}};
    for (const Case& c : cases) {
        Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 1, 2});
        t.output->Clear();
        // Only the next call of the given kind fails with out-of-video-memory; the retry below
        // succeeds.
        d3d8::FaultsOf(device)->Inject(c.fault, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_FALSE(mesh->CreateVertexBuffer());
        EXPECT_TRUE(t.output->Contains(c.report)) << c.report;
        // A new frame is needed before the draw, since later calls in one frame only rebind and
        // draw.
        NextFrame();
        ClearLog();
        mesh->CallChannel();
        EXPECT_EQ(Count("CreateVertexBuffer"), 1) << "the next draw builds again";
        // Triangle list, minimum index 0, 3 vertices, start index 0 and one triangle.
        EXPECT_EQ(Calls("DrawIndexedPrimitive"), std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 3, 0, 1)"});
    }
    // The vertex-buffer report names the channel, its group file, the count and the stride.
    Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 1, 2});
    mesh->SetChannelName("Hull");
    t.output->Clear();
    d3d8::FaultsOf(device)->Inject(d3d8::Fault::CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY);
    mesh->CreateVertexBuffer();
    EXPECT_TRUE(t.output->Contains("Hull"));
    EXPECT_TRUE(t.output->Contains("Vertex count 3"));
    // A stride of 24 is position plus normal, since MakeMesh gives every vertex a normal.
    EXPECT_TRUE(t.output->Contains("Vertex size 24"));
    // Nothing is left behind on the device by a failed build: the device can be reset.
    EXPECT_TRUE(graphics->ResetDevice());
}

TEST_F(ObjectDataTest, AnIndexOutsideTheVerticesFailsTheBuild) {
    MessageBoxRecorder boxes;
    Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 1, 3});
    NextFrame();
    ClearLog();
    // Index 3 is past the three vertices, so the build fails and nothing is drawn.
    mesh->CallChannel();
    EXPECT_TRUE(t.output->Contains("Kro_DX8_ObjectDataChannel::CreateVertexBuffer Invalid index data"));
    EXPECT_EQ(Count("Draw"), 0);
    // Points need no indices: no index buffer is made and the points are drawn.
    Mesh* points = MakeMesh({{0, 0, 1}, {1, 0, 1}}, {});
    // Polygon type 1 is D3DPT_POINTLIST, drawn from the vertices alone.
    points->SetPolygonType(1);
    NextFrame();
    ClearLog();
    points->CallChannel();
    EXPECT_EQ(Count("CreateIndexBuffer"), 0);
    // Point list from vertex 0, two points: one per vertex.
    EXPECT_EQ(Calls("DrawPrimitive("), std::vector<std::string>{"DrawPrimitive(1, 0, 2)"});
}

TEST_F(ObjectDataTest, PolygonTypesDrawTheirPrimitiveCounts) {
    struct Case {
        int type;
        int indices;
        const char* draw;  // null: nothing drawn
    };
    // The draw count comes from the index count: 7 indices make 2 triangles, 5 make 2 lines in a
    // list or 4 in a strip, and 2 indices make no triangle. A point list draws its 3 vertices
    // whatever the index count. Types 0 and 5 draw nothing.
    const Case cases[] = {
        {4, 7, "DrawIndexedPrimitive(4, 0, 3, 0, 2)"}, {2, 5, "DrawIndexedPrimitive(2, 0, 3, 0, 2)"},
        {3, 5, "DrawIndexedPrimitive(3, 0, 3, 0, 4)"}, {1, 5, "DrawPrimitive(1, 0, 3)"},
        {0, 6, nullptr},  {5, 6, nullptr},  {3, 1, nullptr},  // a strip of one index has no line
        {4, 2, nullptr},
    };
    for (const Case& c : cases) {
        // Every index is 1, valid for three vertices, so only the count and the type matter.
        Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, std::vector<unsigned short>(c.indices, 1));
        mesh->SetPolygonType(c.type);
        NextFrame();
        ClearLog();
        mesh->CallChannel();
        std::vector<std::string> draws = Calls("Draw");
        if (c.draw)
            EXPECT_EQ(draws, std::vector<std::string>{c.draw}) << "type " << c.type;
        else
            EXPECT_TRUE(draws.empty()) << "type " << c.type;
    }
}

TEST_F(ObjectDataTest, LaterCallsInAFrameOnlyRebindAndDraw) {
    Mesh* mesh = Square(10);
    NextFrame();
    ClearLog();
    // The first call in a frame builds the buffers and draws.
    mesh->CallChannel();
    EXPECT_EQ(Count("CreateVertexBuffer"), 1);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1);
    ClearLog();
    mesh->CallChannel();
    mesh->CallChannel();
    EXPECT_EQ(Count("CreateVertexBuffer"), 0);
    EXPECT_EQ(Count("GetTextureStageState"), 0) << "texture matrices are set once per frame";
    // Each later call binds stream 0 again and draws all 4 vertices as 2 triangles, with no
    // rebuild.
    EXPECT_EQ(Count("SetStreamSource"), 2);
    EXPECT_EQ(Count("DrawIndexedPrimitive(4, 0, 4, 0, 2)"), 2);
}

TEST_F(ObjectDataTest, MeshesOfFourOrMoreVerticesAreCulledByTheirBox) {
    ASSERT_NE(device, nullptr);
    // The default projection and an identity view look along +z from the origin.
    Mesh* ahead = Square(10);
    Mesh* behind = Square(-10);
    Mesh* triangleBehind = MakeMesh({{0, 0, -10}, {1, 0, -10}, {0, 1, -10}}, {0, 1, 2});
    NextFrame();
    ClearLog();
    ahead->CallChannel();
    behind->CallChannel();
    triangleBehind->CallChannel();
    // The square behind the eye is culled, but the triangle behind it is still drawn because it
    // has only three vertices.
    EXPECT_EQ(Calls("Draw"), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 4, 0, 2)",
                                                       "DrawIndexedPrimitive(4, 0, 3, 0, 1)"}));
    EXPECT_FALSE(behind->GetIfObjectIsVisible());

    // A world matrix given before the call is used for that call only.
    D3DXMATRIX away;
    D3DXMatrixTranslation(&away, 0, 0, -30);
    ahead->SetWorldMatrix(away);
    NextFrame();
    ClearLog();
    ahead->CallChannel();
    // The move by -30 puts the square at z = -20, behind the eye, so it is culled.
    EXPECT_EQ(Count("Draw"), 0);
    NextFrame();
    ahead->CallChannel();
    // In the next frame, with no world matrix given, the square is drawn again.
    EXPECT_EQ(Count("Draw"), 1);
    // The device's world transform is what the next call tests.
    device->SetTransform(D3DTS_WORLD, &away);
    NextFrame();
    ahead->CallChannel();
    EXPECT_EQ(Count("Draw"), 1);
}

TEST_F(ObjectDataTest, BuffersAreRebuiltAfterTheDeviceIsReset) {
    ASSERT_NE(device, nullptr);
    Mesh* mesh = Square(10);
    NextFrame();
    mesh->CallChannel();
    // The stamp is read so that the rebuild after the reset can be seen to change it.
    unsigned long stamp = mesh->GetTimeStamp();
    // The device channel makes every device user give its buffers up, so the reset is allowed.
    ASSERT_TRUE(graphics->ResetDevice());
    IDirect3DDevice8* current = graphics->GetDirect3dDevice();
    ASSERT_NE(current, nullptr);
    // The call log is turned on for the device the graphics channel now returns.
    d3d8::EnableCallLog(current, true);
    d3d8::ClearCallLog(current);
    NextFrame();
    mesh->CallChannel();
    std::vector<std::string> log = d3d8::GetCallLog(current);
    // rfind(prefix, 0) == 0 tests for a prefix; the lambda holds log by reference, so it also
    // counts the log read again below.
    auto count = [&](const std::string& prefix) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("CreateVertexBuffer"), 1);
    EXPECT_EQ(count("CreateIndexBuffer"), 1);
    EXPECT_EQ(count("DrawIndexedPrimitive"), 1);
    EXPECT_NE(mesh->GetTimeStamp(), stamp);
    // Invalidating directly has the same effect on the next use.
    mesh->InvalidateDeviceObjects();
    d3d8::ClearCallLog(current);
    // After InvalidateDeviceObjects, UpdateData alone builds the vertex buffer again, with no draw
    // call.
    mesh->UpdateData();
    log = d3d8::GetCallLog(current);
    EXPECT_EQ(count("CreateVertexBuffer"), 1);
}

TEST_F(ObjectDataTest, TextureMatricesAreSetForTheDrawAndResetAfterIt) {
    Mesh* mesh = Square(10);
    auto* matrix = static_cast<Kro_MatrixChannel*>(t.Create(KRO_MATRIX_CHANNEL_GUID, group));
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 3, 1);
    matrix->SetMatrix(scale);
    // The matrix channel goes into child slot 0 as the texture matrix.
    mesh->SetChild(matrix, -1, 0);
    // Stage 1 generates from the camera-space normal: it gets the generation matrix.
    graphics->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    NextFrame();
    ClearLog();
    mesh->CallChannel();
    std::vector<std::string> log = d3d8::GetCallLog(device);
    std::vector<std::string> order;
    for (const std::string& call : log)
        if (call.rfind("SetTransform", 0) == 0 || call.rfind("DrawIndexed", 0) == 0) order.push_back(call);
    // Transforms 16 and 17 are D3DTS_TEXTURE0 and TEXTURE1, set before the draw; after it, stages
    // 0 to 2 (16 to 18) are set again.
    EXPECT_EQ(order, (std::vector<std::string>{"SetTransform(16)", "SetTransform(17)", "DrawIndexedPrimitive(4, 0, 4, 0, 2)",
                                               "SetTransform(16)", "SetTransform(17)", "SetTransform(18)"}));
    D3DMATRIX after;
    device->GetTransform(D3DTS_TEXTURE0, &after);
    // D3DXMatrixIdentity overwrites scale and returns it, so this compares TEXTURE0 with the
    // identity.
    EXPECT_EQ(D3DXMATRIX(after), *D3DXMatrixIdentity(&scale));
    DWORD flags = 0;
    device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    // Stage 0 still has D3DTTFF_COUNT2 after the draw.
    EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_COUNT2));
}

TEST_F(ObjectDataTest, MappingTypesAreStoredAndSetsOutsideTheRangeIgnored) {
    Mesh* mesh = Square(0);
    mesh->SetVertexTUCoord(0, {7, 7}, 0);
    // Set 3 is outside the three sets, so nothing is stored and its mapping reads -1.
    mesh->MapTexture(3, 0, true);
    EXPECT_EQ(mesh->GetTextureMapping(3), -1);
    mesh->MapTexture(0, 9, false);
    // Type 9 is stored for set 0 but leaves the coordinates (7, 7) as they were.
    EXPECT_EQ(mesh->GetTextureMapping(0), 9);
    EXPECT_EQ(mesh->GetTextureMapping(5), -1);
    ExpectNear(mesh->GetVertexTUV(0, 0), 7, 7, "type 9 generates nothing");
    // A set without coordinates is not created by a mapping.
    mesh->MapTexture(1, 2, false);
    EXPECT_FALSE(mesh->GetVertexTUUse(1));
}

TEST_F(ObjectDataTest, GeneratorsMatchHandComputedCoordinates) {
    // Planar along z over x 0..2 and y 0..4.
    Mesh* plane = MakeMesh({{0, 0, 5}, {2, 4, 5}, {1, 2, 5}}, {0, 1, 2});
    // The set must hold coordinates before a mapping writes into it.
    for (int i = 0; i < 3; ++i) plane->SetVertexTUCoord(0, {}, i);
    plane->MapTexture(0, KRO_MAPPING_PLANAR_Z, true);
    // Planar along z: u = (x - 0) / 2 and v = 1 - (y - 0) / 4, so (0, 0) maps to (0, 1), (2, 4) to
    // (1, 0) and (1, 2) to (0.5, 0.5).
    ExpectNear(plane->GetVertexTUV(0, 0), 0, 1);
    ExpectNear(plane->GetVertexTUV(0, 1), 1, 0);
    ExpectNear(plane->GetVertexTUV(0, 2), 0.5f, 0.5f);
    // Planar along x: u from z, v from y; a flat extent maps to the middle.
    plane->PlanarTexture(0, 0);
    // Every z is 5, so u is the middle 0.5; v is 1 at y = 0.
    ExpectNear(plane->GetVertexTUV(0, 0), 0.5f, 1);

    // Per-vertex cubic: the dominant axis of each normal, ties to x, then z.
    Mesh* cube = MakeMesh({{0, 0, 0}, {2, 4, 8}, {1, 2, 4}}, {0, 1, 2});
    cube->SetVertexNormal({1, 1, 0}, 0);    // x: u from z, v from y
    cube->SetVertexNormal({0, 1, 1}, 1);    // z: u from x, v from y
    cube->SetVertexNormal({0, 1, 0.5f}, 2); // y: u from x, v from z
    for (int i = 0; i < 3; ++i) cube->SetVertexTUCoord(0, {}, i);
    cube->CubicTexture(0, false);
    // The box is x 0..2, y 0..4, z 0..8, and cubic v is the negated normalised coordinate. Vertex
    // 1 (z axis) gives u = 2/2 = 1 and v = -4/4 = -1; vertex 2 (y axis) gives u = 1/2 and v =
    // -4/8.
    ExpectNear(cube->GetVertexTUV(0, 0), 0, 0);
    ExpectNear(cube->GetVertexTUV(0, 1), 1, -1);
    ExpectNear(cube->GetVertexTUV(0, 2), 0.5f, -0.5f);
    // Whole mesh: the first triangle's normal is along z here, so planar along z.
    Mesh* flat = MakeMesh({{0, 0, 1}, {0, 4, 1}, {2, 0, 1}, {2, 4, 1}}, {0, 1, 2});
    for (int i = 0; i < 4; ++i) flat->SetVertexTUCoord(0, {}, i);
    flat->MapTexture(0, KRO_MAPPING_CUBIC_MESH, false);
    ExpectNear(flat->GetVertexTUV(0, 3), 1, 0);
    ExpectNear(flat->GetVertexTUV(0, 0), 0, 1);

    // Spherical from the normal.
    Mesh* sphere = MakeMesh({{0, 0, 0}, {0, 2, 0}, {0, 4, 0}, {1, 1, 1}}, {0, 1, 2});
    sphere->SetVertexNormal({0, 0, 1}, 0);
    sphere->SetVertexNormal({1, 0, 0}, 1);
    sphere->SetVertexNormal({0, 1, 0}, 2);
    sphere->SetVertexNormal({0, 2, 0}, 3);  // not unit length: v stays finite
    for (int i = 0; i < 4; ++i) sphere->SetVertexTUCoord(1, {}, i);
    sphere->MapTexture(1, KRO_MAPPING_SPHERE, false);
    // A normal along +z maps to u 0.25 and v 0.5; one along +x maps to u 1 and v 0.5.
    ExpectNear(sphere->GetVertexTUV(1, 0), 0.25f, 0.5f);
    ExpectNear(sphere->GetVertexTUV(1, 1), 1.0f, 0.5f);
    // A normal along +y gives v 0, as does the length-2 normal of vertex 3.
    EXPECT_NEAR(sphere->GetVertexTUV(1, 2).y, 0.0f, 1e-6f);
    EXPECT_NEAR(sphere->GetVertexTUV(1, 3).y, 0.0f, 1e-6f);
    // Cylindrical: u as the sphere, v the height in the box (y 0..4).
    sphere->MapTexture(1, KRO_MAPPING_CYLINDER, false);
    // v is 1 minus the height in the box: y 0, 2 and 4 give v 1, 0.5 and 0.
    ExpectNear(sphere->GetVertexTUV(1, 0), 0.25f, 1.0f);
    ExpectNear(sphere->GetVertexTUV(1, 1), 1.0f, 0.5f);
    EXPECT_NEAR(sphere->GetVertexTUV(1, 2).y, 0.0f, 1e-6f);
}

TEST_F(ObjectDataTest, OffsetsScalesAndNormalising) {
    Mesh* mesh = MakeMesh({{0, 0, 1}, {2, 4, 1}, {1, 2, 1}}, {0, 1, 2});
    for (int i = 0; i < 3; ++i) mesh->SetVertexTUCoord(0, {float(i) + 1, 3}, i);
    // Type 7: each call transforms the current coordinates again.
    VertTUVOffset twice;
    twice.scaleU = twice.scaleV = 2;
    // Setting the offsets already scales the coordinates once, and the calculation scales them
    // again: vertex 1 (2, 3) becomes (2·2·2, 3·2·2) = (8, 12).
    mesh->SetTUVOffSet(0, twice);
    mesh->CalculateTextureCoords(0);
    ExpectNear(mesh->GetVertexTUV(0, 1), 8, 12);

    // A generated mapping is regenerated first: planar z, then u * 2 - 0.5 and v * 3 + 0.25.
    VertTUVOffset moved;
    moved.requestedOffsetU = 0.5f;
    moved.requestedOffsetV = 0.25f;
    moved.scaleU = 2;
    moved.scaleV = 3;
    mesh->MapTexture(0, KRO_MAPPING_PLANAR_Z, false);
    mesh->SetTUVOffSet(0, moved);
    // Planar z puts vertex 0 at (0, 1); then 0·2 - 0.5 = -0.5 and 1·3 + 0.25 = 3.25. Vertex 1 (1,
    // 0) gives 1.5 and 0.25.
    ExpectNear(mesh->GetVertexTUV(0, 0), -0.5f, 3.25f);
    ExpectNear(mesh->GetVertexTUV(0, 1), 1.5f, 0.25f);
    // The offset read back equals the requested value, though u moved by minus that amount.
    EXPECT_EQ(mesh->GetTUVOffSet(0).offsetU, 0.5f);
    EXPECT_EQ(mesh->GetTUVOffSet(0).offsetV, 0.25f);
    // Remapping regenerates from the positions before applying the offsets, so the values repeat.
    mesh->RemapTexture();
    ExpectNear(mesh->GetVertexTUV(0, 0), -0.5f, 3.25f, "remapping does not accumulate");
    // Mapping with true resets the set's offsets to scale 1; set 7, outside the range, also reads
    // scale 1.
    mesh->MapTexture(0, KRO_MAPPING_PLANAR_Z, true);
    EXPECT_EQ(mesh->GetTUVOffSet(0).scaleU, 1.0f);
    EXPECT_EQ(mesh->GetTUVOffSet(7).scaleU, 1.0f);

    // Normalising: u 2..6 to 0..1; v all equal stays.
    Mesh* strip = MakeMesh({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}, {0, 1, 2});
    const float us[3] = {2, 6, 4};
    for (int i = 0; i < 3; ++i) strip->SetVertexTUCoord(2, {us[i], 5}, i);
    // u maps as (u - 2) / (6 - 2): 2, 6 and 4 give 0, 1 and 0.5; v, all 5, has no extent and is
    // left as it was.
    strip->NormalizeTexture(2);
    ExpectNear(strip->GetVertexTUV(2, 0), 0, 5);
    ExpectNear(strip->GetVertexTUV(2, 1), 1, 5);
    ExpectNear(strip->GetVertexTUV(2, 2), 0.5f, 5);
}

TEST_F(ObjectDataTest, LocalAndTransformedBoxes) {
    Mesh* mesh = MakeMesh({{-1, 0, 2}, {3, 1, 0}, {0, -2, 1}, {1, 1, 1}}, {0, 1, 2});
    // Both outputs start at 9 to show that every component is overwritten.
    D3DXVECTOR3 lo(9, 9, 9), hi(9, 9, 9);
    mesh->MakeObjectSizeBoundrys(lo, hi);
    // The box covers all four vertices, including vertex 3, which no index uses.
    ExpectNear(lo, {-1, -2, 0});
    ExpectNear(hi, {3, 1, 2});
    ExpectNear(mesh->GetBoundingBoxMin(), {-1, -2, 0});
    ExpectNear(mesh->GetBoundingBoxMax(), {3, 1, 2});
    // A quarter turn about y takes (x, y, z) to (z, y, -x); then a move by (10, 0, 0).
    D3DXMATRIX turn, move, m;
    D3DXMatrixRotationY(&turn, 1.5707964f);
    D3DXMatrixTranslation(&move, 10, 0, 0);
    m = turn * move;
    BoundingBox box = mesh->GetObjectTransformedMinMaxBox(m);
    // The local box x -1..3, y -2..1, z 0..2 becomes x from z plus 10, i.e. 10..12, and z from -x,
    // i.e. -3..1.
    ExpectNear(box.min, {10, -2, -3});
    ExpectNear(box.max, {12, 1, 1});
    // Cached per matrix: changed positions alone keep the stored box.
    mesh->SetVertexPosition({100, 100, 100}, 3);
    box = mesh->GetObjectTransformedMinMaxBox(m);
    ExpectNear(box.max, {12, 1, 1});
    // After the build, a different matrix makes the box recomputed with vertex 3 at (100, 100,
    // 100), plus 10 on x.
    mesh->CreateVertexBuffer();  // a build recomputes the local box on demand
    box = mesh->GetObjectTransformedMinMaxBox(move);
    ExpectNear(box.max, {110, 100, 100});
    // The parameterless form uses the world matrix.
    mesh->SetWorldMatrix(move);
    box = mesh->GetObjectTransformedMinMaxBox();
    // The world matrix moves by 10 on x, so min x is -1 + 10 = 9.
    ExpectNear(box.min, {9, -2, 0});
}

TEST(ObjectDataWithoutDevice, NothingIsBuiltAndEverythingIsVisible) {
    // Builds its own engine with no device instead of using the fixture, so it shuts the engine
    // down and removes its install folder at the end.
    TestEngine t(InstallWithoutDevice());
    Vek_ChannelGroup* group = t.engine->CreateNewGroup("Scene", false, 0);
    auto* mesh = static_cast<Mesh*>(t.Create(KRO_OBJECT_DATA_CHANNEL_GUID, group));
    ASSERT_NE(mesh, nullptr);
    mesh->SetVertexCount(4);
    for (int i = 0; i < 4; ++i) mesh->SetVertexPosition({float(i), 0, -100}, i);
    mesh->SetIndexCount(3);
    for (int i = 0; i < 3; ++i) mesh->SetIndex(static_cast<unsigned short>(i), i);
    EXPECT_FALSE(mesh->CreateVertexBuffer());
    // With no device the build fails, yet the mesh counts as visible and the draw call does
    // nothing.
    EXPECT_TRUE(mesh->GetIfObjectIsVisible());
    EXPECT_FALSE(mesh->SetDataToStream(0));
    mesh->CallChannel();
    // The stored box is still zero after the call.
    EXPECT_EQ(mesh->GetBoundingBoxMax(), D3DXVECTOR3());
    t.Shutdown();
    std::filesystem::remove_all(t.installDir);
}

TEST_F(ObjectDataTest, RecordsRoundTripThroughGroupFiles) {
    Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {0, 1, 2, 2, 1, 3});
    mesh->SetChannelName("Mesh");
    for (int i = 0; i < 4; ++i) {
        mesh->SetVertexTUCoord(0, {float(i), 0.5f}, i);
        mesh->SetVertexTUCoord(2, {0.25f, float(i)}, i);
        mesh->SetVertexColor(0xFF000010u + i, i);
    }
    VertTUVOffset offsets;
    offsets.requestedOffsetU = 0.5f;
    offsets.scaleV = 3;
    mesh->SetTUVOffSet(2, offsets);
    mesh->MapTexture(1, 12, false);  // stored without coordinates for set 1
    mesh->SetPolygonType(2);
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* back = static_cast<Mesh*>(loaded->GetChannel("Mesh"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetVertexCount(), 4);
    EXPECT_EQ(back->GetIndexCount(), 6);
    EXPECT_EQ(back->GetPolygonType(), 2);
    // The format has a normal from MakeMesh, a diffuse colour, and TEX3 because set 2 is the
    // highest set given.
    EXPECT_EQ(back->GetFVFlags(), static_cast<unsigned long>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back->GetVertexPosition(i), mesh->GetVertexPosition(i));
        EXPECT_EQ(back->GetVertexNormals(i), D3DXVECTOR3(0, 0, -1));
        EXPECT_EQ(back->GetVertexTUV(0, i), mesh->GetVertexTUV(0, i));
        EXPECT_EQ(back->GetVertexTUV(2, i), mesh->GetVertexTUV(2, i));
        EXPECT_EQ(back->GetVertexColor(i), 0xFF000010u + i);
    }
    // Set 1 lies below set 2: it comes back as zeros (the older set layout the format implies).
    EXPECT_TRUE(back->GetVertexTUUse(1));
    EXPECT_EQ(back->GetVertexTUV(1, 3), D3DXVECTOR2());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back->GetIndexes(i), mesh->GetIndexes(i));
    EXPECT_EQ(back->GetTUVOffSet(2).requestedOffsetU, 0.5f);
    EXPECT_EQ(back->GetTUVOffSet(2).scaleV, 3.0f);
    // Mapping 12 for set 1 is kept even though that set has no coordinates of its own; set 0 keeps
    // the default 7.
    EXPECT_EQ(back->GetTextureMapping(1), 12);
    EXPECT_EQ(back->GetTextureMapping(0), 7);
}

TEST_F(ObjectDataTest, PositionsAndSetOneComeBackWithAZeroSetZero) {
    Mesh* mesh = MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 1, 2}, false);
    for (int i = 0; i < 3; ++i) mesh->SetVertexTUCoord(1, {float(i), 2}, i);
    std::vector<SavedRecord> saved = ParseRecords(SavedTags(mesh));
    std::vector<std::string> tags;
    for (const SavedRecord& r : saved) tags.push_back(r.tag);
    // VRCO holds the vertex count, VRFL the format, VPPI the positions, VTD1 and VTO1 set 1, and
    // POCO and PODA the index count and list; there is no normal block since none were set.
    EXPECT_EQ(tags, (std::vector<std::string>{"VRCO", "VRFL", "VPPI", "VTD1", "VTO1", "POCO", "PODA", "POTY", "PONM"}));
    Mesh* back = MakeMesh();
    std::vector<uint8_t> bytes = SavedTags(mesh);
    ASSERT_TRUE(LoadRecord(back, bytes));
    EXPECT_FALSE(back->GetVertexNormalUse());
    // Set 1 implies TEX2, so set 0 comes back in use but filled with zeros.
    EXPECT_TRUE(back->GetVertexTUUse(0));
    EXPECT_EQ(back->GetVertexTUV(0, 2), D3DXVECTOR2());
    EXPECT_EQ(back->GetVertexTUV(1, 2), D3DXVECTOR2(2, 2));
    EXPECT_FALSE(back->GetVertexTUUse(2));
}

TEST_F(ObjectDataTest, OlderLayoutsAreRead) {
    const float positions[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    const float normals[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    const float set0[6] = {1, 2, 3, 4, 5, 6};
    const float set1[6] = {7, 8, 9, 10, 11, 12};
    const float offsets[6] = {0, 0, 0.5f, 0, 2, 2};
    const uint32_t colors[3] = {1, 2, 3};
    const unsigned short list[3] = {0, 1, 2};
    const int32_t mappings[3] = {2, 7, 4};
    auto rec = [](const char* tag, const void* p, size_t n) { return Record(tag, p, n); };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const int32_t n = 3, m = 3, type = 4;
    const uint32_t flags = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    // In this layout the blocks are found by their order: the first VTDA is set 0 and the second
    // is set 1; VTOP follows the set it belongs to.
    std::vector<uint8_t> older = cat({rec("VRCO", &n, 4), rec("VRFL", &flags, 4), rec("VPDA", positions, 36),
                                      rec("VNDA", normals, 36), rec("VTDA", set0, 24), rec("VTOP", offsets, 24),
                                      rec("VTDA", set1, 24), rec("VCDA", colors, 12), rec("POCO", &m, 4),
                                      rec("PODA", list, 6), rec("POTY", &type, 4), rec("POTM", mappings, 12)});
    Mesh* mesh = MakeMesh();
    ClearLog();
    ASSERT_TRUE(LoadRecord(mesh, older));
    EXPECT_EQ(mesh->GetVertexPosition(1), D3DXVECTOR3(1, 0, 1));
    EXPECT_EQ(mesh->GetVertexNormals(2), D3DXVECTOR3(0, 0, -1));
    // Vertex 1 of set 0 is the second float pair (3, 4); vertex 2 of set 1 is the third pair (11,
    // 12).
    EXPECT_EQ(mesh->GetVertexTUV(0, 1), D3DXVECTOR2(3, 4));
    EXPECT_EQ(mesh->GetVertexTUV(1, 2), D3DXVECTOR2(11, 12));
    EXPECT_EQ(mesh->GetTUVOffSet(0).requestedOffsetU, 0.5f);
    EXPECT_EQ(mesh->GetVertexColor(2), 3ul);
    EXPECT_EQ(mesh->GetTextureMapping(2), 4);
    EXPECT_EQ(Count("CreateVertexBuffer"), 1) << "a loaded mesh is built at once";

    // Without "VRCO" the channel loads empty; without "VRFL" or a required polygon tag it fails.
    Mesh* empty = MakeMesh();
    t.output->Clear();
    // Empty input loads without failing but reports the missing count and leaves the mesh empty.
    EXPECT_TRUE(LoadRecord(empty, {}));
    EXPECT_TRUE(t.output->Contains("Couldn't find VRCO header"));
    EXPECT_EQ(empty->GetVertexCount(), 0);
    struct Missing {
        std::vector<uint8_t> bytes;
        const char* report;
    };
    // Each case lacks the next block the loader needs, so the load fails and names the missing
    // tag.
    const Missing missing[] = {
        {cat({rec("VRCO", &n, 4)}), "Couldn't find VRFL header"},
        {cat({rec("VRCO", &n, 4), rec("VRFL", &flags, 4)}), "Couldn't find POCO header"},
        {cat({rec("VRCO", &n, 4), rec("VRFL", &flags, 4), rec("POCO", &m, 4)}), "Couldn't find PODA header"},
        {cat({rec("VRCO", &n, 4), rec("VRFL", &flags, 4), rec("POCO", &m, 4), rec("PODA", list, 6)}),
         "Couldn't find POTY header"},
    };
    for (const Missing& c : missing) {
        Mesh* bad = MakeMesh();
        t.output->Clear();
        EXPECT_FALSE(LoadRecord(bad, c.bytes, false)) << c.report;
        EXPECT_TRUE(t.output->Contains(c.report)) << c.report;
    }
}

TEST_F(ObjectDataTest, HostileRecordsAreRefused) {
    auto rec = [](const char* tag, const void* p, size_t n) { return Record(tag, p, n); };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const float positions[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
    const unsigned short list[3] = {0, 1, 2};
    const int32_t three = 3, type = 4, huge = 0x7FFFFFFF, negative = -5;
    const uint32_t xyz = D3DFVF_XYZ, tex = D3DFVF_XYZ | D3DFVF_TEX2;
    auto tail = [&](int32_t m, size_t listBytes) {
        return cat({rec("POCO", &m, 4), rec("PODA", list, listBytes), rec("POTY", &type, 4)});
    };
    // Cases in order: a huge vertex count, a negative one, 24 position bytes where 3 vertices need
    // 36, 4 list bytes where 3 indices need 6, a huge and a negative index count, and a 2-byte
    // format block.
    const std::vector<uint8_t> cases[] = {
        // Counts beyond what the file can hold, or negative.
        cat({rec("VRCO", &huge, 4), rec("VRFL", &tex, 4)}),
        cat({rec("VRCO", &negative, 4), rec("VRFL", &xyz, 4)}),
        // Blocks that do not match their count.
        cat({rec("VRCO", &three, 4), rec("VRFL", &xyz, 4), rec("VPPI", positions, 24), tail(3, 6)}),
        cat({rec("VRCO", &three, 4), rec("VRFL", &xyz, 4), rec("VPPI", positions, 36), tail(3, 4)}),
        cat({rec("VRCO", &three, 4), rec("VRFL", &xyz, 4), rec("VPPI", positions, 36), tail(huge, 6)}),
        cat({rec("VRCO", &three, 4), rec("VRFL", &xyz, 4), rec("VPPI", positions, 36), tail(negative, 0)}),
        cat({rec("VRCO", &three, 4), rec("VRFL", &xyz, 2)}),
    };
    int k = 0;
    for (const std::vector<uint8_t>& bytes : cases) {
        Mesh* mesh = MakeMesh();
        EXPECT_FALSE(LoadRecord(mesh, bytes, false)) << "case " << k;
        // A refused record leaves nothing behind: no vertices, no indices and no positions.
        EXPECT_EQ(mesh->GetVertexCount(), 0) << "case " << k;
        EXPECT_EQ(mesh->GetIndexCount(), 0) << "case " << k;
        EXPECT_FALSE(mesh->GetVertexPositionUse()) << "case " << k;
        ++k;
    }
    // A damaged block the mesh can do without is skipped with a report; the rest loads.
    Mesh* partial = MakeMesh();
    t.output->Clear();
    const uint32_t withNormals = D3DFVF_XYZ | D3DFVF_NORMAL;
    // VNNI has 12 bytes where 3 normals need 36, and VTD0 has 20 where set 0 needs 24; both are
    // skipped and the positions and indices still load.
    EXPECT_TRUE(LoadRecord(partial, cat({rec("VRCO", &three, 4), rec("VRFL", &withNormals, 4), rec("VPPI", positions, 36),
                                         rec("VNNI", positions, 12), rec("VTD0", positions, 20), tail(3, 6)})));
    EXPECT_TRUE(t.output->Contains("Object data record: block of the wrong size in VTD0"));
    EXPECT_TRUE(t.output->Contains("Object data record: block of the wrong size in VNNI"));
    EXPECT_EQ(partial->GetVertexCount(), 3);
    EXPECT_EQ(partial->GetVertexPosition(1), D3DXVECTOR3(1, 0, 1));
    EXPECT_FALSE(partial->GetVertexTUUse(0));
    EXPECT_FALSE(partial->GetVertexNormalUse());
    EXPECT_EQ(partial->GetIndexCount(), 3);
    // An index past the vertices loads, but is never drawn.
    const unsigned short wild[3] = {0, 1, 60000};
    Mesh* mesh = MakeMesh();
    MessageBoxRecorder boxes;
    const int32_t m = 3;
    EXPECT_TRUE(LoadRecord(mesh, cat({rec("VRCO", &three, 4), rec("VRFL", &xyz, 4), rec("VPPI", positions, 36),
                                      rec("POCO", &m, 4), rec("PODA", wild, 6), rec("POTY", &type, 4)})));
    ClearLog();
    mesh->CallChannel();
    EXPECT_EQ(Count("Draw"), 0);
}

// The primitive library through the engine: its shapes against D3DX, rebuilding on changes, the
// polyline, polygon flip and its file record.
#include <functional>

#include "d3dx8/shapes.h"
#include "morvane/channel_group.h"
#include "outside/float_channel.h"
#include "outside/vector_channel.h"
#include "scene/primitive_channel.h"
#include "scene_fixture.h"
#include "win32/window.h"

namespace {

// Adds three helpers to the scene fixture: a primitive maker, a D3DX mesh counter to compare
// shapes against, and float channels that can be linked as a primitive's complexity child.
class PrimitiveTest : public SceneTest {
protected:
    // The type is set only when it is not the box, so box tests see the primitive exactly as it
    // was created. A null from Make is returned as is.
    Kro_DX8_Primitive* MakePrimitive(int type = KRO_PRIMITIVE_BOX) {
        auto* p = Make<Kro_DX8_Primitive>(KRO_PRIMITIVE_CHANNEL_GUID);
        if (p && type != KRO_PRIMITIVE_BOX) p->SetPrimitiveType(type);
        return p;
    }
    // Vertex and face counts of a D3DX mesh, made the way the primitive should make it.
    static std::pair<int, int> Counts(const std::function<HRESULT(ID3DXMesh**)>& make) {
        // If creation fails and leaves the mesh null, the failed expectation is recorded and the
        // pair (-1, -1) is returned, which no real count can match.
        ID3DXMesh* mesh = nullptr;
        EXPECT_EQ(make(&mesh), D3D_OK);
        if (!mesh) return {-1, -1};
        std::pair<int, int> out{static_cast<int>(mesh->GetNumVertices()), static_cast<int>(mesh->GetNumFaces())};
        // The counts are read before the release, and the mesh is released so no test leaves it on
        // the device.
        mesh->Release();
        return out;
    }
    Kro_FloatChannel* Value(float v) {
        // Made in the fixture's group and cast without a check, so the GUID must name a float
        // channel.
        auto* value = static_cast<Kro_FloatChannel*>(t.Create(KRO_FLOAT_CHANNEL_GUID, group));
        value->SetFloat(v);
        return value;
    }
};

}  // namespace

TEST_F(PrimitiveTest, ANewPrimitiveIsAUnitBoxWithCubicCoordinates) {
    Kro_DX8_Primitive* box = MakePrimitive();
    ASSERT_NE(box, nullptr);
    ChannelType type = box->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 Primitive");
    EXPECT_EQ(type.baseType, KRO_OBJECT_DATA_CHANNEL_GUID);
    EXPECT_STREQ(box->GetChannelName(), "DX8 Primitive");
    NextFrame();
    ClearLog();
    box->CallChannel();
    // Each of the 6 faces has its own 4 corners, giving 24 vertices, and 2 triangles, giving 12
    // triangles and 36 indices.
    EXPECT_EQ(box->GetVertexCount(), 24);
    EXPECT_EQ(box->GetIndexCount(), 36);
    // The arguments are the triangle-list type (4), base 0, 24 vertices, start 0 and 12 triangles.
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 24, 0, 12)"});
    EXPECT_EQ(box->GetBoundingBoxMin(), D3DXVECTOR3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(box->GetBoundingBoxMax(), D3DXVECTOR3(0.5f, 0.5f, 0.5f));
    // Sets 0 and 1 are in use and set 2 is not, which agrees with the two texture sets in the FVF
    // flags.
    EXPECT_TRUE(box->GetVertexTUUse(0));
    EXPECT_TRUE(box->GetVertexTUUse(1));
    EXPECT_FALSE(box->GetVertexTUUse(2));
    EXPECT_EQ(box->GetFVFlags(), static_cast<unsigned long>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2));
    // Each vertex: projected along its normal's axis over the unit box; set 1 all zero.
    for (int i = 0; i < 24; ++i) {
        // Example: a vertex at (0.5, 0.25, -0.5) with an x normal expects (p.z + 0.5, -(p.y +
        // 0.5)) = (0, -0.75).
        D3DXVECTOR3 p = box->GetVertexPosition(i), n = box->GetVertexNormals(i);
        D3DXVECTOR2 want = n.x != 0 ? D3DXVECTOR2(p.z + 0.5f, -(p.y + 0.5f))
                           : n.y != 0 ? D3DXVECTOR2(p.x + 0.5f, -(p.z + 0.5f))
                                      : D3DXVECTOR2(p.x + 0.5f, -(p.y + 0.5f));
        EXPECT_EQ(box->GetVertexTUV(0, i), want) << "vertex " << i;
        EXPECT_EQ(box->GetVertexTUV(1, i), D3DXVECTOR2()) << "vertex " << i;
    }
}

TEST_F(PrimitiveTest, ShapesAreTheD3DXMeshesOfTheComplexity) {
    struct Case {
        int type;
        std::function<HRESULT(ID3DXMesh**)> make;
    };
    IDirect3DDevice8* d = device;
    // Only vertex and face counts are compared, so these arguments fix the slices and stacks
    // expected at the default complexity, such as 24 by 12 for the sphere.
    const Case cases[] = {
        {KRO_PRIMITIVE_SPHERE, [d](ID3DXMesh** m) { return D3DXCreateSphere(d, 1, 24, 12, m, nullptr); }},
        {KRO_PRIMITIVE_CYLINDER, [d](ID3DXMesh** m) { return D3DXCreateCylinder(d, 1, 1, 1, 12, 3, m, nullptr); }},
        {KRO_PRIMITIVE_CONE, [d](ID3DXMesh** m) { return D3DXCreateCylinder(d, 1, 0, 1, 12, 3, m, nullptr); }},
        {KRO_PRIMITIVE_TORUS, [d](ID3DXMesh** m) { return D3DXCreateTorus(d, 0.5f, 1, 12, 24, m, nullptr); }},
        {KRO_PRIMITIVE_POLYGON, [d](ID3DXMesh** m) { return D3DXCreatePolygon(d, 3.141592f / 12, 12, m, nullptr); }},
    };
    for (const Case& c : cases) {
        Kro_DX8_Primitive* p = MakePrimitive(c.type);
        auto [vertices, faces] = Counts(c.make);
        NextFrame();
        p->CallChannel();
        EXPECT_EQ(p->GetVertexCount(), vertices) << "type " << c.type;
        // The faces are triangles, so there are three indices per face.
        EXPECT_EQ(p->GetIndexCount(), 3 * faces) << "type " << c.type;
    }
    // The quad is built by hand, with every used set's corners.
    Kro_DX8_Primitive* quad = MakePrimitive(KRO_PRIMITIVE_QUAD);
    // UpdateData builds the shape directly, without a frame or a draw.
    quad->UpdateData();
    ASSERT_EQ(quad->GetVertexCount(), 4);
    EXPECT_EQ(quad->GetVertexPosition(0), D3DXVECTOR3(-0.5f, 0.5f, 0));
    // Corners 0 and 2 are opposite, so the index list below splits the quad along that diagonal.
    EXPECT_EQ(quad->GetVertexPosition(2), D3DXVECTOR3(0.5f, -0.5f, 0));
    EXPECT_EQ(quad->GetVertexNormals(3), D3DXVECTOR3(0, 0, -1));
    // Set 1 also holds the corner values here, unlike the box, where set 1 is all zero.
    EXPECT_EQ(quad->GetVertexTUV(1, 2), D3DXVECTOR2(1, 1));
    const unsigned short list[6] = {0, 2, 3, 0, 1, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(quad->GetIndexes(i), list[i]);
}

TEST_F(PrimitiveTest, SettingChangesAndTheLinkedComplexityRebuild) {
    Kro_DX8_Primitive* p = MakePrimitive();
    NextFrame();
    p->CallChannel();
    // After a draw no change is pending. Setting the type flags one until the next call rebuilds.
    EXPECT_FALSE(p->CheckIfPrimitiveChange());
    p->SetPrimitiveType(KRO_PRIMITIVE_SPHERE);
    EXPECT_TRUE(p->CheckIfPrimitiveChange());
    NextFrame();
    ClearLog();
    p->CallChannel();
    // One build: the D3DX mesh's buffer, the channel's, and a rebuild per coordinate set remapped.
    const int perBuild = Count("CreateVertexBuffer");
    // Worked count: 1 for the D3DX mesh, 1 for the channel, and 1 for each of the 2 coordinate
    // sets makes 4. Later counts are checked as multiples of this.
    EXPECT_EQ(perBuild, 4);
    IDirect3DDevice8* d = device;
    // Returns only the vertex count of a radius-1 sphere with these slices and stacks.
    auto sphere = [d](UINT slices, UINT stacks) {
        return Counts([=](ID3DXMesh** m) { return D3DXCreateSphere(d, 1, slices, stacks, m, nullptr); }).first;
    };
    EXPECT_EQ(p->GetVertexCount(), sphere(24, 12));

    // A linked 8 rebuilds once; 12.5 keeps 12 and rebuilds on every call.
    ASSERT_GE(p->SetChild(Value(8), -1, Kro_DX8_Primitive::kComplexity), 0);
    NextFrame();
    p->CallChannel();
    // Complexity 8 gives 16 slices and 8 stacks, just as the default 12 gives 24 by 12.
    EXPECT_EQ(p->GetVertexCount(), sphere(16, 8));
    ClearLog();
    NextFrame();
    p->CallChannel();
    // The same linked value on the next frame creates no buffers.
    EXPECT_EQ(Count("CreateVertexBuffer"), 0);
    // The old link is removed before the new one is set, so the slot holds one value.
    p->RemoveChild(Kro_DX8_Primitive::kComplexity);
    p->SetChild(Value(12.5f), -1, Kro_DX8_Primitive::kComplexity);
    for (int frame = 0; frame < 3; ++frame) {
        NextFrame();
        p->CallChannel();
    }
    EXPECT_EQ(Count("CreateVertexBuffer"), 3 * perBuild);
    // The vertex count matches the default 12, yet each of the three frames rebuilt, making 12
    // buffers in all.
    EXPECT_EQ(p->GetVertexCount(), sphere(24, 12));

    // A polygon of complexity 0 has no mesh and draws nothing.
    Kro_DX8_Primitive* none = MakePrimitive(KRO_PRIMITIVE_POLYGON);
    // A linked 0 replaces the default complexity for this polygon.
    none->SetChild(Value(0), -1, Kro_DX8_Primitive::kComplexity);
    NextFrame();
    ClearLog();
    none->CallChannel();
    EXPECT_EQ(none->GetVertexCount(), 0);
    EXPECT_EQ(Count("Draw"), 0);
    // The change stays pending, so the next call tries to build again.
    EXPECT_TRUE(none->CheckIfPrimitiveChange());
}

TEST_F(PrimitiveTest, PolygonFlipNegatesNormalsAndReversesTheIndices) {
    Kro_DX8_Primitive* plain = MakePrimitive();
    Kro_DX8_Primitive* flipped = MakePrimitive();
    flipped->SetPolygonFlip(true);
    plain->UpdateData();
    flipped->UpdateData();
    ASSERT_EQ(flipped->GetVertexCount(), plain->GetVertexCount());
    for (int i = 0; i < plain->GetVertexCount(); ++i)
        EXPECT_EQ(flipped->GetVertexNormals(i), -plain->GetVertexNormals(i));
    const int n = plain->GetIndexCount();
    // Example with 36 indices: flipped[35] equals plain[0]. This reverses each triangle's winding
    // as well as the order of the triangles.
    for (int i = 0; i < n; ++i) EXPECT_EQ(flipped->GetIndexes(n - 1 - i), plain->GetIndexes(i));
    // The quad ignores the flag.
    Kro_DX8_Primitive* quad = MakePrimitive(KRO_PRIMITIVE_QUAD);
    // The quad's normal (0, 0, -1) and its index list 0, 2, 3, 0, 1, 2 stay as they are unflipped.
    quad->SetPolygonFlip(true);
    quad->UpdateData();
    EXPECT_EQ(quad->GetVertexNormals(0), D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(quad->GetIndexes(1), 2);
}

TEST_F(PrimitiveTest, APolylineDrawsASegmentPerPairOfVectorsOnEveryCall) {
    Kro_DX8_Primitive* line = MakePrimitive(KRO_PRIMITIVE_POLYLINE);
    auto vector = [&](D3DXVECTOR3 v) {
        auto* c = static_cast<Kro_VectorChannel*>(t.Create(KRO_VECTOR_CHANNEL_GUID, group));
        c->SetVector(v);
        // Each vector goes onto the information list in the order it is added, and consecutive
        // vectors are joined.
        EXPECT_GE(line->SetChild(c, -1, Kro_DX8_Primitive::kInformation), 0);
    };
    vector({0, 0, 0});
    NextFrame();
    ClearLog();
    line->CallChannel();
    EXPECT_EQ(Count("Draw"), 0) << "one vector makes no line";
    vector({1, 0, 0});
    vector({1, 1, 0});
    ClearLog();
    // Three vectors make two segments per call, so two calls give four draws.
    line->CallChannel();
    line->CallChannel();
    // Each draw is a line list (2) of 2 vertices and 1 primitive with 16-bit indices (101). 258 is
    // D3DFVF_XYZ | D3DFVF_TEX1, whose 12 position bytes and 8 coordinate bytes give the stride of
    // 20.
    EXPECT_EQ(Calls("DrawIndexedPrimitiveUP"),
              std::vector<std::string>(4, "DrawIndexedPrimitiveUP(2, 0, 2, 1, 101, 20)"));
    EXPECT_EQ(Count("SetVertexShader(258)"), 4);
    // The polyline never fills the channel's own vertex data.
    EXPECT_EQ(line->GetVertexCount(), 0);
    // The two-point form draws with an identity world transform.
    D3DXMATRIX moved;
    // A world transform moved 5 along x is set first, so the zero below shows that DrawLine
    // replaced it.
    D3DXMatrixTranslation(&moved, 5, 0, 0);
    device->SetTransform(D3DTS_WORLD, &moved);
    line->DrawLine({0, 0, 0}, {0, 1, 0});
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._41, 0.0f);
}

TEST_F(PrimitiveTest, RecordsKeepTheSettingsAndRebuildTheShape) {
    Kro_DX8_Primitive* torus = MakePrimitive(KRO_PRIMITIVE_TORUS);
    torus->SetChannelName("Torus");
    // The shape is built before the mapping so there are vertices to map.
    torus->UpdateData();
    VertTUVOffset offsets;
    offsets.requestedOffsetV = 0.5f;
    torus->SetTUVOffSet(1, offsets);
    torus->MapTexture(0, KRO_MAPPING_SPHERE, false);
    std::vector<SavedRecord> saved = ParseRecords(SavedTags(torus));
    std::vector<std::string> tags;
    for (const SavedRecord& r : saved) tags.push_back(r.tag);
    // The order is fixed: settings, flip, three offset blocks, mappings, then one use flag per
    // set.
    EXPECT_EQ(tags, (std::vector<std::string>{"PRST", "PRFP", "PRT1", "PRT2", "PRT3", "PRTM", "PRUT", "PRU2", "PRU3"}));
    ASSERT_EQ(saved.size(), 9u);
    // The use flags are one byte each: sets 0 and 1 are used and set 2 is not.
    EXPECT_EQ(saved[6].block, std::vector<uint8_t>{1});
    EXPECT_EQ(saved[7].block, std::vector<uint8_t>{1});
    EXPECT_EQ(saved[8].block, std::vector<uint8_t>{0});
    // The torus type is stored as 4 little-endian bytes.
    EXPECT_EQ(saved[0].block, (std::vector<uint8_t>{5, 0, 0, 0}));

    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* back = static_cast<Kro_DX8_Primitive*>(loaded->GetChannel("Torus"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPrimitiveType(), KRO_PRIMITIVE_TORUS);
    EXPECT_EQ(back->GetVertexCount(), torus->GetVertexCount()) << "the torus is built on load";
    EXPECT_EQ(back->GetTextureMapping(0), KRO_MAPPING_SPHERE);
    EXPECT_EQ(back->GetTUVOffSet(1).offsetV, 0.5f);
    // Every seventh vertex is sampled, on both sets.
    for (int i = 0; i < torus->GetVertexCount(); i += 7) {
        EXPECT_EQ(back->GetVertexTUV(0, i), torus->GetVertexTUV(0, i));
        EXPECT_EQ(back->GetVertexTUV(1, i), torus->GetVertexTUV(1, i));
    }

    // A damaged settings block is skipped with a report; the others are read.
    Kro_DX8_Primitive* bad = MakePrimitive();
    // Type 2 loads as the sphere, as checked below.
    const int32_t type = 2;
    const int32_t mappings[3] = {KRO_MAPPING_SPHERE, 7, 7};
    std::vector<uint8_t> bytes = Record("PRST", &type, 4);
    // PRT1 is given 20 bytes, a size the loader rejects. PRTM holds three 4-byte mappings, 12
    // bytes, which are read.
    for (const std::vector<uint8_t>& more : {Record("PRT1", &offsets, 20), Record("PRTM", mappings, 12)})
        bytes.insert(bytes.end(), more.begin(), more.end());
    t.output->Clear();
    EXPECT_TRUE(LoadRecord(bad, bytes));
    EXPECT_TRUE(t.output->Contains("Primitive setting PRT1 of the wrong size ignored in channel DX8 Primitive"));
    EXPECT_EQ(bad->GetPrimitiveType(), KRO_PRIMITIVE_SPHERE);
    EXPECT_EQ(bad->GetTextureMapping(0), KRO_MAPPING_SPHERE);
    // A record of the base alone keeps the settings and builds the shape.
    Kro_DX8_Primitive* plain = MakePrimitive(KRO_PRIMITIVE_SPHERE);
    // An empty record still succeeds, keeps the sphere and builds its vertices.
    EXPECT_TRUE(LoadRecord(plain, {}));
    EXPECT_EQ(plain->GetPrimitiveType(), KRO_PRIMITIVE_SPHERE);
    EXPECT_GT(plain->GetVertexCount(), 0);
}

TEST_F(PrimitiveTest, AResetAfterADrawnFrameKeepsTheDeviceAndTheWindowItWasGiven) {
    Kro_DX8_Primitive* quad = MakePrimitive();  // the unit box, in view of the default camera
    NextFrame();
    quad->CallChannel();  // its buffers stay bound to the device after the draw
    ASSERT_EQ(Count("DrawIndexedPrimitive"), 1);
    // The same device pointer is expected across both resets below.
    IDirect3DDevice8* before = graphics->GetDirect3dDevice();
    HWND other = win32::CreateHeadlessWindow("Other", 100, 80);

    // Switching windows keeps the device and sets the viewport to the new window's client size, so
    // 100 wide.
    graphics->SetWindowHandle(other);
    EXPECT_EQ(graphics->GetDirect3dDevice(), before);
    EXPECT_EQ(graphics->GetViewPort().Width, 100u);  // the other window's client size
    NextFrame();
    quad->CallChannel();
    // A new back buffer size resizes the viewport to 200 by 150 on the same device.
    graphics->SetBackBufferSize(200, 150);
    EXPECT_EQ(graphics->GetDirect3dDevice(), before);
    EXPECT_EQ(graphics->GetViewPort().Width, 200u);
    EXPECT_EQ(graphics->GetViewPort().Height, 150u);
    EXPECT_FALSE(t.output->Contains("Failed to reset device"));

    // The buffers are made again on the reset device and drawn.
    ClearLog();
    // After the reset the next call makes one vertex buffer and draws once.
    NextFrame();
    quad->CallChannel();
    EXPECT_EQ(Count("CreateVertexBuffer"), 1);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1);
    // The fixture's window is restored before the other window is destroyed, so the graphics never
    // point at a destroyed window.
    graphics->SetWindowHandle(t.window);
    EXPECT_EQ(graphics->GetDirect3dDevice(), before);
    win32::DestroyHeadlessWindow(other);
}

TEST_F(PrimitiveTest, APrimitiveSavedWithoutVertexDataKeepsItsTextureSets) {
    // Saved before its first frame, and a polyline (never any vertex data).
    Kro_DX8_Primitive* early = MakePrimitive(KRO_PRIMITIVE_SPHERE);
    // The sphere is never drawn or updated, so it is saved with no vertices.
    early->SetChannelName("Early");
    Kro_DX8_Primitive* line = MakePrimitive(KRO_PRIMITIVE_POLYLINE);
    line->SetChannelName("Line");
    line->UpdateData();
    ASSERT_EQ(line->GetVertexCount(), 0);
    for (Kro_DX8_Primitive* p : {early, line}) {
        std::vector<SavedRecord> saved = ParseRecords(SavedTags(p));
        // Both save the same nine records, and the use flags are 1, 1, 0 even with no vertices.
        ASSERT_EQ(saved.size(), 9u);
        EXPECT_EQ(saved[6].block, std::vector<uint8_t>{1}) << p->GetChannelName();
        EXPECT_EQ(saved[7].block, std::vector<uint8_t>{1}) << p->GetChannelName();
        EXPECT_EQ(saved[8].block, std::vector<uint8_t>{0}) << p->GetChannelName();
    }
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* early2 = static_cast<Kro_DX8_Primitive*>(loaded->GetChannel("Early"));
    auto* line2 = static_cast<Kro_DX8_Primitive*>(loaded->GetChannel("Line"));
    ASSERT_NE(early2, nullptr);
    ASSERT_NE(line2, nullptr);
    // Turning the line into a box gives UpdateData a shape to build, so the loaded set flags can
    // be checked on real vertices.
    line2->SetPrimitiveType(KRO_PRIMITIVE_BOX);  // whatever it becomes later
    for (Kro_DX8_Primitive* p : {early2, line2}) {
        p->UpdateData();
        ASSERT_GT(p->GetVertexCount(), 0) << p->GetChannelName();
        EXPECT_TRUE(p->GetVertexTUUse(0)) << p->GetChannelName();
        EXPECT_TRUE(p->GetVertexTUUse(1)) << p->GetChannelName();
        EXPECT_FALSE(p->GetVertexTUUse(2)) << p->GetChannelName();
    }
}

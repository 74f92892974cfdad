#pragma once
// Kro_DX8_ObjectDataChannel: one mesh, type E20A3358-C791-7C3C-9704-0E8F80471CDE
// ("DX8 3D ObjectData"). It holds per-vertex positions, normals, up to three texture-coordinate
// sets and colours, a 16-bit index list and a polygon type; builds a vertex and an index buffer
// on the device from them, streams and draws them; generates texture coordinates; and keeps the
// mesh's local bounding box and its box under a matrix.
//
// It is a channel class other libraries derive from (the primitive and particle channels) and
// read (the 3D object, the collision object, the surface, the lightmap baker): they include this
// header and call its operations by slot, so the order of the virtual operations below is their
// contract. Append, never reorder.
//
// Slots: the twelve of Vek_Channel, InvalidateDeviceObjects (12) and InvalidateDirectGraphics (13)
// of Kro_DX8_D3DDeviceUse, then this class's fifty from Release (14) to GetWorldMatrix (63).
//
// Per-vertex arrays: every array that exists holds at least vertexCount entries. SetVertexCount
// resizes every existing array (the first min(old, new) entries kept, the rest zero); a setter
// allocates its array at the current count. Setters act on 0 <= index < vertexCount only, getters
// on index < vertexCount only; a derived class that writes the arrays directly keeps this rule.
//
// File record: the channel base record, then (n vertices, m indices)
//   "VRCO" int32 n   "VRFL" uint32 vertex format
//   "VPPI" 12n positions  "VNNI" 12n normals        (when they exist)
//   "VTD0" 8n set 0, "VTO0" 24 its offsets; "VTD1"/"VTO1"; "VTD2"/"VTO2" (sets that exist)
//   "VCNC" 4n colours                                (when they exist)
//   "POCO" int32 m   "PODA" 2m indices   "POTY" int32 polygon type   "PONM" 3 × int32 mappings
// Loading also reads the older tags "VPDA", "VNDA", "VTDA"/"VTOP", "VCDA" and "POTM". Counts are
// bounded (kMaxFileVertices, kMaxFileIndices) and every data block must have exactly the size
// its count gives. A block of another size is reported; normals, colours, coordinate sets,
// offsets and mapping types are then skipped (as if missing) and the load goes on, while damaged
// positions, indices or polygon type, or a count out of range, refuse the load with the channel
// empty.
#include <cstdint>

#include "d3d8/d3d8.h"
#include "d3dx8/d3dx8math.h"
#include "outside/device_use.h"
#include "scene/bounding_box.h"

class Kro_DX8_DirectGraphicsChannel;
namespace object_data {
class RecordReader;
}

#define KRO_OBJECT_DATA_API __attribute__((visibility("default")))

inline constexpr GUID KRO_OBJECT_DATA_CHANNEL_GUID = {
    0xE20A3358, 0xC791, 0x7C3C, {0x97, 0x04, 0x0E, 0x8F, 0x80, 0x47, 0x1C, 0xDE}};

// Offsets and scales of one texture-coordinate set, 24 bytes as stored in files: the offsets last
// applied, the offsets asked for, and the scales. Default {0, 0, 0, 0, 1, 1}.
struct VertTUVOffset {
    float offsetU = 0.0f;
    float offsetV = 0.0f;
    float requestedOffsetU = 0.0f;
    float requestedOffsetV = 0.0f;
    float scaleU = 1.0f;
    float scaleV = 1.0f;
};
static_assert(sizeof(VertTUVOffset) == 24);

// Mapping types of a texture-coordinate set (the generator MapTexture runs).
enum KroTextureMapping : int32_t {
    KRO_MAPPING_PLANAR_X = 0,   // u from z, v from y
    KRO_MAPPING_PLANAR_Y = 1,   // u from x, v from z
    KRO_MAPPING_PLANAR_Z = 2,   // u from x, v from y
    KRO_MAPPING_CUBIC = 3,      // per vertex, along the dominant axis of its normal
    KRO_MAPPING_SPHERE = 4,     // from the normal
    KRO_MAPPING_CYLINDER = 5,   // about y, from the normal and the height
    KRO_MAPPING_CUBIC_MESH = 6, // one projection for the mesh, from its first triangle
    KRO_MAPPING_NONE = 7,       // the coordinates stay as set
};

class KRO_OBJECT_DATA_API Kro_DX8_ObjectDataChannel : public Kro_DX8_D3DDeviceUse {
public:
    // Number of texture-coordinate sets.
    static constexpr int kTextureSets = 3;
    // Bounds of the counts a file may give.
    static constexpr int32_t kMaxFileVertices = 1 << 20;
    static constexpr int32_t kMaxFileIndices = 1 << 22;

    Kro_DX8_ObjectDataChannel();
    ~Kro_DX8_ObjectDataChannel() override;

    // Draws: takes the device's world transform (unless SetWorldMatrix gave one), StreamVertexData.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // The float value type and the device-use type.
    void DoDependencyInit(Vek_List* dependencies) override;
    // Releases both buffers; the data stays and the buffers are rebuilt on next use.
    void InvalidateDeviceObjects() override;

    // Slot 14. Everything released: arrays, buffers, indices; index count and format 0, polygon
    // type 4. Stride, mappings, offsets and matrices stay.
    virtual void Release();
    // Frees the per-vertex arrays; vertex count 0. Buffers, indices and polygon type stay.
    virtual void ReleaseVertexData();
    // Builds the buffers when they are not valid. Derived channels refresh their data here.
    virtual void UpdateData();
    // Draws the buffers by polygon type (once per frame with set-up, re-binding on later calls).
    virtual void StreamVertexData();
    // Puts the texture matrices of the two links (or the generation matrix) on the device.
    virtual void StreamTextureMatrices();
    // Builds the vertex and index buffers from the data; false (with a report) on failure.
    virtual bool CreateVertexBuffer();
    // Slot 20.
    virtual void SetVertexCount(int count);
    virtual int GetVertexCount();
    virtual void SetIndexCount(int count);
    virtual int GetIndexCount();
    virtual bool SetIndex(unsigned short value, int position);
    virtual unsigned short GetIndexes(unsigned long position);
    virtual bool SetVertexPosition(D3DXVECTOR3 position, int index);
    virtual D3DXVECTOR3 GetVertexPosition(unsigned long index);
    virtual bool SetVertexNormal(D3DXVECTOR3 normal, int index);
    virtual D3DXVECTOR3 GetVertexNormals(unsigned long index);
    // Slot 30.
    virtual bool SetVertexTUCoord(int set, D3DXVECTOR2 uv, int index);
    virtual D3DXVECTOR2 GetVertexTUV(int set, unsigned long index);
    virtual bool SetVertexColor(unsigned long color, int index);
    virtual unsigned long GetVertexColor(unsigned long index);
    virtual void SetPolygonType(int type);
    virtual int GetPolygonType();
    // Stores the set's mapping type (any value); resets its offsets when asked; types 0 to 6 then
    // generate the coordinates and rebuild the buffers.
    virtual void MapTexture(int set, int type, bool resetOffsets);
    // The set's mapping type, -1 for a set outside 0..2.
    virtual int GetTextureMapping(int set);
    virtual void MakeSphereTexture(int set);
    virtual void MakeCylinderTexture(int set);
    // Slot 40.
    virtual void CubicTexture(int set, bool fromFirstTriangle);
    virtual void PlanarTexture(int set, int axis);
    // The componentwise extent of the positions; leaves both unchanged without positions.
    virtual void MakeObjectSizeBoundrys(D3DXVECTOR3& min, D3DXVECTOR3& max);
    virtual bool GetVertexPositionUse();
    virtual bool GetVertexNormalUse();
    virtual bool GetVertexTUUse(int set);
    virtual bool GetVertexColorUse();
    // The vertex format and stride of the last build (the format also of the last save).
    virtual unsigned long GetFVFlags();
    virtual unsigned long GetVertexSize();
    // Rescales the set into 0..1 per axis, then rebuilds the buffers.
    virtual void NormalizeTexture(int set);
    // Slot 50. Regenerates every set by its mapping type and applies its offsets and scales.
    virtual void RemapTexture();
    // Applies the set's requested offsets and scales to its regenerated coordinates.
    virtual void CalculateTextureCoords(int set);
    virtual VertTUVOffset GetTUVOffSet(int set);
    virtual void SetTUVOffSet(int set, VertTUVOffset offsets);
    // The local box (computed on demand; (0, 0, 0) corners while none could be computed).
    virtual D3DXVECTOR3 GetBoundingBoxMin();
    virtual D3DXVECTOR3 GetBoundingBoxMax();
    virtual void CalculateBoundingBox();
    // True with fewer than 4 vertices or no box; else the device's frustum test of the
    // transformed box.
    virtual bool GetIfObjectIsVisible();
    // The local box through the matrix, cached for the last matrix.
    virtual BoundingBox GetObjectTransformedMinMaxBox(D3DXMATRIX matrix);
    virtual BoundingBox GetObjectTransformedMinMaxBox();
    // Slot 60. Texture matrices, buffers, visibility, then binds the buffers to the stream.
    virtual bool SetDataToStream(int stream);
    // Nothing here; a hook for derived classes.
    virtual void DoCustomPreRenderStates();
    // The world matrix for the next CallChannel (visibility test and transformed box).
    virtual void SetWorldMatrix(D3DXMATRIX matrix);
    virtual D3DXMATRIX GetWorldMatrix();

protected:
    // The device channel (held by the device-use base), or null.
    Kro_DX8_DirectGraphicsChannel* Graphics();
    // The device of the device channel, or null.
    IDirect3DDevice8* Device();
    // The vertex format of the arrays that exist, and its stride.
    uint32_t CurrentFormat(uint32_t* stride);
    // Binds vertex format, stream and indices of the valid buffers.
    void BindBuffers(IDirect3DDevice8* device, int stream);
    // Draws the bound buffers by polygon type.
    void DrawBuffers(IDirect3DDevice8* device);
    // Runs the generator of a mapping type on a set (nothing for 7 and other values).
    void Generate(int set, int type);

    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    unsigned short* indices = nullptr;
    int32_t indexCount = 0;
    int32_t vertexCount = 0;
    D3DXVECTOR3* positions = nullptr;
    D3DXVECTOR3* normals = nullptr;
    D3DXVECTOR2* texCoords[kTextureSets] = {};
    uint32_t* colors = nullptr;
    uint32_t vertexSize = 0;
    uint32_t vertexFormat = 0;
    bool buffersValid = false;
    int32_t polygonType = D3DPT_TRIANGLELIST;
    VertTUVOffset* texOffsets = nullptr;  // kTextureSets records
    int32_t mappingType[kTextureSets] = {KRO_MAPPING_NONE, KRO_MAPPING_NONE, KRO_MAPPING_NONE};
    D3DXVECTOR3 localMin;
    D3DXVECTOR3 localMax;
    bool localBoxValid = false;
    D3DXMATRIX transformedBoxMatrix;
    D3DXMATRIX worldMatrix;
    bool transformedBoxStale = true;
    D3DXVECTOR3 transformedMin;
    D3DXVECTOR3 transformedMax;
    uint32_t vertexUsage = D3DUSAGE_WRITEONLY;
    bool textureTransformsSet = false;
    bool worldMatrixGiven = false;

private:
    // Sets the set's coordinates from a generator of (position, normal) -> uv.
    template <class Make>
    void FillSet(int set, Make make);
    // The parts of the file record after the vertex format; false when the record is damaged.
    bool LoadArrays(object_data::RecordReader& reader, uint32_t flags);
    bool LoadIndices(object_data::RecordReader& reader);
};

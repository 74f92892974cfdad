#pragma once
// Kro_DX8_Primitive: an object data channel that builds its own mesh, type
// 2A2CA3FF-0290-8868-E299-A0156BA56C50 ("DX8 Primitive", base type the object data type): a box, a
// quad, a sphere, a cylinder, a cone, a torus or a regular polygon of a given complexity, or a
// polyline through the vector channels linked on "Primitive Information".
//
// Slots: those of Kro_DX8_ObjectDataChannel (UpdateData overridden), then CreateShape (64),
// CheckIfPrimitiveChange, SetPrimitiveType, GetPrimitiveType, GetPolygonFlip, SetPolygonFlip,
// DrawLine(from, to), DrawLine().
//
// The shape is built on the first call after it changed (type, flip, or the complexity of a
// linked value channel) while the device is there; until then nothing is drawn.
//
// File record: the channel base record (the mesh is rebuilt on load), then
//   "PRST" int32 type  "PRFP" 1 byte flip  "PRT1"/"PRT2"/"PRT3" 24-byte VertTUVOffset of sets 0-2
//   "PRTM" 3 × int32 mapping types  "PRUT"/"PRU2"/"PRU3" 1 byte: the sets that exist when saved
//   (the flags as they are while there is no vertex data to ask).
// Each tag is read when it is next; a block of the wrong size is skipped with a report.
#include <cstdint>

#include "scene/object_data_channel.h"

struct ID3DXMesh;

#define KRO_PRIMITIVE_API __attribute__((visibility("default")))

inline constexpr GUID KRO_PRIMITIVE_CHANNEL_GUID = {
    0x2A2CA3FF, 0x0290, 0x8868, {0xE2, 0x99, 0xA0, 0x15, 0x6B, 0xA5, 0x6C, 0x50}};

// Primitive types.
enum KroPrimitiveType : int32_t {
    KRO_PRIMITIVE_BOX = 0,
    KRO_PRIMITIVE_QUAD = 1,
    KRO_PRIMITIVE_SPHERE = 2,
    KRO_PRIMITIVE_CYLINDER = 3,
    KRO_PRIMITIVE_CONE = 4,
    KRO_PRIMITIVE_TORUS = 5,
    KRO_PRIMITIVE_POLYGON = 6,
    KRO_PRIMITIVE_POLYLINE = 7,
};

class KRO_PRIMITIVE_API Kro_DX8_Primitive : public Kro_DX8_ObjectDataChannel {
public:
    // Link numbers.
    enum Link { kTextureMatrix0 = 0, kTextureMatrix1 = 1, kComplexity = 2, kInformation = 3 };

    Kro_DX8_Primitive();
    ~Kro_DX8_Primitive() override;

    // Builds the shape when it changed; then draws it (the polyline through DrawLine).
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    // Reads the settings and builds the shape.
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Builds the shape when it changed, so readers see the current mesh.
    void UpdateData() override;

    // Slot 64. Builds the mesh of the primitive type (nothing without a device).
    virtual void CreateShape();
    // True when the shape is not built or a linked complexity differs from the stored one.
    virtual bool CheckIfPrimitiveChange();
    virtual void SetPrimitiveType(int type);
    virtual int GetPrimitiveType();
    virtual bool GetPolygonFlip();
    virtual void SetPolygonFlip(bool flip);
    // One line from `from` to `to` with an identity world transform.
    virtual void DrawLine(D3DXVECTOR3 from, D3DXVECTOR3 to);
    // The polyline through the linked vector channels, with the device's current world transform.
    virtual void DrawLine();

protected:
    bool shapeBuilt = false;
    int32_t primitiveType = KRO_PRIMITIVE_BOX;
    int32_t complexity = 12;
    bool polygonFlip = false;
    bool useTextureSet[kTextureSets] = {true, true, false};

private:
    void BuildQuad();
    // Copies a D3DX mesh into the vertex data; false when a lock failed.
    bool CopyMesh(ID3DXMesh* mesh);
    void DrawSegment(IDirect3DDevice8* device, const D3DXVECTOR3& from, const D3DXVECTOR3& to);
};

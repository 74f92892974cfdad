#pragma once
// Kro_DX8_ObjectChannel: a placed, drawable object of the scene, type
// 6F0F69D8-D66D-CF74-38A4-20BE36B6EA24 ("DX8 3D Object"). Its world matrix is the offset matrix
// (link 1) followed by the object matrix (link 0), computed once per frame; it sets that matrix as
// the device's world transform, hands it to each surface on its "Surfaces" list and has them draw,
// opaque parts in a first pass and transparent ones in a second. With full object culling on it
// skips the surfaces when its world box (the union of the local boxes of the object data under
// its surfaces, through the world matrix) lies outside the view frustum. It also records how far
// its position moved since the previous computation.
//
// Other libraries (the lightmap baker, the collision object, the value operator) read it through
// the slots below and read the device channel pointer, the first field after the Vek_Channel
// members, directly.
//
// Slots: the twelve of Vek_Channel, then DrawSurfaces (12) to GetBoundingBoxMinMax (27).
//
// Child entries: 0 the object matrix, 1 the offset matrix, 2 to n + 1 the n surfaces, n + 2 the
// surface list's own entry.
//
// File record: the channel base record, then
//   "OBUC" 1 byte full object culling   "OBMI" 12 bytes local box minimum   "OBMA" 12 bytes maximum
// Each is read when it is next; a block of another size is reported and skipped (the value stays).
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

#define KRO_OBJECT_API __attribute__((visibility("default")))

inline constexpr GUID KRO_OBJECT_CHANNEL_GUID = {
    0x6F0F69D8, 0xD66D, 0xCF74, {0x38, 0xA4, 0x20, 0xBE, 0x36, 0xB6, 0xEA, 0x24}};

class Kro_DX8_DirectGraphicsChannel;
class Kro_DX8_SurfaceChannel;
class Kro_MatrixChannel;

class KRO_OBJECT_API Kro_DX8_ObjectChannel : public Vek_Channel {
public:
    // Link numbers.
    enum Link { kObjectMatrix = 0, kOffsetMatrix = 1, kSurfaces = 2 };
    // The entry of the first surface.
    static constexpr int kFirstSurfaceEntry = 2;

    Kro_DX8_ObjectChannel();
    ~Kro_DX8_ObjectChannel() override;

    // Computes the matrix, sets it on the device, culls, then both passes.
    void CallChannel() override;
    void OneTimeInitialize() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // The device channel type.
    void DoDependencyInit(Vek_List* dependencies) override;

    // Slot 12: matrix, device transform, culling, then the opaque pass only.
    virtual void DrawSurfaces();
    // The same with the transparent pass only.
    virtual void DrawTransparentSurfaces();
    // The world matrix of this frame (computed on the first call in the frame).
    virtual D3DXMATRIX GetObjectMatrix();
    virtual Kro_MatrixChannel* GetOrientation();
    virtual Kro_MatrixChannel* GetOffset();
    // The child at entry index + 2 (any index is passed on to GetChild).
    virtual Kro_DX8_SurfaceChannel* Getsurface(int index);
    virtual int GetSurfaceCount();
    // The change of the object matrix's translation at the last computation.
    virtual D3DXVECTOR3 GetDeltaMovement();
    // Slot 20.
    virtual void SetDeltaMovement(D3DXVECTOR3 delta);
    // The position before the last change.
    virtual D3DXVECTOR3 GetPosition();
    virtual void SetUseFullObjectCulling(bool use);
    virtual bool GetUseFullObjectCulling();
    // The local box: the union of the boxes of the object data under the surfaces.
    virtual void CalculateCulling();
    // The device channel's frustum test of the world box last computed.
    virtual bool GetIfObjectIsVisible();
    // The world box: the local box through the matrix.
    virtual void DoTransFormMinMax(D3DXMATRIX matrix);
    // The world box of this frame's matrix (the local box computed first when it never was).
    virtual void GetBoundingBoxMinMax(D3DXVECTOR3* min, D3DXVECTOR3* max);

protected:
    // The surface at a child entry when it is of the surface type, else null.
    Kro_DX8_SurfaceChannel* SurfaceAt(int entry);
    // Steps shared by the draws: matrix, device transform, culling. False when nothing is to be
    // drawn; `matrix` receives the world matrix.
    bool PrepareDraw(D3DXMATRIX* matrix);
    void DrawPass(const D3DXMATRIX& matrix, bool transparent);

    Kro_DX8_DirectGraphicsChannel* deviceChannel = nullptr;
    bool positionSeen = false;
    D3DXVECTOR3 previousPosition;
    D3DXVECTOR3 deltaMovement;
    D3DXMATRIX objectMatrix;
    bool useFullObjectCulling = false;
    D3DXVECTOR3 localMin;
    D3DXVECTOR3 localMax;
    D3DXVECTOR3 worldMin;
    D3DXVECTOR3 worldMax;
    bool boxComputed = false;
};

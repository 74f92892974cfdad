#pragma once
// OctreeChannel: the interface of the shadow scene "DX8 OctTree", type
// F273D8E4-C144-90A3-638B-561E56E90C1B. It holds the triangles of the 3D objects linked on its
// "Objects" list (link 0) in world space and answers whether a segment between two points is
// blocked by them. The lightmap channel calls it by slot; it includes this header (target
// outside_octree_interface).
//
// Virtual operations: the twelve of Vek_Channel, then
//   slot 12 SetUseProgressBar(bool)      kept; the stand-in shows no progress of its own
//   slot 13 CheckShadowRay(...)          the shadow query (below)
//   slot 14 SetUseShadowCulling(bool)    see below
//   slot 15 GetUseShadowCulling()
//   slot 16 GetUseProgressBar()
//   slot 17 GetTriangleCount()           triangles held (after gathering them)
//   slot 18 Refresh()                    gathers the triangles again now
// Append, never reorder.
//
// Triangles: those of the triangle-list object data under every surface of every linked object,
// through the object's matrix, gathered on the first query of each frame (or by Refresh). Each
// object data is asked to bring its data up to date (UpdateData) before it is read, so a mesh
// that builds itself, like a primitive, is read as it will be drawn.
//
// CheckShadowRay(from, to, direction, colour, receiver): colour holds four floats, the tint of the
// light that passes (0 to 2) and the blocked fraction (3). Every triangle that the segment from
// `from` to `to` crosses strictly inside (more than 0.0001 of its length from either end) blocks:
// an opaque surface's triangle blocks fully (colour[3] = 1); a transparent surface's triangle lets
// 1 − alpha of its diffuse colour's light through: the tint is multiplied by that colour's red,
// green and blue and the part that passes by 1 − alpha. The result is true when any triangle was
// crossed. The direction is not used: the segment is to − from. With shadow culling on, only
// triangles whose front (clockwise corners) faces `to`, the light, block, and the triangles of
// the receiver (the object data being lit) never do.
#include "d3dx8/d3dx8math.h"
#include "morvane/vek_channel.h"

class Kro_DX8_ObjectDataChannel;

inline constexpr GUID KRO_OCTREE_GUID = {
    0xF273D8E4, 0xC144, 0x90A3, {0x63, 0x8B, 0x56, 0x1E, 0x56, 0xE9, 0x0C, 0x1B}};

class OctreeChannel : public Vek_Channel {
public:
    // Link 0: the 3D objects whose triangles cast shadows.
    static constexpr int kObjectsLink = 0;

    virtual void SetUseProgressBar(bool use) = 0;
    virtual bool CheckShadowRay(D3DXVECTOR3 from, D3DXVECTOR3 to, D3DXVECTOR3 direction, float* colour,
                                Kro_DX8_ObjectDataChannel* receiver) = 0;
    virtual void SetUseShadowCulling(bool use) = 0;
    virtual bool GetUseShadowCulling() = 0;
    virtual bool GetUseProgressBar() = 0;
    virtual int GetTriangleCount() = 0;
    virtual void Refresh() = 0;
};

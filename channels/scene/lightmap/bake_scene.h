#pragma once
// What the lightmap baker reads of the world: the mesh of the baked surface, the lights, the
// shadow query, the progress display and the owner's settings. The lightmap channel answers
// these from its links (ChannelBakeScene); tests answer them from hand-made meshes and lights,
// so the baker runs as plain code.
#include "d3d8/d3d8.h"
#include "d3dx8/d3dx8math.h"

namespace lightmap {

// The settings of the lightmap channel that a bake applies.
struct BakeSettings {
    bool useOverbright = false;
    bool useColorTransparency = true;
    bool useShadowCulling = false;
    bool useShadow = true;
    int textureCoordSet = 0;
    int shadowSurfaceNr = 0;
    int antiAliasMode = 0;
    bool useLighting = true;
    bool useProgressBar = false;
    float softShadowRadius = 0.1f;
    bool softUseShadows = false;
};

// One mesh (an object data channel): vertices with positions, normals and texture coordinates,
// and a 16-bit index list. Triangle t is made of the vertices at index positions t, t + 1, t + 2.
class BakeMesh {
public:
    virtual ~BakeMesh() = default;
    virtual bool HasTextureSet(int set) = 0;
    // The Direct3D primitive type; 4 is a triangle list.
    virtual int PolygonType() = 0;
    virtual int IndexCount() = 0;
    virtual unsigned short Index(unsigned long position) = 0;
    virtual D3DXVECTOR2 TextureCoord(int set, unsigned long vertex) = 0;
    virtual D3DXVECTOR3 Position(unsigned long vertex) = 0;
    virtual D3DXVECTOR3 Normal(unsigned long vertex) = 0;
    // What the mesh reads its data from (the object data behind it): a mesh of another source is
    // other data, whatever its values.
    virtual const void* Source() { return this; }
};

// A light of the "Lights" link: its Direct3D record and its kind (0 directional, 1 spot, 2 point).
struct BakeLight {
    D3DLIGHT8 info{};
    int type = 0;
};

class BakeScene {
public:
    virtual ~BakeScene() = default;

    virtual BakeSettings Settings() = 0;
    // The size a reset gives the texel grid (the texture's desired size).
    virtual int DesiredWidth() = 0;
    virtual int DesiredHeight() = 0;
    // Level 0 of the lightmap's texture (all zero without one).
    virtual D3DSURFACE_DESC TextureDescription() = 0;

    // The 3D object of the "Object Source" link; false without one.
    virtual bool HasObject() = 0;
    virtual D3DXMATRIX ObjectMatrix() = 0;
    virtual int SurfaceCount() = 0;
    virtual bool HasSurface(int number) = 0;
    // The mesh of the surface (its object data), or null.
    virtual BakeMesh* SurfaceMesh(int number) = 0;

    // Positions on the "Lights" link, and the light at one (false for an empty position).
    virtual int LightPositionCount() = 0;
    virtual bool Light(int position, BakeLight* out) = 0;

    // The shadow query of the "Shadow Scene" link: colour[3] becomes the blocked fraction of the
    // segment and colour[0..2] the tint of the light that passes. False, and the colour left as it
    // is, without a shadow scene or without the baked surface's mesh.
    virtual bool ShadowRay(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& direction,
                           float colour[4]) = 0;
    // Between these two calls (a bake's texel work, which changes no link and no setting) the
    // shadow query may use the shadow scene, the receiver and the culling flag it found at the
    // first instead of looking them up for every ray.
    virtual void PrepareShadowRays() {}
    virtual void FinishShadowRays() {}
    // Tells the shadow scene whether the progress bar is on.
    virtual void PassProgressFlag(bool useProgressBar) = 0;

    // Progress display: made at the start of a bake with the progress bar on, closed at its end.
    // The text and fraction calls do nothing while there is no display.
    virtual void OpenProgress() = 0;
    virtual bool HasProgress() = 0;
    virtual void SetProgressText(const char* text) = 0;
    virtual void ShowProgress() = 0;
    virtual void SetProgressFraction(float fraction) = 0;
    virtual void CloseProgress() = 0;
    // True while the Escape key is down on the input device (false without one).
    virtual bool EscapePressed() = 0;

    // Debug reports: a text, or a text and a number.
    virtual void Report(const char* text) = 0;
    virtual void Report(const char* text, int value) = 0;
};

}  // namespace lightmap

#pragma once
// ChannelBakeScene: what the baker reads, answered from the lightmap channel's settings and links:
// the 3D object on "Object Source" (its matrix, its surfaces and their object data), the lights on
// "Lights", the shadow scene on "Shadow Scene"; the progress display it creates privately and the
// unique input device whose Escape key stops a bake.
#include "bake_scene.h"

class Kro_DX8_TextureShadow;
class Kro_DX8_ObjectChannel;
class Kro_DX8_ObjectDataChannel;
class ProgressTextChannel;
class InputDeviceChannel;
class OctreeChannel;

namespace lightmap {

// An object data channel seen as a mesh.
class ObjectDataMesh final : public BakeMesh {
public:
    void Set(Kro_DX8_ObjectDataChannel* channel) { data = channel; }

    bool HasTextureSet(int set) override;
    int PolygonType() override;
    int IndexCount() override;
    unsigned short Index(unsigned long position) override;
    D3DXVECTOR2 TextureCoord(int set, unsigned long vertex) override;
    D3DXVECTOR3 Position(unsigned long vertex) override;
    D3DXVECTOR3 Normal(unsigned long vertex) override;
    const void* Source() override { return data; }

private:
    Kro_DX8_ObjectDataChannel* data = nullptr;
};

class ChannelBakeScene final : public BakeScene {
public:
    explicit ChannelBakeScene(Kro_DX8_TextureShadow* owner);
    ~ChannelBakeScene() override;
    ChannelBakeScene(const ChannelBakeScene&) = delete;
    ChannelBakeScene& operator=(const ChannelBakeScene&) = delete;

    BakeSettings Settings() override;
    int DesiredWidth() override;
    int DesiredHeight() override;
    D3DSURFACE_DESC TextureDescription() override;

    bool HasObject() override;
    D3DXMATRIX ObjectMatrix() override;
    int SurfaceCount() override;
    bool HasSurface(int number) override;
    BakeMesh* SurfaceMesh(int number) override;

    int LightPositionCount() override;
    bool Light(int position, BakeLight* out) override;

    bool ShadowRay(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& direction,
                   float colour[4]) override;
    void PrepareShadowRays() override;
    void FinishShadowRays() override;
    void PassProgressFlag(bool useProgressBar) override;

    void OpenProgress() override;
    bool HasProgress() override { return progress != nullptr; }
    void SetProgressText(const char* text) override;
    void ShowProgress() override;
    void SetProgressFraction(float fraction) override;
    void CloseProgress() override;
    bool EscapePressed() override;

    void Report(const char* text) override;
    void Report(const char* text, int value) override;

private:
    Kro_DX8_ObjectChannel* Object();
    // The surface's object data (null without object, surface or object data).
    Kro_DX8_ObjectDataChannel* SurfaceData(int number);

    Kro_DX8_TextureShadow* owner;
    ObjectDataMesh mesh;
    Kro_DX8_ObjectDataChannel* receiver = nullptr;  // the mesh of the last shadow ray
    // Found by PrepareShadowRays, until FinishShadowRays.
    bool shadowRaysPrepared = false;
    OctreeChannel* shadowScene = nullptr;
    ProgressTextChannel* progress = nullptr;
    InputDeviceChannel* input = nullptr;
};

}  // namespace lightmap

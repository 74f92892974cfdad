#pragma once
// Hand-made inputs for the lightmap baker: a mesh from plain arrays, and a scene of one object
// with settings, lights, a shadow query that blocks what a test tells it to, and a progress
// display and Escape key that record what the bake did with them.
#include <functional>
#include <string>
#include <vector>

#include "bake_scene.h"

namespace lightmap_test {

struct MeshVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal{0.0f, 1.0f, 0.0f};
    D3DXVECTOR2 uv;
};

class FakeMesh : public lightmap::BakeMesh {
public:
    bool HasTextureSet(int set) override { return set == 0 || hasSet1; }
    int PolygonType() override { return polygonType; }
    int IndexCount() override { return static_cast<int>(indices.size()); }
    unsigned short Index(unsigned long position) override { return position < indices.size() ? indices[position] : 0; }
    D3DXVECTOR2 TextureCoord(int set, unsigned long vertex) override {
        if (vertex >= vertices.size()) return {};
        return set == 0 ? vertices[vertex].uv : vertices[vertex].uv + set1Offset;
    }
    D3DXVECTOR3 Position(unsigned long vertex) override { return vertex < vertices.size() ? vertices[vertex].position : D3DXVECTOR3(); }
    D3DXVECTOR3 Normal(unsigned long vertex) override { return vertex < vertices.size() ? vertices[vertex].normal : D3DXVECTOR3(); }

    // A triangle given by its three texture-coordinate corners (positions: u in x, v in z).
    void AddUvTriangle(D3DXVECTOR2 a, D3DXVECTOR2 b, D3DXVECTOR2 c) {
        for (const D3DXVECTOR2& uv : {a, b, c}) {
            indices.push_back(static_cast<unsigned short>(vertices.size()));
            vertices.push_back({D3DXVECTOR3(uv.x, 0.0f, uv.y), D3DXVECTOR3(0, 1, 0), uv});
        }
    }

    std::vector<MeshVertex> vertices;
    std::vector<unsigned short> indices;
    int polygonType = 4;
    bool hasSet1 = false;
    D3DXVECTOR2 set1Offset;
};

// A square of side `size` in the plane y = 0 from (0, 0, 0) to (size, 0, size), facing up, whose
// texture coordinates (u, v) run with (x, z) over the whole unit square: two triangles.
inline FakeMesh Quad(float size) {
    FakeMesh mesh;
    mesh.vertices = {{D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR2(0, 0)},
                     {D3DXVECTOR3(size, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR2(1, 0)},
                     {D3DXVECTOR3(size, 0, size), D3DXVECTOR3(0, 1, 0), D3DXVECTOR2(1, 1)},
                     {D3DXVECTOR3(0, 0, size), D3DXVECTOR3(0, 1, 0), D3DXVECTOR2(0, 1)}};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

// A grid of n × n cells over the square of Quad(size), two triangles a cell, its texture
// coordinates over the unit square: the grid's lines fall on the texture-space tree's splits.
inline FakeMesh Grid(int n, float size) {
    FakeMesh mesh;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(n);
            const float v = static_cast<float>(z) / static_cast<float>(n);
            mesh.vertices.push_back({D3DXVECTOR3(u * size, 0, v * size), D3DXVECTOR3(0, 1, 0), D3DXVECTOR2(u, v)});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const auto a = static_cast<unsigned short>(z * (n + 1) + x);
            const auto c = static_cast<unsigned short>(a + n + 2);
            for (unsigned short index : {a, c, static_cast<unsigned short>(a + 1), a, static_cast<unsigned short>(a + n + 1), c})
                mesh.indices.push_back(index);
        }
    return mesh;
}

inline lightmap::BakeLight PointLight(D3DXVECTOR3 at, D3DCOLORVALUE diffuse = {1, 1, 1, 1}) {
    lightmap::BakeLight light;
    light.type = 2;
    light.info.Type = D3DLIGHT_POINT;
    light.info.Diffuse = diffuse;
    light.info.Position = at;
    light.info.Attenuation0 = 1.0f;
    return light;
}

class FakeScene : public lightmap::BakeScene {
public:
    lightmap::BakeSettings Settings() override { return settings; }
    int DesiredWidth() override { return desiredWidth; }
    int DesiredHeight() override { return desiredHeight; }
    D3DSURFACE_DESC TextureDescription() override {
        D3DSURFACE_DESC desc{};
        desc.Format = D3DFMT_A8R8G8B8;
        desc.Width = static_cast<UINT>(textureWidth);
        desc.Height = static_cast<UINT>(textureHeight);
        return desc;
    }
    bool HasObject() override { return hasObject; }
    D3DXMATRIX ObjectMatrix() override { return matrix; }
    int SurfaceCount() override { return 1; }
    bool HasSurface(int number) override { return number == 0; }
    lightmap::BakeMesh* SurfaceMesh(int number) override { return number == 0 && mesh ? mesh : nullptr; }
    int LightPositionCount() override { return static_cast<int>(lights.size()); }
    bool Light(int position, lightmap::BakeLight* out) override {
        if (position < 0 || position >= static_cast<int>(lights.size())) return false;
        *out = lights[static_cast<size_t>(position)];
        return true;
    }
    bool ShadowRay(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3&, float colour[4]) override {
        ++shadowRays;
        if (!blocker) return false;
        return blocker(from, to, colour);
    }
    void PassProgressFlag(bool on) override { passedProgressFlag = on; }
    void OpenProgress() override { progressOpen = true; }
    bool HasProgress() override { return progressOpen; }
    void SetProgressText(const char* text) override { progressTexts.push_back(text); }
    void ShowProgress() override { progressShown = true; }
    void SetProgressFraction(float fraction) override { fractions.push_back(fraction); }
    void CloseProgress() override { progressOpen = false; }
    bool EscapePressed() override { return escapeAfterReads >= 0 && ++escapeReads > escapeAfterReads; }
    void Report(const char* text) override { reports.push_back(text); }
    void Report(const char* text, int value) override { reports.push_back(std::string(text) + " " + std::to_string(value)); }

    lightmap::BakeSettings settings;
    int desiredWidth = 4, desiredHeight = 4;
    int textureWidth = 4, textureHeight = 4;
    bool hasObject = true;
    D3DXMATRIX matrix = Identity();
    lightmap::BakeMesh* mesh = nullptr;
    std::vector<lightmap::BakeLight> lights;
    std::function<bool(const D3DXVECTOR3&, const D3DXVECTOR3&, float*)> blocker;
    int shadowRays = 0;
    bool passedProgressFlag = false;
    bool progressOpen = false;
    bool progressShown = false;
    std::vector<std::string> progressTexts;
    std::vector<float> fractions;
    int escapeAfterReads = -1;  // Escape is down from read n + 1 on; -1: never
    int escapeReads = 0;
    std::vector<std::string> reports;

private:
    static D3DXMATRIX Identity() {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }
};

}  // namespace lightmap_test

#pragma once
// LightmapCalculator: bakes the light that falls on one surface into a grid of texels laid over
// the surface's texture space. Texel (x, y) covers u from x/width to (x+1)/width and v from
// y/height to (y+1)/height. For each texel it takes 4^m samples (m the anti-alias mode), finds the
// triangle that covers each in texture space, carries the point and its interpolated normal into
// world space, lights it with every light (shadow rays through the scene's shadow query) and
// averages the covered samples. Texels no sample covered are then filled with the mean of their
// covered neighbours, or black.
//
// Until the first bake (and after every reset) the grid shows a test pattern: black, with lines
// every 8 texels (20, 125, 40) and a border (50, 255, 90); every texel flagged empty.
//
// A bake reads the settings, the lights and the shadow query's links from the scene once, at its
// start: nothing it calls while it bakes the texels changes them. Anti-alias modes above 3 bake as
// mode 3; a negative mode takes no samples (every texel empty, black after the fill).
#include <cstdint>
#include <vector>

#include "bake_scene.h"
#include "lightmap_math.h"
#include "uv_triangle_tree.h"

namespace lightmap {

// One sample: world position and unit normal of the covered point, and the light it receives.
struct LightmapSample {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool notCovered = true;
};

class LightmapCalculator {
public:
    static constexpr int kDefaultSide = 32;
    static constexpr int kMaxSide = 4096;
    static constexpr int kMaxAntiAliasMode = 3;
    // The distance of the shadow target of a directional light.
    static constexpr float kDirectionalDistance = 9000.0f;
    // The part of the progress text kept before the elapsed time.
    static constexpr int kProgressTextLength = 499;

    explicit LightmapCalculator(BakeScene* scene = nullptr);
    ~LightmapCalculator();
    LightmapCalculator(const LightmapCalculator&) = delete;
    LightmapCalculator& operator=(const LightmapCalculator&) = delete;

    void SetOwner(BakeScene* scene) { owner = scene; }

    // With reset, the grid is made again at the desired size with the test pattern (true).
    // Otherwise one bake: true when it ran to its end; false when it could not start or the
    // Escape key stopped it (the texels baked so far stay).
    bool Bake(bool reset);
    void ResetBuffer();

    // 0x00RRGGBB of a texel; 0 outside the grid.
    uint32_t GetTexel(int x, int y) const;
    // True for a texel no sample of the last bake covered (and outside the grid).
    bool IsTexelEmpty(int x, int y) const;
    int GetTexelWidth() const { return width; }
    int GetTexelHeight() const { return height; }
    bool IsReady() const { return ready; }

    // The parts of a bake, for callers that time or drive its texel work apart from the rest:
    // PrepareBake does everything a bake does before its first texel (the checks, the settings,
    // the lights, the soft offsets, the texture-space tree, the shadow query's set-up) and is
    // false when the bake cannot start; BakeColumn bakes the texels of column x with what it
    // prepared; EndBake releases the shadow query's set-up. Bake is these with progress, the
    // Escape key and the fill of the empty texels.
    bool PrepareBake();
    void BakeColumn(int x);
    void EndBake();

    // Within a bake: one sample of texel (x, y) on the mesh, in world space, not yet lit.
    LightmapSample ComputeSample(int x, int y, BakeMesh* mesh, int sample);
    // Within a bake: lights a covered sample (sample number s picks the soft-shadow offset).
    void LightSample(LightmapSample& sample, int s);
    // What of a light at `to` reaches `from`.
    Transmission LightTransmission(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

    // The texture-space tree of the mesh for the bake's coordinate set. It is kept while the mesh
    // reads the same source, with the same set, and the texture coordinates of its triangles are
    // those it was built from (compared exactly, corner by corner); otherwise it is built again.
    void BuildUvTree(BakeMesh& mesh);
    void DeleteUvTree();
    const UvTriangleTree* Tree() const { return store.Root(); }
    // How many times a tree was built (not kept) since construction.
    long UvTreeBuilds() const { return treeBuilds; }
    const std::vector<D3DXVECTOR3>& SoftOffsets() const { return softOffsets; }

private:
    struct Texel {
        uint8_t red = 0, green = 0, blue = 0, empty = 1;
    };

    Texel* At(int x, int y) { return &texels[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y)]; }
    const Texel* At(int x, int y) const {
        return &texels[static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y)];
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void MakeSoftShadowOffsets(int bakeMode, float radius);
    // The averaged samples of one texel; false when none was covered.
    bool BakeTexel(int x, int y, Texel* texel);
    void FillEmptyTexels();
    // The progress line: the text of the bake's start, the elapsed seconds, " seconds".
    void ReportProgress(const char* start, uint32_t startTicks, long done, long total);

    BakeScene* owner = nullptr;
    int width = 0;
    int height = 0;
    std::vector<Texel> texels;  // column by column: x * height + y
    bool ready = false;
    int mode = 0;
    D3DXMATRIX objectMatrix;
    std::vector<D3DXVECTOR3> softOffsets;

    // What PrepareBake read for the bake; none of it changes while the texels are baked.
    struct BakeLightSource {
        BakeLight light;
        D3DXVECTOR3 directionalTarget;  // the shadow target of a directional light
    };
    BakeSettings settings;
    BakeMesh* bakeMesh = nullptr;
    int coordSet = 0;  // 0 or 1
    bool meshUsable = false;  // the mesh has the set and is a triangle list
    int samples = 0;
    std::vector<BakeLightSource> lights;  // the usable lights in link order
    bool shadowRaysPrepared = false;

    // The texture-space tree and what it was built from.
    UvTriangleStore store;
    std::vector<D3DXVECTOR2> treeCorners;
    std::vector<D3DXVECTOR2> readCorners;
    const void* treeSource = nullptr;
    int treeSet = 0;
    long treeBuilds = 0;
};

}  // namespace lightmap

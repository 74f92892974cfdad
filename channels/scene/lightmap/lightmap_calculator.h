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
// The settings are read from the scene when a bake needs them. Anti-alias modes above 3 bake as
// mode 3; a negative mode takes no samples (every texel empty, black after the fill).
#include <cstdint>
#include <memory>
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

    // One sample of texel (x, y) on the mesh, in world space, not yet lit.
    LightmapSample ComputeSample(int x, int y, BakeMesh* mesh, int sample);
    // Lights a covered sample (sample number s picks the soft-shadow offset).
    void LightSample(LightmapSample& sample, int s);
    // What of a light at `to` reaches `from`.
    Transmission LightTransmission(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

    void BuildUvTree(BakeMesh& mesh);
    void DeleteUvTree() { tree.reset(); }
    const UvTriangleTree* Tree() const { return tree.get(); }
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
    bool BakeTexel(int x, int y, BakeMesh* mesh, int samples, Texel* texel);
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
    std::unique_ptr<UvTriangleTree> tree;
};

}  // namespace lightmap

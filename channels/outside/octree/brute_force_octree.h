/*
 * Declares the shadow scene, which caches every linked triangle in world space with its surface's
 * transparency, tint and alpha and with its mesh, and tests them all on each query. The triangle
 * list is refilled by Refresh. The culling flag changes the query, while the progress-bar flag is
 * only stored and read back.
 */
#pragma once
// The shadow scene of this library: every triangle tested for every query (see
// outside/octree_channel.h).
#include <vector>

#include "outside/octree_channel.h"

class BruteForceOctree final : public OctreeChannel {
public:
    BruteForceOctree();

    void SetUseProgressBar(bool use) override { useProgressBar = use; }
    bool CheckShadowRay(D3DXVECTOR3 from, D3DXVECTOR3 to, D3DXVECTOR3 direction, float* colour,
                        Kro_DX8_ObjectDataChannel* receiver) override;
    void SetUseShadowCulling(bool use) override { useShadowCulling = use; }
    bool GetUseShadowCulling() override { return useShadowCulling; }
    bool GetUseProgressBar() override { return useProgressBar; }
    int GetTriangleCount() override;
    void Refresh() override;

private:
    struct Triangle {
        D3DXVECTOR3 corner[3];
        D3DXVECTOR3 edge1;  // corner 1 - corner 0
        D3DXVECTOR3 edge2;  // corner 2 - corner 0
        // Only compared with the receiver passed to CheckShadowRay and never dereferenced.
        Kro_DX8_ObjectDataChannel* owner;
        bool transparent;
        float tint[3];
        float alpha;
    };

    void GatherOncePerFrame();
    static float Crossing(const D3DXVECTOR3& origin, const D3DXVECTOR3& segment, const Triangle& triangle);
    static bool FacesStart(const D3DXVECTOR3& segment, const Triangle& triangle);

    std::vector<Triangle> triangles;
    bool gathered = false;
    bool useShadowCulling = false;
    bool useProgressBar = false;
};

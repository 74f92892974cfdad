#pragma once
// The mesh of the mesh benchmarks: a rolling terrain of 50,000 triangles (a grid of 125 x 200
// quads, one unit apart, each split in two), as plain arrays for the references, and the same
// triangles as the engine holds them: object data, a collision-enabled surface, a 3D object placed
// by a matrix channel, and a collision object on that 3D object.
#include <cstdint>
#include <vector>

#include "d3dx8/d3dx8math.h"
#include "morvane/channel_group.h"
#include "physics/collision_object.h"

namespace bench {

struct TerrainMesh {
    static constexpr int kColumns = 125;
    static constexpr int kRows = 200;
    static constexpr int kTriangles = 2 * kColumns * kRows;

    TerrainMesh();
    // The terrain's height in object space at (x, z), between the grid points as the function
    // that made them (close to the triangles, which follow it within a few hundredths).
    static float Height(float x, float z);
    // The object-space extent on x and z.
    static float MinX() { return -0.5f * kColumns; }
    static float MinZ() { return -0.5f * kRows; }

    std::vector<D3DXVECTOR3> vertices;  // object space
    std::vector<uint16_t> indices;      // three per triangle
    D3DXVECTOR3 placement{3.0f, -2.0f, 5.0f};  // the object matrix: a translation
};

const TerrainMesh& Terrain();

// The terrain made through the engine in `group`, one frame run so that the 3D object's matrix is
// current; null when a channel could not be made.
Kro_DX8_CollisionObject* MakeTerrainCollisionObject(Vek_ChannelGroup* group);

// A pseudo-random sequence that repeats from run to run.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : state(seed) {}
    float Next(float low, float high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * float(state >> 8) / float(1u << 24);
    }

private:
    uint32_t state;
};

}  // namespace bench

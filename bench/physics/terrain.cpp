/*
 * Builds the benchmark terrain once: a grid of points whose heights come from a fixed function,
 * split into two triangles per cell, kept in a function-local static. MakeTerrainCollisionObject
 * hands those same arrays to engine channels (object data, a collision-enabled surface, a 3D
 * object placed by a translation matrix, and a collision object on it). It then runs one engine
 * frame before returning.
 */
#include "terrain.h"

#include <cmath>

#include "outside/matrix_channel.h"
#include "outside/surface_channel.h"
#include "physics_host.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

namespace bench {

TerrainMesh::TerrainMesh() {
    for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column) {
            // x steps by one from MinX() = -62.5 to 62.5, and z from -100 to 100.
            float x = MinX() + float(column), z = MinZ() + float(row);
            vertices.emplace_back(x, Height(x, z), z);
        }
    // Row-major index of a grid point: 201 rows of 126 points give 25,326 vertices, which fit in a
    // uint16_t index.
    auto at = [](int column, int row) { return uint16_t(row * (kColumns + 1) + column); };
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // Both triangles wound so that their normals point up.
            uint16_t a = at(column, row), b = at(column + 1, row), c = at(column, row + 1), d = at(column + 1, row + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

float TerrainMesh::Height(float x, float z) {
    return 1.5f * std::sin(0.3f * x) * std::cos(0.2f * z) + 0.4f * std::sin(0.9f * x + 0.7f * z);
}

const TerrainMesh& Terrain() {
    // Built on first call only, so every benchmark shares the same arrays.
    static const TerrainMesh mesh;
    return mesh;
}

Kro_DX8_CollisionObject* MakeTerrainCollisionObject(Vek_ChannelGroup* group) {
    const TerrainMesh& mesh = Terrain();
    auto* data = MakeChannel<Kro_DX8_ObjectDataChannel>(KRO_OBJECT_DATA_CHANNEL_GUID, group);
    auto* surface = MakeChannel<Kro_DX8_SurfaceChannel>(KRO_DX8_SURFACE_GUID, group);
    auto* object = MakeChannel<Kro_DX8_ObjectChannel>(KRO_OBJECT_CHANNEL_GUID, group);
    auto* placement = MakeChannel<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID, group);
    auto* collision = MakeChannel<Kro_DX8_CollisionObject>(KRO_DX8_COLLISION_OBJECT_GUID, group);
    // If any channel is missing, the caller gets null, and the channels already made stay in
    // `group`.
    if (!data || !surface || !object || !placement || !collision) return nullptr;
    SetTriangleList(data, mesh.vertices, mesh.indices);
    surface->SetCollisionEnabled(true);
    D3DXMATRIX at;
    placement->SetMatrix(*D3DXMatrixTranslation(&at, mesh.placement.x, mesh.placement.y, mesh.placement.z));
    // Any link that returns a negative slot also makes the result null.
    if (surface->SetChild(data, -1, 0) < 0 || object->SetChild(surface, -1, Kro_DX8_ObjectChannel::kSurfaces) < 0 ||
        object->SetChild(placement, -1, Kro_DX8_ObjectChannel::kObjectMatrix) < 0 || collision->SetChild(object, -1, 0) < 0)
        return nullptr;
    // The 3D object takes its matrix once per frame: one frame makes it current.
    PhysicsHost().control->EngineLoop();
    return collision;
}

}  // namespace bench

#pragma once
// A ground of real channels for the physics suites: a grid of square cells in the x-z plane at
// the origin of a 3D object (object data, a collision-enabled surface), a collision object on the
// 3D object, and a static ODE Body whose collision-object shape stands for its triangles.
#include "outside/surface_channel.h"
#include "physics/collision_object.h"
#include "physics_fixture.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

namespace physics_test {

class MeshGroundEngine : public PhysicsEngine {
protected:
    // cells x cells squares of `cell` units, centred on the origin, two triangles each, facing up
    // (with `height`, the height of grid point i, j). `placement` (a matrix channel or an ODE
    // Body) places the 3D object; `meshBody` becomes the static body of the ground. Returns the 3D
    // object (pulled every frame); the collision object on it is kept in `groundCollision`.
    Kro_DX8_ObjectChannel* MeshGround(Vek_Channel* placement, Kro_ODE_BodyCollision* meshBody, int cells, float cell,
                                      float (*height)(int i, int j) = nullptr) {
        auto* data = static_cast<Kro_DX8_ObjectDataChannel*>(Make(KRO_OBJECT_DATA_CHANNEL_GUID));
        const int side = cells + 1;
        const float half = 0.5f * cell * float(cells);
        data->SetVertexCount(side * side);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                data->SetVertexPosition(D3DXVECTOR3(float(i) * cell - half, height ? height(i, j) : 0.0f, float(j) * cell - half),
                                        i * side + j);
        data->SetIndexCount(6 * cells * cells);
        int n = 0;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const int a = i * side + j, b = a + 1, c = a + side, d = c + 1;
                for (int index : {a, b, c, d, c, b}) data->SetIndex(static_cast<unsigned short>(index), n++);
            }
        data->SetPolygonType(kTriangleList);
        auto* surface = static_cast<Kro_DX8_SurfaceChannel*>(Make(KRO_DX8_SURFACE_GUID));
        surface->SetCollisionEnabled(true);
        EXPECT_GE(surface->SetChild(data, -1, 0), 0);
        auto* object = static_cast<Kro_DX8_ObjectChannel*>(Make(KRO_OBJECT_CHANNEL_GUID, true));
        EXPECT_GE(object->SetChild(surface, -1, 2), 0);
        if (placement) {
            EXPECT_GE(object->SetChild(placement, -1, 0), 0);
        }
        auto* collision = static_cast<Kro_DX8_CollisionObject*>(Make(KRO_DX8_COLLISION_OBJECT_GUID));
        EXPECT_GE(collision->SetChild(object, -1, 0), 0);
        groundCollision = collision;
        ODE_GeometryItem shape;
        shape.shapeType = KRO_SHAPE_COLLISION_OBJECT;
        meshBody->SetGeometryItem(shape, 0);
        EXPECT_GE(meshBody->SetChild(collision, -1, 2), 0);
        return object;
    }

    static constexpr int kTriangleList = 4;
    Kro_DX8_CollisionObject* groundCollision = nullptr;
};

}  // namespace physics_test

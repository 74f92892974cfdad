// Where bodies come to rest, against poses worked out by hand: a shape that is both offset and
// turned, a body of two shapes on a moving slab, and the boxes and a sphere of a scene dropped on a
// grid mesh ground.
#include <cmath>

#include "mesh_ground.h"

using namespace physics_test;

namespace {
constexpr float kQuarterTurn = 1.5707963f;

ODE_GeometryItem Box(float x, float y, float z) {
    ODE_GeometryItem box;
    box.size = D3DXVECTOR3(x, y, z);
    return box;
}

// How far the matrix's rotation is from none: the largest difference to the identity.
float Tilt(const D3DXMATRIX& m) {
    float worst = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) worst = std::max(worst, std::fabs(m(row, col) - (row == col ? 1.0f : 0.0f)));
    return worst;
}
}  // namespace

class Resting : public MeshGroundEngine {
protected:
    Kro_ODE_BodyCollision* PlaneFloor() {
        Kro_ODE_BodyCollision* floor = Body();
        ODE_GeometryItem plane;
        plane.shapeType = KRO_SHAPE_PLANE;
        floor->SetGeometryItem(plane, 0);
        return floor;
    }
    static D3DXVECTOR3 BodyPosition(Kro_ODE_BodyCollision* body) {
        const dReal* p = dBodyGetPosition(body->GetBodyID());
        return D3DXVECTOR3(float(p[0]), float(p[1]), float(p[2]));
    }
};

// The shape is turned in place: its mass centre stays where the shape is, so the body stands still
// on the floor instead of rolling over.
TEST_F(Resting, OffsetAndTurnedShapeKeepsItsMassCentreUnderIt) {
    PlaneFloor();
    Kro_ODE_BodyCollision* body = Body(Placement(0, 3, 0));
    ODE_GeometryItem sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    sphere.position = D3DXVECTOR3(2, 0, 0);
    sphere.angles = D3DXVECTOR3(kQuarterTurn, 0, 0);
    body->SetGeometryItem(sphere, 0);
    Frames(1);
    ASSERT_NE(body->GetBodyID(), nullptr);
    D3DXVECTOR3 centre = BodyPosition(body);
    EXPECT_NEAR(centre.x, 2.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-4f);
    Frames(100);
    D3DXMATRIX pose = body->GetMatrix();
    EXPECT_NEAR(pose._41, 0.0f, 0.01f);
    EXPECT_NEAR(pose._42, 1.0f, 0.05f);
    EXPECT_NEAR(pose._43, 0.0f, 0.01f);
    EXPECT_LT(Tilt(pose), 0.01f);
}

// Both shapes of the body touch the slab, and both get contacts with it, although the two bodies
// are already in contact through the first pair.
TEST_F(Resting, TwoShapeBodyRestsLevelOnADynamicSlab) {
    PlaneFloor();
    Kro_ODE_BodyCollision* slab = Body(Placement(0, 0.5f, 0));
    slab->SetGeometryItem(Box(10, 1, 10), 0);
    Kro_ODE_BodyCollision* pair = Body(Placement(0, 2.5f, 0));
    ODE_GeometryItem left = Box(1, 1, 1), right = Box(1, 1, 1);
    left.position = D3DXVECTOR3(-2, 0, 0);
    right.position = D3DXVECTOR3(2, 0, 0);
    pair->SetGeometryItem(left, 0);
    pair->SetGeometryItem(right, 1);
    Frames(100);
    D3DXMATRIX pose = pair->GetMatrix();
    EXPECT_NEAR(pose._42, 1.5f, 0.05f);
    EXPECT_LT(Tilt(pose), 0.01f);
    EXPECT_NEAR(slab->GetMatrix()._42, 0.5f, 0.05f);
}

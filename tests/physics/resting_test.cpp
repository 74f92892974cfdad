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

// The boxes of every primitive (unit box, sphere, cylinder, cone, torus, a flat quad, a polygon
// standing, some turned) and a sphere on a vertex of the grid, dropped on a 16 x 16 grid mesh:
// each comes to rest on the ground, level, where it was dropped, and the sphere rebounds no
// higher than its bounce allows.
TEST_F(Resting, BodiesDroppedOnAGridMeshComeToRestOnIt) {
    MeshGround(nullptr, Body(), 16, 1.0f);
    struct Case {
        const char* name;
        D3DXVECTOR3 size;
        float turn;  // about y
        float x, z;
    } cases[] = {
        {"box", {1, 1, 1}, 0, -6, -6},
        {"sphere", {2, 2, 2}, 0, -2, -6},
        {"cylinder", {2, 2, 1}, 0, 2, -6},
        {"cone", {2, 2, 1}, 0.5f, 6, -6},
        {"torus", {3, 3, 1}, 0, -6, -1.5f},
        {"torus lying", {3, 1, 3}, 0, -1.5f, -1.5f},
        {"quad", {1, 0.4f, 1}, 0, 2.3f, -2.3f},
        {"polygon", {2, 2, 0.4f}, 0, 6, -2},
        {"box on a vertex", {1, 1, 1}, 0, 2, 2},
        {"box turned", {1, 1, 1}, 0.785f, 6, 2},
        {"cylinder turned", {2, 2, 1}, 1.0f, -5.7f, 5.3f},
    };
    const float dropHeight = 3.0f;  // of the bottom
    std::vector<Kro_ODE_BodyCollision*> bodies;
    for (const Case& c : cases) {
        D3DXMATRIX turn, at;
        D3DXMatrixRotationY(&turn, c.turn);
        D3DXMatrixTranslation(&at, c.x, dropHeight + 0.5f * c.size.y, c.z);
        auto* start = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
        start->SetMatrix(turn * at);
        Kro_ODE_BodyCollision* body = Body(start);
        body->SetGeometryItem(Box(c.size.x, c.size.y, c.size.z), 0);
        bodies.push_back(body);
    }
    // A sphere of radius 1 dropped 4 onto a vertex shared by six triangles: with bounce 0.5 it may
    // rise to a quarter of its fall.
    Kro_ODE_BodyCollision* ball = Body(Placement(-2, 5, 3));
    ODE_GeometryItem sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    ball->SetGeometryItem(sphere, 0);
    float lowest = 10, highestAfterLanding = 0;
    bool landed = false;
    for (int frame = 0; frame < 200; ++frame) {
        Frames(1);
        float y = ball->GetMatrix()._42;
        if (y < lowest) lowest = y;
        if (y < 1.05f) landed = true;
        if (landed) highestAfterLanding = std::max(highestAfterLanding, y);
    }
    EXPECT_GT(lowest, 0.5f);  // one step of landing speed deep at most
    EXPECT_LT(highestAfterLanding, 1.0f + 0.25f * 4.0f + 0.2f);
    EXPECT_NEAR(ball->GetMatrix()._42, 1.0f, 0.05f);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Case& c = cases[i];
        D3DXMATRIX pose = bodies[i]->GetMatrix();
        EXPECT_NEAR(pose._42, 0.5f * c.size.y, 0.05f) << c.name;
        EXPECT_NEAR(pose._41, c.x, 0.1f) << c.name;
        EXPECT_NEAR(pose._43, c.z, 0.1f) << c.name;
        EXPECT_GT(pose._22, 0.999f) << c.name << ": not level";
        D3DXVECTOR3 velocity = bodies[i]->GetLinearVelocityVector();
        EXPECT_LT(D3DXVec3Length(&velocity), 0.05f) << c.name;
    }
}

// Boxes lying across the borders of the grid's triangles, some tipped a little (each gets its
// contacts from the parts of it below the faces over several triangles): they settle and stay,
// in every one of the last frames, with no step in which their contacts are gone and they fall.
TEST_F(Resting, BoxesAcrossTriangleBordersStayAtRest) {
    MeshGround(nullptr, Body(), 16, 1.0f);
    struct Case {
        const char* name;
        D3DXVECTOR3 size;
        float turn, tip;  // about y, then about the box's own x
        float x, z;
    } cases[] = {
        {"cylinder's box lying", {0.8f, 1.0f, 0.8f}, 0.66f, 1.5707963f, 0.06f, 2.67f},
        {"small box turned", {0.6f, 0.6f, 0.6f}, 0.4f, 0, 0.3f, 0.45f},
        {"plank", {2.0f, 0.3f, 0.5f}, 1.1f, 0, -3.4f, -2.2f},
        {"box tipped", {0.9f, 0.9f, 0.9f}, 0.2f, 0.002f, 4.6f, -4.4f},
    };
    std::vector<Kro_ODE_BodyCollision*> bodies;
    for (const Case& c : cases) {
        D3DXMATRIX tip, turn, at;
        D3DXMatrixRotationX(&tip, c.tip);
        D3DXMatrixRotationY(&turn, c.turn);
        D3DXMatrixTranslation(&at, c.x, 1.0f, c.z);
        auto* start = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
        start->SetMatrix(tip * turn * at);
        Kro_ODE_BodyCollision* body = Body(start);
        body->SetGeometryItem(Box(c.size.x, c.size.y, c.size.z), 0);
        bodies.push_back(body);
    }
    Frames(100);
    std::vector<float> fastest(bodies.size(), 0.0f), lowest(bodies.size(), 10.0f), highest(bodies.size(), -10.0f);
    for (int frame = 0; frame < 200; ++frame) {
        Frames(1);
        for (size_t i = 0; i < bodies.size(); ++i) {
            const D3DXVECTOR3 v = bodies[i]->GetLinearVelocityVector();
            fastest[i] = std::max(fastest[i], D3DXVec3Length(&v));
            lowest[i] = std::min(lowest[i], bodies[i]->GetMatrix()._42);
            highest[i] = std::max(highest[i], bodies[i]->GetMatrix()._42);
        }
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        // One step of free fall is 0.49 fast and 0.025 deep.
        EXPECT_LT(fastest[i], 0.05f) << cases[i].name;
        EXPECT_LT(highest[i] - lowest[i], 0.005f) << cases[i].name;
    }
}

// Boxes and a sphere that slide down a floor sloping into the corners between steep walls of the
// mesh and stay there against all three faces: the floor keeps its contacts under each body from
// step to step beside those of the walls.
TEST_F(Resting, BodiesInCornersOfTheMeshStayAtRest) {
    MeshGround(nullptr, Body(), 8, 1.0f, [](int i, int j) {
        // Walls beyond x and z = -3 and 3; the floor falls towards the corners.
        return i == 0 || i == 8 || j == 0 || j == 8 ? 8.0f : -0.03f * float(std::abs(i - 4) + std::abs(j - 4));
    });
    ODE_GeometryItem ball;
    ball.shapeType = KRO_SHAPE_SPHERE;
    ball.radius = 0.45f;
    struct Case {
        const char* name;
        ODE_GeometryItem shape;
        float turn, x, z;
    } cases[] = {{"cube", Box(0.8f, 0.8f, 0.8f), 0, 2.4f, 2.4f},
                 {"standing", Box(0.8f, 1.0f, 0.8f), 0.05f, -2.4f, -2.4f},
                 {"sphere", ball, 0, 2.4f, -2.4f}};
    std::vector<Kro_ODE_BodyCollision*> bodies;
    for (const Case& c : cases) {
        auto* start = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
        D3DXMATRIX turn, at;
        D3DXMatrixRotationY(&turn, c.turn);
        const float height = c.shape.shapeType == KRO_SHAPE_SPHERE ? c.shape.radius : 0.5f * c.shape.size.y;
        D3DXMatrixTranslation(&at, c.x, 1.2f * height, c.z);
        start->SetMatrix(turn * at);
        Kro_ODE_BodyCollision* body = Body(start);
        body->SetGeometryItem(c.shape, 0);
        bodies.push_back(body);
    }
    Frames(150);
    std::vector<float> fastest(bodies.size(), 0.0f);
    for (int frame = 0; frame < 150; ++frame) {
        Frames(1);
        for (size_t i = 0; i < bodies.size(); ++i) {
            const D3DXVECTOR3 v = bodies[i]->GetLinearVelocityVector();
            fastest[i] = std::max(fastest[i], D3DXVec3Length(&v));
        }
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        const D3DXMATRIX pose = bodies[i]->GetMatrix();
        EXPECT_GT(std::fabs(pose._41), 2.5f) << cases[i].name << ": not in the corner";
        EXPECT_GT(std::fabs(pose._43), 2.5f) << cases[i].name << ": not in the corner";
        EXPECT_LT(fastest[i], 0.05f) << cases[i].name;
    }
}

// Graphs and values that ODE refuses by aborting the process (its assertions are on in the build
// the libraries link): each case runs through the engine for some frames and must leave every
// body with a finite pose, with a report where the channel refused something.
#include <cmath>

#include "mesh_ground.h"
#include "physics/ode_joint.h"

using namespace physics_test;

namespace {
bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}
}  // namespace

class PhysicsSafety : public MeshGroundEngine {
protected:
    Kro_MatrixChannel* Matrix(const D3DXMATRIX& m) {
        auto* channel = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
        channel->SetMatrix(m);
        return channel;
    }
    Kro_FloatChannel* Value(float v) {
        auto* channel = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
        channel->SetFloat(v);
        return channel;
    }
    Kro_ODE_BodyCollision* Sphere(float x, float y, float z) {
        Kro_ODE_BodyCollision* body = Body(Placement(x, y, z));
        ODE_GeometryItem sphere;
        sphere.shapeType = KRO_SHAPE_SPHERE;
        sphere.useBounce = false;
        body->SetGeometryItem(sphere, 0);
        return body;
    }
    Kro_ODE_Hinge* Joint(int type, Kro_ODE_BodyCollision* a, Kro_ODE_BodyCollision* b) {
        auto* joint = static_cast<Kro_ODE_Hinge*>(Make(KRO_ODE_JOINT_GUID, true));
        joint->SetHingeType(type);
        EXPECT_GE(joint->SetChild(a, -1, 0), 0);
        EXPECT_GE(joint->SetChild(b, -1, 1), 0);
        return joint;
    }
    // A report that starts with `text` (the channel's name follows).
    bool Reported(const std::string& text) {
        for (const std::string& report : t.output->Texts())
            if (report.compare(0, text.size(), text) == 0) return true;
        return false;
    }
};

// The mesh's 3D object is placed by an ODE Body, which the collide step reaches through the
// collision object: the body must not move or make geometries while ODE collides the space.
TEST_F(PhysicsSafety, MeshPlacedByABodyCollidesWithoutTouchingTheLockedSpace) {
    // A platform: the mesh body places its own 3D object and rises 0.01 per frame.
    Kro_MatrixChannel* lift = Placement(0, 0, 0);
    Kro_ODE_BodyCollision* platform = Body(lift);
    MeshGround(platform, platform, 1, 20.0f);
    Kro_ODE_BodyCollision* riding = Sphere(3, 1.5f, 2);
    // A floor placed by a dynamic body pinned at its start and switched on after some frames.
    Kro_ODE_BodyCollision* carrier = Body(Placement(40, 5, 0));
    carrier->SetIfDisableForces(true);
    Kro_FloatChannel* enable = Value(0.0f);
    ASSERT_GE(carrier->SetChild(enable, -1, 1), 0);
    MeshGround(carrier, Body(), 1, 20.0f);
    Kro_ODE_BodyCollision* landing = Sphere(43, 8, 2);
    for (int frame = 0; frame < 120; ++frame) {
        D3DXMATRIX at;
        lift->SetMatrix(*D3DXMatrixTranslation(&at, 0, 0.01f * float(frame), 0));
        if (frame == 5) enable->SetFloat(1.0f);
        Frames(1);
    }
    ASSERT_NE(carrier->GetBodyID(), nullptr);
    // The platform is at 1.19 by now (the last frame's lift); the sphere of radius 1 rides on it.
    EXPECT_NEAR(riding->GetMatrix()._42, 2.19f, 0.1f);
    EXPECT_NEAR(landing->GetMatrix()._42, 6.0f, 0.1f);
}

// Joints ODE cannot build: one body on both links (ODE aborts in dJointAttach), and bodies farther
// apart than any anchor can reach from both (ODE would pull them together across that distance in
// one step). No joint, a report, and the bodies move on freely with finite poses.
TEST_F(PhysicsSafety, JointsOdeCannotBuildAreRefusedWithAReport) {
    // 0: the same body; beyond the length bound; beyond a joint's reach (a slider between bodies
    // that far apart gave ODE's solver rows it answered with values that are not a number).
    for (float apart : {0.0f, 1e25f, 2e4f}) {
        const bool sameBody = apart == 0.0f;
        for (int type : {KRO_JOINT_BALL, KRO_JOINT_HINGE, KRO_JOINT_SLIDER, KRO_JOINT_HINGE2}) {
            const float x = 10.0f * float(type) + (sameBody ? 0.0f : apart < 1e6f ? 200.0f : 100.0f);
            Kro_ODE_BodyCollision* body = Body(Placement(x, 0, 0));
            Kro_ODE_BodyCollision* other = sameBody ? body : Body(Placement(x, 0, apart));
            Kro_ODE_Hinge* joint = Joint(type, body, other);
            t.output->Clear();
            Frames(3);
            EXPECT_EQ(joint->GetHingeJointID(), nullptr) << "type " << type << " apart " << apart;
            EXPECT_TRUE(Reported(sameBody ? "ODE Joint: both bodies are the same ODE Body in"
                                          : "ODE Joint: the bodies are too far apart to be joined in"))
                << "type " << type << " apart " << apart;
            EXPECT_LT(body->GetMatrix()._42, 0.0f) << "the body still falls freely";
            Frames(20);
            EXPECT_TRUE(Finite(other->GetMatrix())) << "type " << type << " apart " << apart;
        }
    }
}

// Axes that ODE cannot normalise: the joint keeps its axis and reports. Anchors that are not
// finite are refused too.
TEST_F(PhysicsSafety, JointFramesWithoutUsableAxesAreRefused) {
    D3DXMATRIX flat, nan;
    D3DXMatrixScaling(&flat, 0, 0, 0);
    D3DXMatrixIdentity(&nan);
    nan._22 = std::nanf("");
    nan._41 = std::nanf("");
    struct Case {
        int type;
        const D3DXMATRIX* parent;
        D3DXVECTOR3 rotation;
    } cases[] = {
        {KRO_JOINT_HINGE, &flat, {0, 0, 0}},
        {KRO_JOINT_SLIDER, &flat, {0, 0, 0}},
        {KRO_JOINT_HINGE2, &flat, {0, 0, 0}},
        {KRO_JOINT_HINGE, nullptr, {std::nanf(""), 0, 0}},
        {KRO_JOINT_SLIDER, nullptr, {0, 0, std::nanf("")}},
        {KRO_JOINT_HINGE2, nullptr, {0, std::nanf(""), 0}},
        {KRO_JOINT_BALL, &nan, {0, 0, 0}},
        {KRO_JOINT_HINGE, &nan, {0, 0, 0}},
    };
    float x = 0;
    std::vector<Kro_ODE_BodyCollision*> bodies;
    for (const Case& c : cases) {
        Kro_ODE_BodyCollision* a = Body(Placement(x, 0, 0));
        Kro_ODE_BodyCollision* b = Body(Placement(x + 1, 0, 0));
        x += 10;
        Kro_ODE_Hinge* joint = Joint(c.type, a, b);
        if (c.parent) {
            EXPECT_GE(joint->SetChild(Matrix(*c.parent), -1, 5), 0);
        }
        joint->SetRotation1Vector(c.rotation);
        bodies.push_back(a);
        bodies.push_back(b);
    }
    Frames(20);
    for (Kro_ODE_BodyCollision* body : bodies) EXPECT_TRUE(Finite(body->GetMatrix()));
    EXPECT_TRUE(Reported("ODE Joint: no usable axis in"));
    EXPECT_TRUE(Reported("ODE Joint: no usable anchor in"));
}

// Values that are not finite, from a start matrix, a shape set by a caller or the gravity, never
// reach ODE; the first shape being a plane gives no rotation to read.
TEST_F(PhysicsSafety, ValuesThatAreNotFiniteNeverReachOde) {
    const float nan = std::nanf(""), inf = INFINITY;
    D3DXMATRIX start;
    D3DXMatrixIdentity(&start);
    start._41 = nan;
    Kro_ODE_BodyCollision* nanStart = Body(Matrix(start));
    D3DXMatrixIdentity(&start);
    start._42 = 1e30f;  // finite, but beyond any collision space
    Kro_ODE_BodyCollision* farStart = Body(Matrix(start));
    Kro_ODE_BodyCollision* turned = Body(Placement(10, 0, 0));
    ODE_GeometryItem shape;
    shape.angles = D3DXVECTOR3(nan, inf, 0);
    shape.position = D3DXVECTOR3(nan, 0, 0);
    shape.size = D3DXVECTOR3(inf, 1, 1);
    shape.massValue = nan;
    shape.mu = nan;
    shape.bounce = nan;
    turned->SetGeometryItem(shape, 0);
    Kro_ODE_BodyCollision* neighbour = Body(Placement(10, 0, 0));  // touches the turned one
    Kro_ODE_BodyCollision* plane = Body(Placement(0, -50, 0));
    ODE_GeometryItem planeShape;
    planeShape.shapeType = KRO_SHAPE_PLANE;
    plane->SetGeometryItem(planeShape, 0);
    Frames(3);
    World()->SetGravityVector(D3DXVECTOR3(0, nan, 0));
    World()->SetSoftERP(nan);
    World()->SetWorldCFM(inf);
    Frames(20);
    for (Kro_ODE_BodyCollision* body : {nanStart, turned, neighbour})
        EXPECT_TRUE(Finite(body->GetMatrix())) << body->GetChannelName();
    // Gravity was kept: a free body fell 22 frames' worth.
    EXPECT_LT(neighbour->GetMatrix()._42, -5.0f);
    EXPECT_TRUE(Finite(plane->GetBodyMatrix(true)));
    EXPECT_TRUE(farStart->GetMatrix()._42 > 1e29f);
}

// World settings beyond what ODE's arithmetic survives are refused with a report: a free body
// keeps falling under the old gravity, one fixed step per frame.
TEST_F(PhysicsSafety, WorldSettingsBeyondOdesRangeAreRefused) {
    Kro_ODE_BodyCollision* body = Body(Placement(0, 100, 0));
    Frames(2);
    const float start = body->GetMatrix()._42;
    const float velocity = body->GetLinearVelocityVector().y;
    t.output->Clear();
    Kro_ODE_World* world = World();
    world->SetGravityVector(D3DXVECTOR3(0, -1e30f, 0));
    world->SetTimeFrameStep(1e30f);
    world->SetWorldERP(1e30f);
    world->SetWorldCFM(-1.0f);
    world->SetSoftERP(-5.0f);
    world->SetSoftCFM(1e30f);
    for (const char* what : {"gravity", "time frame step", "world ERP", "world CFM", "soft ERP", "soft CFM"})
        EXPECT_TRUE(Reported(std::string("ODE World: ignored a value ODE cannot take for ") + what)) << what;
    EXPECT_FLOAT_EQ(world->GetSoftERP(), 0.1f);
    EXPECT_FLOAT_EQ(world->GetSoftCFM(), 0.1f);
    Frames(20);
    // Twenty steps of h = 0.05 under g = 9.81: v grows by g h a step, y falls by h v after it.
    const double g = 9.81, h = 0.05, n = 20;
    const double fall = velocity * -h * n + g * h * h * n * (n + 1) / 2;
    EXPECT_NEAR(start - body->GetMatrix()._42, fall, 1e-3);
}

// Shapes with finite but huge or negative sizes, offsets, masses and surface values, dropped on a
// ground plane: each comes to rest on it with a finite pose. A length counts up to the bound of a
// million units, friction below 0 as none, a bounce beyond 1 as 1.
TEST_F(PhysicsSafety, HugeShapeValuesAreBoundedBeforeTheyReachOde) {
    Kro_ODE_BodyCollision* ground = Body();
    ODE_GeometryItem plane;
    plane.shapeType = KRO_SHAPE_PLANE;
    ground->SetGeometryItem(plane, 0);
    struct Case {
        const char* what;
        D3DXVECTOR3 size;
        float mass, mu, slip, bounce;
        float restingHeight;
    } cases[] = {
        {"a box 1e30 long", {3, 1, 1e30f}, 5, 1, 1, 0.5f, 0.5f},
        {"negative friction", {1, 1, 1}, 5, -1, 1, 0.5f, 0.5f},
        {"negative slip", {1, 1, 1}, 5, 1, -1, 0.5f, 0.5f},
        {"a bounce of 1e30", {1, 1, 1}, 5, 1, 1, 1e30f, -1},
        // Taken at the mass bound: the world's constraint mixing lets so heavy a box sink.
        {"a huge mass", {1, 1, 1}, 1e30f, 1, 1, 0.5f, -1},
        {"a tiny mass", {1, 1, 1}, 1e-30f, 1, 1, 0.5f, 0.5f},
    };
    std::vector<Kro_ODE_BodyCollision*> bodies;
    float x = -100;  // the long box lies alone along z
    for (const Case& c : cases) {
        Kro_ODE_BodyCollision* body = Body(Placement(x, 2, 0));
        x = x < 0 ? 0 : x + 10;
        ODE_GeometryItem box;
        box.size = c.size;
        box.massValue = c.mass;
        box.mu = c.mu;
        box.slip = c.slip;
        box.bounce = c.bounce;
        body->SetGeometryItem(box, 0);
        bodies.push_back(body);
    }
    // A sphere far larger than the bound (it rests on the plane at the bound), and a body whose
    // shape is offset beyond it.
    Kro_ODE_BodyCollision* ball = Body(Placement(1e7f, 1e6f + 2, 0));
    ODE_GeometryItem sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    sphere.radius = 1e30f;
    ball->SetGeometryItem(sphere, 0);
    Kro_ODE_BodyCollision* offset = Body(Placement(-5000, 2, 0));
    ODE_GeometryItem far;
    far.position = D3DXVECTOR3(0, 0, 1e30f);
    offset->SetGeometryItem(far, 0);
    Frames(100);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const D3DXMATRIX m = bodies[i]->GetMatrix();
        EXPECT_TRUE(Finite(m)) << cases[i].what;
        if (cases[i].restingHeight > 0) {
            EXPECT_NEAR(m._42, cases[i].restingHeight, 0.05f) << cases[i].what;
        }
    }
    EXPECT_NEAR(ball->GetMatrix()._42, 1e6f, 1.0f);
    EXPECT_TRUE(Finite(offset->GetMatrix()));
}

// Joints whose anchors lie far beyond their bodies, and stops, motors and softness beyond ODE's
// ranges (through the setters and the linked values): every pose stays finite, the anchor is
// refused with a report.
TEST_F(PhysicsSafety, HugeJointValuesAreBoundedBeforeTheyReachOde) {
    std::vector<Kro_ODE_BodyCollision*> bodies;
    std::vector<Kro_ODE_Hinge*> joints;
    float x = 0;
    for (int type : {KRO_JOINT_BALL, KRO_JOINT_HINGE, KRO_JOINT_SLIDER, KRO_JOINT_HINGE2}) {
        Kro_ODE_BodyCollision* a = Body(Placement(x, 0, 0));
        Kro_ODE_BodyCollision* b = Body(Placement(x + 1, 0, 0));
        x += 10;
        Kro_ODE_Hinge* joint = Joint(type, a, b);
        joint->SetHingeUseAngle(true);
        joint->SetHingeUseMotor(true);
        joint->SetHingeLowAngle(1e30f);
        joint->SetHingeHiAngle(-1e30f);
        joint->SetHinge2ERP(1e30f);
        joint->SetHinge2CFM(-1e30f);
        joint->SetHingeFudgeFactor(1e30f);
        joint->SetBounceStop(1e30f);
        for (int link : {2, 3, 4, 6}) {
            EXPECT_GE(joint->SetChild(Value(link == 3 ? -1e30f : 1e30f), -1, link), 0);
        }
        bodies.push_back(a);
        bodies.push_back(b);
        joints.push_back(joint);
    }
    Kro_ODE_BodyCollision* a = Body(Placement(x, 0, 0));
    Kro_ODE_BodyCollision* b = Body(Placement(x + 1, 0, 0));
    Joint(KRO_JOINT_BALL, a, b)->SetPositionVector(D3DXVECTOR3(1e30f, 0, 0));
    bodies.push_back(a);
    bodies.push_back(b);
    Frames(40);
    for (Kro_ODE_BodyCollision* body : bodies) EXPECT_TRUE(Finite(body->GetMatrix()));
    EXPECT_TRUE(Reported("ODE Joint: no usable anchor in"));
}

// Boxes with an edge of length 0 (ODE takes them, but its box-box test cannot cull the contacts
// of a face without area): boxes flat along each axis, a little turned, dropped on a mesh ground
// and on a static box, with a unit box dropped on them. All come to rest with a finite pose.
TEST_F(PhysicsSafety, FlatBoxesCollideWithMeshesAndBoxes) {
    MeshGround(nullptr, Body(), 8, 4.0f);
    std::vector<Kro_ODE_BodyCollision*> bodies;
    float x = -12;
    for (bool onMesh : {true, false}) {
        for (D3DXVECTOR3 flat : {D3DXVECTOR3(0, 2, 2), D3DXVECTOR3(2, 0, 2), D3DXVECTOR3(0.5f, 2, 0), D3DXVECTOR3(0, 0, 2)}) {
            const float z = onMesh ? 0.0f : 40.0f;
            if (!onMesh) {
                Kro_ODE_BodyCollision* floor = Body(Placement(x, -0.5f, z));
                floor->SetIfUseDynamics(false);
                ODE_GeometryItem slab;
                slab.size = D3DXVECTOR3(4, 1, 4);
                floor->SetGeometryItem(slab, 0);
            }
            D3DXMATRIX at, turn;
            D3DXMatrixRotationYawPitchRoll(&turn, 0.3f, 0.05f, 0.05f);
            D3DXMatrixTranslation(&at, x, 1.5f, z);
            Kro_ODE_BodyCollision* flatBody = Body(Matrix(turn * at));
            ODE_GeometryItem box;
            box.size = flat;
            flatBody->SetGeometryItem(box, 0);
            bodies.push_back(flatBody);
            bodies.push_back(Body(Placement(x + 0.2f, 3.5f, z + 0.1f)));
            x += 6;
        }
    }
    Frames(60);
    for (Kro_ODE_BodyCollision* body : bodies) EXPECT_TRUE(Finite(body->GetMatrix()));
}

// Start matrices that are no rotation: sheared, collapsed, mirrored. ODE cannot take them (it
// aborts making a quaternion of one); the body is squared up, keeping the first axis, and a
// matrix with nothing to keep turns nothing.
TEST_F(PhysicsSafety, StartMatricesThatAreNoRotationAreSquaredUp) {
    auto rows = [](D3DXVECTOR3 x, D3DXVECTOR3 y, D3DXVECTOR3 z) {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        const D3DXVECTOR3* r[3] = {&x, &y, &z};
        for (int row = 0; row < 3; ++row) m(row, 0) = r[row]->x, m(row, 1) = r[row]->y, m(row, 2) = r[row]->z;
        return m;
    };
    struct Case {
        const char* what;
        D3DXMATRIX start;
        D3DXVECTOR3 firstAxis;
    } cases[] = {
        {"sheared", rows({0, 10, -1}, {0, 1, 0}, {0, 0, 3}), {0, 0.995037f, -0.0995037f}},
        {"collapsed", rows({2, 0, 0}, {2, 0, 0}, {0, 0, 1}), {1, 0, 0}},
        {"mirrored", rows({0, 1, 0}, {1, 0, 0}, {0, 0, 1}), {0, 1, 0}},
        {"flattened to a line", rows({0, 0, 0}, {0, 5, 0}, {0, 0, 0}), {1, 0, 0}},
    };
    std::vector<Kro_ODE_BodyCollision*> bodies;
    float x = 0;
    for (Case& c : cases) {
        c.start._41 = x;
        x += 10;
        bodies.push_back(Body(Matrix(c.start)));
    }
    Frames(2);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const D3DXMATRIX m = bodies[i]->GetBodyMatrix(false);
        ASSERT_TRUE(Finite(m)) << cases[i].what;
        D3DXVECTOR3 axes[3], cross;
        for (int row = 0; row < 3; ++row) axes[row] = D3DXVECTOR3(m(row, 0), m(row, 1), m(row, 2));
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(axes[0][axis], cases[i].firstAxis[axis], 1e-4f) << cases[i].what;
        D3DXVec3Cross(&cross, &axes[0], &axes[1]);
        EXPECT_NEAR(D3DXVec3Dot(&axes[0], &axes[1]), 0.0f, 1e-4f) << cases[i].what;
        EXPECT_NEAR(D3DXVec3Dot(&cross, &axes[2]), 1.0f, 1e-4f) << cases[i].what;
    }
}

// Bodies overlapping at one place, with shapes a million units long and masses beyond the bounds:
// every shape weighs within the mass bounds, so that each body's inertia matches its shapes (a
// body keeping ODE's unit mass behind a shape a million units long gives the solver rows it
// cannot tell from 0, and the step aborts on a rotation that is not a number).
TEST_F(PhysicsSafety, OverlappingHugeShapesWithMassesBeyondTheBoundsStayFinite) {
    ODE_GeometryItem box, sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    std::vector<Kro_ODE_BodyCollision*> bodies;
    auto add = [&](std::initializer_list<ODE_GeometryItem> shapes) {
        Kro_ODE_BodyCollision* body = Body();
        int i = 0;
        for (const ODE_GeometryItem& shape : shapes) body->SetGeometryItem(shape, i++);
        bodies.push_back(body);
    };
    ODE_GeometryItem slab = box, big = sphere, heavy = sphere, tall = box, zeroMass = box;
    slab.size = D3DXVECTOR3(1e30f, 3.4e38f, 1);
    big.radius = 1e30f;
    heavy.massValue = 1e30f;
    tall.size = D3DXVECTOR3(0.5f, 1e30f, 0.5f);
    zeroMass.massValue = 0;
    add({slab});
    add({big, box});
    add({heavy, box, tall});
    add({zeroMass, sphere});
    Frames(20);
    for (Kro_ODE_BodyCollision* body : bodies) EXPECT_TRUE(Finite(body->GetMatrix()));
}

// A world constraint mixing of 0 (or next to it) makes the contacts of overlapping bodies a
// system ODE's solver cannot solve: the step ends with rotations that are not a number, and ODE
// aborts. It is refused with a report, and overlapping bodies part with finite poses.
TEST_F(PhysicsSafety, HardConstraintMixingIsRefused) {
    ODE_GeometryItem box, sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    std::vector<Kro_ODE_BodyCollision*> bodies;
    for (float x : {0.0f, 10.0f}) {
        Kro_ODE_BodyCollision* a = Body(Placement(x, 0, 0));
        a->SetGeometryItem(box, 0);
        a->SetGeometryItem(box, 1);
        Kro_ODE_BodyCollision* b = Body(Placement(x, 0, 0));
        b->SetGeometryItem(sphere, 0);
        b->SetGeometryItem(box, 1);
        bodies.push_back(a);
        bodies.push_back(b);
    }
    for (float cfm : {0.0f, 1e-30f}) {
        t.output->Clear();
        World()->SetWorldCFM(cfm);
        EXPECT_TRUE(Reported("ODE World: ignored a value ODE cannot take for world CFM")) << cfm;
    }
    Frames(40);
    for (Kro_ODE_BodyCollision* body : bodies) EXPECT_TRUE(Finite(body->GetMatrix()));
}

// A body carrying the mesh of a 3D object it places itself, directly or through a static ODE Body
// without shapes that takes its start from it. The triangles move with the body: a push from them would drive it
// on without end. Like two shapes of one body, they never collide with it; the body falls as a
// body without a mesh does.
TEST_F(PhysicsSafety, ABodyNeverCollidesWithTheMeshItPlaces) {
    Kro_ODE_BodyCollision* free = Body(Placement(20, 0, 0));
    Kro_ODE_BodyCollision* direct = Body(Placement(0, 0, 0));
    MeshGround(direct, Body(), 2, 2.0f);
    Kro_ODE_BodyCollision* chained = Body(Placement(-20, 0, 0));
    Kro_ODE_BodyCollision* placer = Body(static_cast<Kro_MatrixChannel*>(static_cast<Vek_Channel*>(chained)));
    placer->SetIfUseDynamics(false);
    placer->RemoveGeometryItem(0);
    MeshGround(placer, Body(), 2, 2.0f);
    Frames(10);
    const float fallen = free->GetMatrix()._42;
    ASSERT_LT(fallen, -0.5f);
    EXPECT_FLOAT_EQ(direct->GetMatrix()._42, fallen);
    EXPECT_FLOAT_EQ(chained->GetMatrix()._42, fallen);
}

// A needle a ten-thousandth thick and a million long, as light as a shape may be and pinned to
// its start, through a unit box that rests on a mesh ground: the needle's inertia about its own
// axis was next to nothing, and the contacts of the box, half a unit off that axis, gave ODE's
// solver a system it aborted on.
TEST_F(PhysicsSafety, ALightNeedleThroughABoxStaysFinite) {
    Kro_MatrixChannel* at = Placement(0, 0.5f, 0);
    Kro_ODE_BodyCollision* needle = Body(at);
    ODE_GeometryItem thin;
    thin.size = D3DXVECTOR3(0, 0, 1e8f);
    thin.massValue = -0.001f;
    thin.useBounce = false;
    needle->SetGeometryItem(thin, 0);
    needle->SetIfDisableForces(true);
    Frames(2);
    Kro_ODE_BodyCollision* box = Body(at);
    ODE_GeometryItem unit;
    unit.useBounce = false;
    box->SetGeometryItem(unit, 0);
    MeshGround(Placement(0.5f, 0.5f, 0.5f), Body(), 1, 1.0f);
    Frames(20);
    EXPECT_TRUE(Finite(needle->GetMatrix()));
    EXPECT_TRUE(Finite(box->GetMatrix()));
}

// Two shapes of a body in one place meet what lies under them at the same points: their contacts
// are made once. A body of two coinciding boxes sinks as deep into a soft floor as one box of
// their mass (repeated contacts held it twice as stiffly, and ODE's solver could not always solve
// a system of them and aborted).
TEST_F(PhysicsSafety, CoincidingShapesMakeTheirContactsOnce) {
    World()->SetSoftCFM(0.001f);
    ODE_GeometryItem floor;
    floor.size = D3DXVECTOR3(20, 1, 20);
    floor.useBounce = false;
    Kro_ODE_BodyCollision* ground = Body(Placement(0, -0.5f, 0));
    ground->SetIfUseDynamics(false);
    ground->SetGeometryItem(floor, 0);
    ODE_GeometryItem half, whole;
    half.useBounce = whole.useBounce = false;
    half.massValue = 0.5f * whole.massValue;
    Kro_ODE_BodyCollision* one = Body(Placement(-3, 0.5f, 0));
    one->SetGeometryItem(whole, 0);
    Kro_ODE_BodyCollision* two = Body(Placement(3, 0.5f, 0));
    two->SetGeometryItem(half, 0);
    two->SetGeometryItem(half, 1);
    Frames(60);
    const float resting = one->GetMatrix()._42;
    ASSERT_LT(resting, 0.499f) << "the soft floor gives";
    ASSERT_GT(resting, 0.4f);
    EXPECT_NEAR(two->GetMatrix()._42, resting, 1e-4f);
}

// Two joints between the same two bodies close a loop: their rows repeat each other in part, and
// ODE's solver tells the repeats apart only by the world CFM. Through a needle a ten-thousandth
// thick and as light as a shape may be, the rows were beyond what that mixing holds and the step
// ended with rotations that were not a number (ODE aborted): the joint that closes the loop is
// left out, with a report, and the other still holds. Between ordinary bodies the loop is solved
// as it was: both joints take part and nothing is reported.
TEST_F(PhysicsSafety, AJointClosingALoopThroughANeedleIsLeftOut) {
    struct Case {
        bool needle;
        const char* name;
    };
    for (const Case& c : {Case{true, "needle"}, Case{false, "unit box"}}) {
        const float x = c.needle ? 0.0f : 10.0f;
        Kro_ODE_BodyCollision* anchor = Body(Placement(x, 0, 0));
        anchor->SetIfDisableForces(true);
        Kro_ODE_BodyCollision* held = Body(Placement(x, 0.5f, 0));
        ODE_GeometryItem shape;
        shape.useBounce = false;
        if (c.needle) {
            shape.size = D3DXVECTOR3(0, 0, 1);
            shape.massValue = -0.001f;
        }
        held->SetGeometryItem(shape, 0);
        Kro_ODE_Hinge* slider = Joint(KRO_JOINT_SLIDER, anchor, held);
        Kro_ODE_Hinge* hinge2 = Joint(KRO_JOINT_HINGE2, held, anchor);
        hinge2->SetPositionVector(D3DXVECTOR3(x, 0.5f, 0));
        t.output->Clear();
        Frames(40);
        ASSERT_NE(slider->GetHingeJointID(), nullptr) << c.name;
        ASSERT_NE(hinge2->GetHingeJointID(), nullptr) << c.name;
        EXPECT_EQ(Reported("ODE World: a joint that closes a loop"), c.needle) << c.name;
        EXPECT_EQ(dJointIsEnabled(hinge2->GetHingeJointID()) != 0, !c.needle) << c.name;
        EXPECT_TRUE(Finite(held->GetMatrix())) << c.name;
        EXPECT_TRUE(dJointIsEnabled(slider->GetHingeJointID())) << c.name;
    }
}

// A pinned body is put at its start matrix every frame, wherever that is: moved a joint's reach
// away from the body it holds, the joint would pull that body across the distance in a step, and
// rows with such a lever drove the bodies beyond every bound until a step ended with rotations
// that were not a number. The joint is left out while its bodies are that far apart, with a
// report, and takes part again once they are back within reach.
TEST_F(PhysicsSafety, AJointWhoseBodiesMoveBeyondItsReachIsLeftOut) {
    Kro_MatrixChannel* start = Placement(0, 0, 0);
    Kro_ODE_BodyCollision* pinned = Body(start);
    pinned->SetIfDisableForces(true);
    Kro_ODE_BodyCollision* hanging = Body(Placement(0, -2, 0));
    Kro_ODE_Hinge* ball = Joint(KRO_JOINT_BALL, pinned, hanging);
    Frames(3);
    ASSERT_NE(ball->GetHingeJointID(), nullptr);
    t.output->Clear();
    D3DXMATRIX far;
    start->SetMatrix(*D3DXMatrixTranslation(&far, 2e4f, 0, 0));
    Frames(5);
    EXPECT_TRUE(Reported("ODE World: a joint whose bodies are too far apart is left out"));
    EXPECT_FALSE(dJointIsEnabled(ball->GetHingeJointID()));
    EXPECT_NEAR(hanging->GetMatrix()._41, 0.0f, 1e-3f) << "the hanging body is not pulled across";
    EXPECT_TRUE(Finite(hanging->GetMatrix()));
    D3DXMATRIX back;
    start->SetMatrix(*D3DXMatrixTranslation(&back, 0, 0, 0));
    Frames(2);
    EXPECT_TRUE(dJointIsEnabled(ball->GetHingeJointID()));
}

// ODE's solver cannot solve every system it is given, and ODE ends the process on a check its
// step fails. The world abandons such a step instead: every body goes back to where it was
// before it, with one report, and stepping goes on once the cause is gone. The cause here is a
// body with a shape that a third-party library made through the world and gave a turn that is
// not a number.
TEST_F(PhysicsSafety, AStepOdeCannotTakeIsLeftOut) {
    Kro_ODE_BodyCollision* falling = Sphere(0, 10, 0);
    Frames(2);
    dBodyID broken = World()->GetNewBody();
    ASSERT_NE(broken, nullptr);
    dGeomID shape = World()->CreateSphere(0.5f, true);
    dGeomSetBody(shape, broken);
    dBodySetPosition(broken, 100, 0, 0);
    dBodySetAngularVel(broken, NAN, 0, 0);
    const float before = falling->GetMatrix()._42;
    t.output->Clear();
    Frames(3);
    EXPECT_TRUE(Reported("ODE World: a step ODE could not take was left out"));
    size_t reports = 0;
    for (const std::string& report : t.output->Texts())
        reports += report.find("could not take") != std::string::npos;
    EXPECT_EQ(reports, 1u) << "one report while the steps fail";
    EXPECT_FLOAT_EQ(falling->GetMatrix()._42, before) << "the failed steps moved nothing";
    dBodySetAngularVel(broken, 0, 0, 0);
    Frames(3);
    EXPECT_LT(falling->GetMatrix()._42, before - 0.01f) << "stepping goes on";
    dGeomDestroy(shape);
    dBodyDestroy(broken);
}

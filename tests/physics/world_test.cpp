// The ODE World through the engine: its type, its event registration, the stepping modes, gravity,
// the surface its contact callback gives a pair of shapes, and the bookkeeping of its contacts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../../channels/physics/ode_world/world_contacts.h"
#include "physics/ode_values.h"
#include "physics_fixture.h"

using namespace physics_test;

TEST(OdeWorldLibrary, TypeRecordMarksTheSingleton) {
    TestEngine t(TestEngine::CopyInstall());
    ChannelType type = t.ext->GetDLLType((t.installDir + "/channels/589743B6-5C3C-000C-7557-31F3EA2E45EC.so").c_str());
    EXPECT_STREQ(type.name, "ODE World");
    EXPECT_EQ(type.type, KRO_ODE_WORLD_GUID);
    EXPECT_EQ(type.baseType, KRO_ODE_WORLD_GUID);
    EXPECT_EQ(type.flag, 1);
    EXPECT_EQ(type.channelVersion, 0);
    EXPECT_EQ(type.interfaceVersion, 32);
    t.Shutdown();
    std::filesystem::remove_all(t.installDir);
}

class OdeWorld : public PhysicsEngine {};

TEST_F(OdeWorld, IsOneUniqueChannelThatStepsOnEveryFrameEvent) {
    Kro_ODE_World* world = World();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(World(), world);
    EXPECT_STREQ(world->GetChannelName(), "ODE World");
    dBodyID body = world->GetNewBody();
    Frames(3);
    // Three frames of 1/25 s, each 0.05 s of ODE time, under gravity 9.81.
    EXPECT_NEAR(dBodyGetLinearVel(body)[1], -9.81 * 0.15, 1e-6);
    EXPECT_EQ(world->GetFrameCalculateCount(), 1);
    dBodyDestroy(body);
}

TEST_F(OdeWorld, DeletedWorldLeavesNoEventRegistration) {
    // A private world made through the engine registers for event 0 at its one-time initialisation.
    auto* world = static_cast<Kro_ODE_World*>(t.Create(KRO_ODE_WORLD_GUID));
    ASSERT_NE(world, nullptr);
    dBodyID body = world->GetNewBody();
    Frames(2);
    EXPECT_LT(dBodyGetLinearVel(body)[1], 0.0);
    delete world;
    // A registration left behind would call into the freed channel here.
    Frames(3);
    SUCCEED();
}

TEST_F(OdeWorld, VariableModeStepsWithTheFrameTimeAndNeverByZero) {
    Kro_ODE_World* world = World();
    world->SetTimeFrameStep(0.0f);  // every step is 0 s of ODE time
    dBodyID body = world->GetNewBody();
    Frames(2);
    EXPECT_EQ(world->GetFrameCalculateCount(), 1);
    EXPECT_EQ(dBodyGetLinearVel(body)[1], 0.0);
    world->SetTimeFrameStep(0.1f);
    world->SetGravityVector(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_NEAR(dBodyGetLinearVel(body)[0], 0.1, 1e-6);
    dBodyDestroy(body);
}

TEST_F(OdeWorld, FixedModeKeepsTheRemainderAndClampsItsFrequency) {
    Kro_ODE_World* world = World();
    world->SetFrameFrequency(25);
    // t = 1 frame = 0.04 s per frame: the first frame fills the accumulator to exactly one step.
    Frames(1);
    EXPECT_EQ(world->GetFrameCalculateCount(), 0);
    Frames(1);
    EXPECT_EQ(world->GetFrameCalculateCount(), 1);
    world->SetFrameFrequency(100);  // 0.04 s carried over plus 0.04 s: about 7 steps of 0.01 s
    Frames(1);
    EXPECT_GE(world->GetFrameCalculateCount(), 7);
    EXPECT_LE(world->GetFrameCalculateCount(), 8);

    dBodyID body = world->GetNewBody();
    world->SetFrameFrequency(-5);  // variable mode
    Frames(1);
    EXPECT_EQ(world->GetFrameCalculateCount(), 1);
    EXPECT_NEAR(dBodyGetLinearVel(body)[1], -9.81 * 0.05, 1e-6);
    world->SetFrameFrequency(500);  // 200 steps per second: 8 in 0.04 s
    Frames(2);
    EXPECT_GE(world->GetFrameCalculateCount(), 7);
    EXPECT_LE(world->GetFrameCalculateCount(), 9);
    dBodyDestroy(body);
}

class OdeWorldLongFrames : public PhysicsEngine {
protected:
    OdeWorldLongFrames() : PhysicsEngine(TestEngine::CopyInstall(), "250") {}  // 10 s per frame
};

TEST_F(OdeWorldLongFrames, FixedModeCatchesUpAtMostTwoSeconds) {
    Kro_ODE_World* world = World();
    world->SetFrameFrequency(10);
    Frames(1);
    EXPECT_GE(world->GetFrameCalculateCount(), 19);
    EXPECT_LE(world->GetFrameCalculateCount(), 20);
}

TEST_F(OdeWorld, JointWrappersIgnoreANullJointAndBallsGoToTheOwnWorld) {
    Kro_ODE_World* world = World();
    double result[3] = {7, 7, 7};
    world->JointSetHingeParam(nullptr, dParamLoStop, 1.0);
    world->JointAttach(nullptr, nullptr, nullptr);
    world->JointGetHingeAxis(nullptr, result);
    EXPECT_EQ(result[0], 7);
    EXPECT_EQ(world->JointGetHinge2Angle1(nullptr), 0.0);
    EXPECT_EQ(world->JointGetHinge2Angle2Rate(nullptr), 0.0);
    world->JointDestroy(nullptr);

    dWorldID other = dWorldCreate();
    dJointGroupID otherGroup = dJointGroupCreate(0);
    dJointID ball = world->JointCreateBall(other, otherGroup);
    ASSERT_NE(ball, nullptr);
    dBodyID a = world->GetNewBody(), b = world->GetNewBody();
    world->JointAttach(ball, a, b);  // bodies of the channel's world: the joint is there too
    world->JointSetBallAnchor(ball, 1, 2, 3);
    world->JointGetBallAnchor(ball, result);
    EXPECT_NEAR(result[1], 2.0, 1e-9);
    dJointGroupEmpty(otherGroup);  // the ball is in no group: it survives
    EXPECT_TRUE(dAreConnected(a, b));
    world->JointDestroy(ball);
    EXPECT_FALSE(dAreConnected(a, b));
    dJointGroupDestroy(otherGroup);
    dWorldDestroy(other);
}

TEST_F(OdeWorld, ShapeFactoriesRefuseWhatOdeWouldAbortOn) {
    Kro_ODE_World* world = World();
    dGeomID sphere = world->CreateSphere(0.0f, false);
    EXPECT_EQ(dGeomSphereGetRadius(sphere), 1.0);
    dGeomID negative = world->CreateSphere(-2.0f, false);
    EXPECT_EQ(dGeomSphereGetRadius(negative), 1.0);
    dGeomID box = world->CreateBox(1.0f, -1.0f, std::nanf(""), true);
    dVector3 lengths;
    dGeomBoxGetLengths(box, lengths);
    // Edges of 0 or less, or not finite, are the shortest edge ODE's box-box test can cull.
    EXPECT_EQ(lengths[0], 1.0);
    EXPECT_EQ(lengths[1], 1e-4);
    EXPECT_EQ(lengths[2], 1e-4);
    EXPECT_EQ(dGeomGetSpace(box), world->GetSpaceID());
    EXPECT_EQ(dGeomGetSpace(sphere), nullptr);
    dGeomDestroy(sphere);
    dGeomDestroy(negative);
    dGeomDestroy(box);
}

TEST_F(OdeWorld, ContactSurfaceMixesTheTwoShapes) {
    Kro_ODE_World* world = World();
    world->SetSoftERP(0.2f);
    world->SetSoftCFM(0.01f);
    auto item = [](bool useBounce, float bounce, float velocity, float mu, float slip) {
        ODE_GeometryItem i;
        i.useBounce = useBounce;
        i.bounce = bounce;
        i.bounceVelocity = velocity;
        i.mu = mu;
        i.slip = slip;
        return i;
    };
    struct Case {
        ODE_GeometryItem a, b;
        bool bounceMode, softMode;
        double bounce, velocity, mu, slip;
    } cases[] = {
        {item(true, 0.2f, 0.1f, 0.3f, 0.1f), item(true, 0.6f, 0.3f, 1.0f, 1.0f), true, false, 0.4, 0.2, 0.3, 1.0},
        {item(false, 0.2f, 0.1f, 1.0f, 0.0f), item(true, 0.6f, 0.3f, 1.0f, 0.0f), true, false, 0.6, 0.3, 1.0, 0.0},
        {item(true, 0.2f, 0.1f, 2.0f, 0.5f), item(false, 0.6f, 0.3f, 0.5f, 0.0f), true, false, 0.2, 0.1, 0.5, 0.5},
        {item(false, 0.2f, 0.1f, 1.0f, 0.0f), item(false, 0.6f, 0.3f, 1.0f, 0.0f), false, true, 0.0, 0.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        dSurfaceParameters s = world_contacts::ContactSurface(world, c.a, c.b);
        EXPECT_EQ((s.mode & dContactBounce) != 0, c.bounceMode);
        EXPECT_EQ((s.mode & dContactSoftERP) != 0, c.softMode);
        EXPECT_EQ((s.mode & dContactSoftCFM) != 0, c.softMode);
        EXPECT_EQ(s.mode & (dContactApprox1 | dContactSlip1 | dContactSlip2),
                  dContactApprox1 | dContactSlip1 | dContactSlip2);
        EXPECT_NEAR(s.bounce, c.bounce, 1e-6);
        EXPECT_NEAR(s.bounce_vel, c.velocity, 1e-6);
        EXPECT_NEAR(s.mu, c.mu, 1e-6);
        EXPECT_EQ(s.mu2, 0.0);
        EXPECT_NEAR(s.slip1, c.slip, 1e-6);
        EXPECT_NEAR(s.slip2, c.slip, 1e-6);
        EXPECT_NEAR(s.soft_erp, 0.2, 1e-6);
        EXPECT_NEAR(s.soft_cfm, 0.01, 1e-6);
    }
    // Without both soft values the mode has no softness even when neither bounces.
    world->SetSoftCFM(0.0f);
    EXPECT_EQ(world_contacts::ContactSurface(world, cases[3].a, cases[3].b).mode & dContactSoftERP, 0);
}

// The world keeps its table of contact pairs from one collide to the next: a pair met in an
// earlier collide (its last contact an index into that collide's list) must be new again, and the
// table keeps every pair through its growth.
TEST_F(OdeWorld, ContactPairsStartAnewInEveryCollide) {
    world_contacts::Collide collide(World());
    auto body = [](size_t i) { return reinterpret_cast<dBodyID>(uintptr_t(64 * (i + 1))); };
    for (int round = 0; round < 3; ++round) {
        collide.Begin();
        const size_t count = round == 1 ? 300 : 3000;  // the table grows twice in the first round
        for (size_t i = 0; i < count; ++i) {
            world_contacts::Collide::Pair& pair = collide.Find(body(i), body(i + 1));
            ASSERT_EQ(pair.last, -1) << "round " << round << ", pair " << i;
            pair.last = int32_t(i);
        }
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(collide.Find(body(i), body(i + 1)).last, int32_t(i));
        EXPECT_EQ(collide.Find(body(1), body(0)).last, -1) << "the pair's order counts";
    }
}

// The world works out a contact's rows only where they may be refused or raise its mixing: the
// bound it takes instead must be at least every row (along the normal and across it), for bodies
// of any shape and turn, far and near points, and directions up to the longest a contact may
// have; a contact the bound takes must be one the exact rows take, and a surface whose mixing the
// bound says holds must be left as it is by the exact rows.
TEST_F(OdeWorld, ContactRowsBoundEveryFrictionRow) {
    struct Shape {
        double mass, x, y, z;
    } shapes[] = {{5, 1, 1, 1}, {1e-6, 1e-4, 1e-4, 1e-4}, {1e9, 1e6, 1e6, 1e6}, {1, 1e-4, 1, 1e6}, {0.01, 10, 0.001, 3}};
    const double turns[][3] = {{0, 0, 0}, {0.3, 1.2, -2.0}, {3.1, -0.7, 0.01}};
    const double points[][3] = {{0, 0, 0}, {0.5, -0.5, 0.5}, {1e3, 2, -7}, {-1e5, 1e5, 3e4}, {1e-9, 0, -1e-9}};
    const double normals[][3] = {{0, 1, 0}, {0.6, -0.8, 0}, {1.4, 0, 0}, {0.5, 0.5, -0.5}, {-0.1, 0.7, 0.7}, {0.8, 0.8, 0.6}};
    // The surfaces: the shape record's defaults under the world's CFM, soft contacts, and a slip
    // far below the default.
    struct Surface {
        dSurfaceParameters parameters;
        double worldCFM;
    };
    std::vector<Surface> surfaces(3, Surface{dSurfaceParameters{}, 1e-5});
    for (Surface& surface : surfaces) {
        surface.parameters.mode = dContactApprox1 | dContactSlip1 | dContactSlip2 | dContactBounce;
        surface.parameters.mu = 1;
        surface.parameters.slip1 = surface.parameters.slip2 = 1;
    }
    surfaces[1].parameters.mode = dContactApprox1 | dContactSlip1 | dContactSlip2 | dContactSoftERP | dContactSoftCFM;
    surfaces[1].parameters.soft_cfm = 0.1;
    surfaces[2].parameters.slip1 = surfaces[2].parameters.slip2 = 1e-9;
    int taken = 0, refused = 0, held = 0;
    for (const Shape& s : shapes)
        for (const auto& turn : turns) {
            dBodyID body = World()->GetNewBody();
            dMass mass;
            dMassSetBox(&mass, 1.0, s.x, s.y, s.z);
            dMassAdjust(&mass, s.mass);
            dBodySetMass(body, &mass);
            dBodySetPosition(body, 2, -3, 4);
            dMatrix3 R;
            dRFromEulerAngles(R, turn[0], turn[1], turn[2]);
            dBodySetRotation(body, R);
            const physics::ContactRows rows(body);
            for (const auto& p : points)
                for (const auto& n : normals) {
                    const dReal at[3] = {2 + p[0], -3 + p[1], 4 + p[2]};
                    dVector3 normal = {n[0], n[1], n[2], 0};
                    dVector3 along1, along2;
                    dPlaneSpace(normal, along1, along2);
                    const double most = rows.Most(at);
                    for (const dReal* d : {normal, along1, along2})
                        EXPECT_GE(most, rows.Row(at, d)) << s.mass << " " << p[0] << " " << n[0];
                    double row = 0.0;
                    const bool added = rows.Add(at, normal, row);
                    if (rows.Takes(most)) {
                        EXPECT_TRUE(added) << s.mass << " " << p[0] << " " << n[0];
                    }
                    taken += rows.Takes(most);
                    refused += !added;
                    for (const Surface& surface : surfaces) {
                        if (!physics::MixingHolds(surface.parameters, surface.worldCFM, most)) continue;
                        dSurfaceParameters bounded = surface.parameters;
                        physics::BoundContactMixing(bounded, surface.worldCFM, row,
                                                    std::max(rows.Row(at, along1), rows.Row(at, along2)));
                        EXPECT_EQ(std::memcmp(&bounded, &surface.parameters, sizeof bounded), 0)
                            << s.mass << " " << p[0] << " " << n[0];
                        ++held;
                    }
                }
            dBodyDestroy(body);
        }
    // The cases reach both sides of each rule.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(held, 0);
    EXPECT_EQ(physics::ContactRows(nullptr).Most(nullptr), 0.0);
    EXPECT_TRUE(physics::ContactRows(nullptr).Takes(0.0));
}

// A row of spheres on a ground plane, each overlapping the next a little, is one island of six
// rows a sphere (a contact with the plane and one with the next sphere, three rows each). ODE's
// exact step solves a row of 40 spheres (about 240 rows) within the world's bound; a row of 60
// (about 360 rows) is beyond it, so the world takes its steps with ODE's iterative step and says
// so once. Both rows stay on the plane.
struct SphereRow {
    int spheres;
    bool iterative;
};
// A ground plane, and how often the world has said that it took a step iteratively.
class IslandScene : public OdeWorld {
protected:
    void Ground() {
        ODE_GeometryItem plane;
        plane.shapeType = KRO_SHAPE_PLANE;
        Body()->SetGeometryItem(plane, 0);
    }
    int IterativeReports() {
        const char* report = "ODE World: bodies touching or joined in one group hold more constraint rows";
        int reports = 0;
        for (const std::string& text : t.output->Texts()) reports += text.compare(0, std::strlen(report), report) == 0;
        return reports;
    }
};
class OdeWorldIslands : public IslandScene, public testing::WithParamInterface<SphereRow> {};

TEST_P(OdeWorldIslands, ALargeIslandIsSteppedIterativelyWithOneReport) {
    const SphereRow c = GetParam();
    Ground();
    ODE_GeometryItem sphere;
    sphere.shapeType = KRO_SHAPE_SPHERE;
    sphere.radius = 0.5f;
    std::vector<Kro_ODE_BodyCollision*> row;
    for (int i = 0; i < c.spheres; ++i) {
        row.push_back(Body(Placement(0.98f * float(i), 0.49f, 0)));
        row.back()->SetGeometryItem(sphere, 0);
    }
    Frames(30);
    EXPECT_EQ(IterativeReports(), c.iterative ? 1 : 0);
    for (int i = 0; i < c.spheres; ++i) {
        const D3DXMATRIX m = row[size_t(i)]->GetMatrix();
        EXPECT_NEAR(m._42, 0.5f, 0.02f) << "sphere " << i;
        EXPECT_NEAR(m._43, 0.0f, 0.02f) << "sphere " << i;
    }
}
INSTANTIATE_TEST_SUITE_P(SphereRows, OdeWorldIslands, testing::Values(SphereRow{40, false}, SphereRow{60, true}));

// One body of a row of small boxes lying flat on the plane, touching nothing else: its island is
// itself, with four contacts a box on the plane (twelve rows). 24 boxes (288 rows) are stepped
// exactly, 26 (312 rows) iteratively, with the report.
struct BoxComb {
    int boxes;
    bool iterative;
};
class OdeWorldLoneIsland : public IslandScene, public testing::WithParamInterface<BoxComb> {};

TEST_P(OdeWorldLoneIsland, ABodyAloneOnTheStaticWorldCountsAllItsContacts) {
    const BoxComb c = GetParam();
    Ground();
    Kro_ODE_BodyCollision* comb = Body(Placement(0, 0.24f, 0));
    for (int i = 0; i < c.boxes; ++i) {
        ODE_GeometryItem box;
        box.shapeType = KRO_SHAPE_BOX;
        box.size = D3DXVECTOR3(0.5f, 0.5f, 0.5f);
        box.position = D3DXVECTOR3(0.8f * float(i), 0, 0);
        comb->SetGeometryItem(box, i);
    }
    Frames(5);
    EXPECT_EQ(IterativeReports(), c.iterative ? 1 : 0);
    EXPECT_NEAR(comb->GetMatrix()._42, 0.25f, 0.02f);
}
INSTANTIATE_TEST_SUITE_P(BoxCombs, OdeWorldLoneIsland, testing::Values(BoxComb{24, false}, BoxComb{26, true}));

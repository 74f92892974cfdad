// The ODE Body through the engine: a body falling under gravity, bodies resting on a plane,
// bounce and friction taken from the shapes, the enable link, scale, static shapes, the file
// record and hostile records.
#include <cstring>

#include "byte_builder.h"
#include "physics_fixture.h"

using namespace physics_test;

namespace {
// The gravity the closed-form checks assume the world uses; positions are compared with -0.5 g t²
// and velocities with -g t.
constexpr double kGravity = 9.81;
constexpr double kStep = 0.05;  // ODE seconds per frame at frame time 1.0

// Only the shape type and radius are set; every other field keeps the ODE_GeometryItem default.
// Radius 1 is why a resting sphere's centre sits at y = 1.
ODE_GeometryItem Shape(uint8_t type, float radius = 1.0f) {
    ODE_GeometryItem item;
    item.shapeType = type;
    item.radius = radius;
    return item;
}
}  // namespace

// PhysicsEngine with hard contacts, plus helpers that lay a floor and drop single shapes at a
// height.
class OdeBody : public PhysicsEngine {
protected:
    void SetUp() override {
        PhysicsEngine::SetUp();
        // Hard contacts: the world's default softness (CFM 0.1) lets resting bodies sink.
        World()->SetSoftCFM(0.0f);
    }

    // A static floor plane through the origin.
    Kro_ODE_BodyCollision* Floor(bool bounce = false, float mu = 1.0f) {
        // Bounce 1 with a bounce velocity of 0 makes any impact rebound fully when bounce is on;
        // slip 0 leaves mu alone to decide friction.
        Kro_ODE_BodyCollision* floor = Body();
        ODE_GeometryItem plane = Shape(KRO_SHAPE_PLANE);
        plane.useBounce = bounce;
        plane.bounce = 1.0f;
        plane.bounceVelocity = 0.0f;
        plane.mu = mu;
        plane.slip = 0.0f;
        floor->SetGeometryItem(plane, 0);
        return floor;
    }
    // The body starts at (0, height, 0) through Placement. Its shape fields match Floor's, so a
    // pair's bounce and friction depend only on the flag and mu passed in.
    Kro_ODE_BodyCollision* Dropped(uint8_t type, float height, bool bounce = false, float mu = 1.0f) {
        Kro_ODE_BodyCollision* body = Body(Placement(0, height, 0));
        ODE_GeometryItem shape = Shape(type);
        shape.useBounce = bounce;
        shape.bounce = 1.0f;
        shape.bounceVelocity = 0.0f;
        shape.mu = mu;
        shape.slip = 0.0f;
        body->SetGeometryItem(shape, 0);
        return body;
    }
};

TEST_F(OdeBody, DefaultBodyFallsUnderGravityLikeTheClosedForm) {
    Kro_ODE_BodyCollision* body = Body();
    ASSERT_EQ(body->GetGeometryCount(), 1);
    EXPECT_STREQ(body->GetGeometryItem(0)->name, "Unnamed");
    const int frames = 20;
    Frames(frames);
    ASSERT_NE(body->GetBodyID(), nullptr);
    dMass mass;
    dBodyGetMass(body->GetBodyID(), &mass);
    // The default shape gives the body a mass of 5.
    EXPECT_NEAR(mass.mass, 5.0, 1e-9);
    // The body is built in the first frame, after that frame's step: frames - 1 steps act on it.
    const double t = (frames - 1) * kStep;
    // Worked: t = 19 × 0.05 = 0.95 s, so the closed form is -4.905 × 0.9025 ≈ -4.43. The tolerance
    // is 0.245 × 0.95 + 0.001 ≈ 0.234, and the expected velocity is about -9.32.
    const double closedForm = -0.5 * kGravity * t * t;
    const double y = body->GetMatrix()._42;
    // Guards against the tolerance passing a body that barely moved.
    EXPECT_LT(y, -4.0);
    // Stepping integrates velocity first: it runs ahead of the closed form by g dt t / 2.
    EXPECT_NEAR(y, closedForm, 0.5 * kGravity * kStep * t + 1e-3);
    EXPECT_NEAR(body->GetLinearVelocityVector().y, -kGravity * t, 1e-3);
    EXPECT_TRUE(body->GetIfUseDynamics());
    EXPECT_FALSE(body->GetIfRunningDynamics());  // nothing on the enable link
}

TEST_F(OdeBody, SphereAndBoxComeToRestOnAPlane) {
    Floor();
    Kro_ODE_BodyCollision* sphere = Dropped(KRO_SHAPE_SPHERE, 3.0f);
    Kro_ODE_BodyCollision* box = Dropped(KRO_SHAPE_BOX, 2.0f);
    // The box shape sits at its body's origin, so the body's y at rest is half the box's height
    // over the floor (0.5).
    box->GetGeometryItem(0)->position = D3DXVECTOR3(0, 0, 0);
    // Apart on x, so that only the floor holds them.
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 5, 2, 0);
    // Child 0 is the body's start matrix; setting it before the first frame places the box at x =
    // 5 when the body is built.
    static_cast<Kro_MatrixChannel*>(box->GetChild(0))->SetMatrix(at);
    Frames(150);
    EXPECT_NEAR(sphere->GetMatrix()._42, 1.0, 0.05);
    EXPECT_NEAR(box->GetMatrix()._42, 0.5, 0.05);
    EXPECT_NEAR(box->GetMatrix()._41, 5.0, 0.05);
    EXPECT_LT(std::fabs(sphere->GetLinearVelocityVector().y), 0.1);
    EXPECT_LT(std::fabs(box->GetLinearVelocityVector().y), 0.1);
}

TEST_F(OdeBody, BounceComesFromTheShapes) {
    Floor(/*bounce=*/false);  // a pair bounces when either shape does
    Kro_ODE_BodyCollision* bouncing = Dropped(KRO_SHAPE_SPHERE, 4.0f, /*bounce=*/true);
    Kro_ODE_BodyCollision* dead = Dropped(KRO_SHAPE_SPHERE, 4.0f, /*bounce=*/false);
    // Moved to x = 10 so the two spheres never meet, and only the floor decides each one's bounce.
    static_cast<Kro_MatrixChannel*>(dead->GetChild(0))->SetMatrix([] {
        D3DXMATRIX m;
        return *D3DXMatrixTranslation(&m, 10, 4, 0);
    }());
    // Both hit the floor within 20 frames; then the bouncing one rises again.
    Frames(20);
    float highestBouncing = -1, highestDead = -1;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        highestBouncing = std::max(highestBouncing, bouncing->GetMatrix()._42);
        highestDead = std::max(highestDead, dead->GetMatrix()._42);
    }
    // Both start at 4 and rest with their centres at 1. Rising above 2.5 needs a real rebound,
    // while the dead sphere stays under 1.2.
    EXPECT_GT(highestBouncing, 2.5f);
    EXPECT_LT(highestDead, 1.2f);
}

// Worked: the sticky pair has min(100, 100) = 100 and stops its box, while the slippery pair has
// min(0, 100) = 0 and keeps 3 units/s along x.
TEST_F(OdeBody, FrictionIsTheSmallerMu) {
    Floor(false, /*mu=*/100.0f);
    Kro_ODE_BodyCollision* sticky = Dropped(KRO_SHAPE_BOX, 0.5f, false, 100.0f);
    Kro_ODE_BodyCollision* slippery = Dropped(KRO_SHAPE_BOX, 0.5f, false, 0.0f);
    static_cast<Kro_MatrixChannel*>(slippery->GetChild(0))->SetMatrix([] {
        D3DXMATRIX m;
        return *D3DXMatrixTranslation(&m, 0, 0.5f, 10);
    }());
    // Two frames first, so that both ODE bodies exist and rest before their velocities are set
    // straight through ODE.
    Frames(2);
    dBodySetLinearVel(sticky->GetBodyID(), 3, 0, 0);
    dBodySetLinearVel(slippery->GetBodyID(), 3, 0, 0);
    Frames(40);
    EXPECT_LT(std::fabs(sticky->GetLinearVelocityVector().x), 0.1f);
    EXPECT_NEAR(slippery->GetLinearVelocityVector().x, 3.0f, 0.1f);
}

// The float child at index 1 is the enable link. A value of 1 runs dynamics; 0.5 releases the ODE
// body and geometry and puts the pose back at the start (y = 5). A return to 1 rebuilds from the
// start with a new time stamp.
TEST_F(OdeBody, EnableValueReleasesAndRebuildsAtTheStart) {
    Kro_ODE_BodyCollision* body = Body(Placement(1, 5, 0));
    auto* enable = static_cast<Kro_FloatChannel*>(Make(KRO_FLOAT_CHANNEL_GUID));
    ASSERT_GE(body->SetChild(enable, -1, 1), 0);
    enable->SetFloat(1.0f);
    Frames(10);
    EXPECT_TRUE(body->GetIfRunningDynamics());
    EXPECT_LT(body->GetMatrix()._42, 4.5f);
    unsigned long stamp = body->GetTimeStamp();
    enable->SetFloat(0.5f);
    Frames(1);
    EXPECT_EQ(body->GetBodyID(), nullptr);
    EXPECT_EQ(body->GetMatrix()._42, 5.0f);
    EXPECT_EQ(body->GetGeometryItem(0)->geometry, nullptr);
    enable->SetFloat(1.0f);
    Frames(1);
    ASSERT_NE(body->GetBodyID(), nullptr);
    EXPECT_NE(body->GetTimeStamp(), stamp);
    EXPECT_NEAR(body->GetMatrix()._42, 5.0f, 1e-5f);
    EXPECT_NEAR(body->GetMatrix()._41, 1.0f, 1e-5f);
}

TEST_F(OdeBody, StartScaleSizesBoxesButNotSpheres) {
    auto* start = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
    D3DXMATRIX scaled;
    D3DXMatrixScaling(&scaled, 2, 1, 1);
    scaled._42 = 3;
    start->SetMatrix(scaled);
    Kro_ODE_BodyCollision* body = Body(start);
    body->AddGeometryItem();
    ODE_GeometryItem sphere = Shape(KRO_SHAPE_SPHERE);
    sphere.position = D3DXVECTOR3(0, 0, 0);
    body->SetGeometryItem(sphere, 1);
    // Fetching the unique world channel makes the world exist before InitializeBody builds the
    // body outside any frame.
    t.engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr);
    body->InitializeBody();
    dVector3 lengths;
    // Worked: the start matrix scales x by 2, so the box side of 1 becomes 2 while y stays 1. The
    // sphere's radius is not scaled.
    dGeomBoxGetLengths(body->GetGeometryItem(0)->innerGeometry, lengths);
    EXPECT_EQ(lengths[0], 2.0);
    EXPECT_EQ(lengths[1], 1.0);
    EXPECT_EQ(dGeomSphereGetRadius(body->GetGeometryItem(1)->innerGeometry), 1.0);
    // Only the sized matrix carries the scale (_11 = 2); the non-sized one keeps a unit axis and
    // the start's y of 3.
    D3DXMATRIX withScale = body->GetBodyMatrix(true), without = body->GetNonSizedBodyMatrix();
    EXPECT_NEAR(withScale._11, 2.0f, 1e-6f);
    EXPECT_NEAR(without._11, 1.0f, 1e-6f);
    EXPECT_NEAR(without._42, 3.0f, 1e-6f);
}

TEST_F(OdeBody, ShapeOffTheOriginKeepsTheBodyFramePose) {
    // ODE wants the mass centred on its body: the channel moves the ODE body, not the pose.
    Kro_ODE_BodyCollision* body = Body(Placement(0, 10, 0));
    ODE_GeometryItem box = Shape(KRO_SHAPE_BOX);
    box.position = D3DXVECTOR3(2, 0, 0);
    body->SetGeometryItem(box, 0);
    Frames(1);
    ASSERT_NE(body->GetBodyID(), nullptr);
    // The pose stays at x = 0 while the box geometry sits at x = 2 in the world.
    EXPECT_NEAR(body->GetMatrix()._41, 0.0f, 1e-5f);
    EXPECT_NEAR(body->GetMatrix()._42, 10.0f, 1e-5f);
    EXPECT_NEAR(dGeomGetPosition(body->GetGeometryItem(0)->innerGeometry)[0], 2.0, 1e-5);
    Frames(5);
    EXPECT_NEAR(body->GetMatrix()._41, 0.0f, 1e-4f);
    // Five frames later the body has fallen but has not drifted sideways.
    EXPECT_LT(body->GetMatrix()._42, 10.0f);
}

// Shapes 1 and 2 are collision objects and shape 3 is a plane. Either kind makes the whole body
// static: no ODE body, and its geometries are placed at the start position.
TEST_F(OdeBody, PlaneOrCollisionObjectShapesMakeTheBodyStatic) {
    Kro_ODE_BodyCollision* body = Body(Placement(0, 2, 0));
    body->AddGeometryItem();
    body->AddGeometryItem();
    body->AddGeometryItem();
    EXPECT_STREQ(body->GetGeometryItem(3)->name, "New shape (3)");
    body->SetGeometryItem(Shape(KRO_SHAPE_COLLISION_OBJECT), 1);
    body->SetGeometryItem(Shape(KRO_SHAPE_COLLISION_OBJECT), 2);
    body->SetGeometryItem(Shape(KRO_SHAPE_PLANE), 3);
    Frames(2);
    EXPECT_FALSE(body->GetIfUseDynamics());
    EXPECT_EQ(body->GetBodyID(), nullptr);
    EXPECT_NE(body->GetGeometryItem(1)->geometry, nullptr);
    EXPECT_EQ(body->GetGeometryItem(2)->geometry, nullptr);  // only the first collision object
    dVector4 plane;
    dGeomPlaneGetParams(body->GetGeometryItem(3)->geometry, plane);
    EXPECT_NEAR(plane[1], 1.0, 1e-6);
    EXPECT_NEAR(plane[3], 2.0, 1e-6);  // through the start position
    // Shape 0, the default one, is also placed at the start height of 2.
    EXPECT_NEAR(dGeomGetPosition(body->GetGeometryItem(0)->geometry)[1], 2.0, 1e-6);
    EXPECT_EQ(body->GetMatrix()._42, 2.0f);
}

// Worked: a dampen of 0.9 leaves 90 % of the spin per frame, so 2 becomes 1.8 and then 1.62.
// Disabled forces keep the pinned body at y = 3 with zero velocity for 12 frames.
TEST_F(OdeBody, DisabledForcesPinTheBodyAndDampenSlowsTurning) {
    Kro_ODE_BodyCollision* pinned = Body(Placement(0, 3, 0));
    pinned->SetIfDisableForces(true);
    Kro_ODE_BodyCollision* spinning = Body(Placement(10, 3, 0));
    spinning->SetAngularVelocityDampenValue(0.9f);
    Frames(1);
    dBodySetAngularVel(spinning->GetBodyID(), 0, 2, 0);
    Frames(1);
    EXPECT_NEAR(spinning->GetAngularVelocityVector().y, 1.8f, 1e-4f);
    Frames(1);
    EXPECT_NEAR(spinning->GetAngularVelocityVector().y, 1.62f, 1e-4f);
    Frames(10);
    EXPECT_NEAR(pinned->GetMatrix()._42, 3.0f, 1e-5f);
    EXPECT_EQ(pinned->GetLinearVelocityVector().y, 0.0f);
}

TEST_F(OdeBody, DampenInALongFrameStopsAtItsShare) {
    // Frames of 5/25 s with a dampen of 0.5: the turn slows to half, never reverses or grows.
    Kro_ODE_BodyCollision* spinning = nullptr;
    {
        FixedFrameTime longFrames("5");
        spinning = Body(Placement(10, 3, 0));
    }
    spinning->SetAngularVelocityDampenValue(0.5f);
    Frames(1);
    dBodySetAngularVel(spinning->GetBodyID(), 0, 2, 0);
    // Worked: 2 halves to 1.0, then to 0.5.
    for (float expected : {1.0f, 0.5f}) {
        Frames(1);
        EXPECT_NEAR(spinning->GetAngularVelocityVector().y, expected, 1e-4f);
    }
}

// Copying item 0 into index 1 adds a second entry but takes no geometry handle, so Release
// destroys each geometry once. Removing index 0 leaves one entry, and removing index 7 changes
// nothing.
TEST_F(OdeBody, CopyingAShapeIntoAnotherIndexTakesNoGeometry) {
    Kro_ODE_BodyCollision* body = Body();
    Frames(1);
    ODE_GeometryItem* first = body->GetGeometryItem(0);
    ASSERT_NE(first->geometry, nullptr);
    body->SetGeometryItem(*first, 1);  // a plain copy of the fields
    EXPECT_EQ(body->GetGeometryItem(1)->geometry, nullptr);
    body->Release();  // each geometry destroyed once
    body->RemoveGeometryItem(0);
    body->RemoveGeometryItem(7);
    EXPECT_EQ(body->GetGeometryCount(), 1);
}

// Every shape field and body flag set here must come back from the group file.
TEST_F(OdeBody, RecordRoundTripsThroughAGroupFile) {
    Kro_ODE_BodyCollision* body = Body();
    ODE_GeometryItem shape = Shape(KRO_SHAPE_SPHERE, 0.75f);
    shape.massValue = 2.5f;
    shape.size = D3DXVECTOR3(1, 2, 3);
    shape.position = D3DXVECTOR3(0.5f, -1, 2);
    shape.angles = D3DXVECTOR3(0.1f, 0.2f, 0.3f);
    shape.useBounce = false;
    shape.bounce = 0.25f;
    shape.bounceVelocity = 0.3f;
    shape.mu = 0.7f;
    shape.slip = 0.05f;
    std::strcpy(shape.name, "wheel");
    body->SetGeometryItem(shape, 0);
    body->SetAngularVelocityDampenValue(0.8f);
    body->SetIfDisableForces(true);
    body->SetIfUseDynamics(false);
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    // The loaded copy is found by the body's channel index number in the loaded group.
    auto* copy = static_cast<Kro_ODE_BodyCollision*>(loaded->GetChannel(body->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetGeometryCount(), 1);
    const ODE_GeometryItem* got = copy->GetGeometryItem(0);
    EXPECT_EQ(got->shapeType, KRO_SHAPE_SPHERE);
    EXPECT_EQ(got->massValue, 2.5f);
    EXPECT_EQ(got->radius, 0.75f);
    EXPECT_EQ(got->size, shape.size);
    EXPECT_EQ(got->position, shape.position);
    EXPECT_EQ(got->angles, shape.angles);
    EXPECT_FALSE(got->useBounce);
    EXPECT_EQ(got->bounce, 0.25f);
    EXPECT_EQ(got->bounceVelocity, 0.3f);
    EXPECT_EQ(got->mu, 0.7f);
    EXPECT_EQ(got->slip, 0.05f);
    EXPECT_STREQ(got->name, "wheel");
    // The loaded copy has no geometry yet.
    EXPECT_EQ(got->geometry, nullptr);
    EXPECT_EQ(copy->GetAngularVelocityDampenValue(), 0.8f);
    EXPECT_TRUE(copy->GetIfDisableForces());
    EXPECT_FALSE(copy->GetIfUseDynamics());
}

TEST_F(OdeBody, OldAndHostileShapeRecordsLoadSafely) {
    Kro_ODE_BodyCollision* body = Body();
    // The matrix channel's record ends the base: cut the body's own tags off.
    std::vector<uint8_t> matrixRecord = Saved(body, true);
    // The base gets a matrix tag with a 64-byte block, which is filled with the identity matrix
    // below.
    matrixRecord.insert(matrixRecord.end(), {'M', 'T', 'X', 'V', 64, 0, 0, 0});
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const auto* m = reinterpret_cast<const uint8_t*>(&identity);
    matrixRecord.insert(matrixRecord.end(), m, m + 64);

    // An old 288-byte shape record, zero except for the shape type, mass, position, angles, bounce
    // flag, mu and name written below.
    uint8_t old[288] = {};
    old[152] = KRO_SHAPE_BOX;
    float mass = 7.0f, position[3] = {1, 2, 3}, angles[3] = {1, 1, 1}, mu = 0.4f;
    std::memcpy(old + 156, &mass, 4);
    std::memcpy(old + 184, position, 12);
    std::memcpy(old + 196, angles, 12);
    int32_t useBounce = 2;  // only 1 means on
    std::memcpy(old + 208, &useBounce, 4);
    std::memcpy(old + 236, &mu, 4);
    std::strcpy(reinterpret_cast<char*>(old + 244), "old shape");
    uint8_t hostile[264];
    std::memset(hostile, 0xFF, sizeof hostile);  // NaN floats, a name without NUL
    ByteBuilder records;
    records.Tag("BDIC").Int32(1000000)
        .Tag("BDIG").Block(old, sizeof old)
        .Tag("BDEG")
        .Tag("BDI2").Block(hostile, sizeof hostile)
        .Tag("BDI2").Block(hostile, 10)  // short: the rest is zero
        .Tag("BDAV").Float(std::nanf(""))
        .Tag("BDDF").Block("\1\1\1", 3)  // one byte is taken
        .Tag("BDUD").Block("", 0);  // an empty block reads as 0: static
    ASSERT_TRUE(LoadRecord(body, matrixRecord, records.Bytes()));
    // Four entries come from the four shape tags (BDIG, BDEG and two BDI2), whatever count BDIC
    // gave.
    ASSERT_EQ(body->GetGeometryCount(), 4);
    const ODE_GeometryItem* converted = body->GetGeometryItem(0);
    EXPECT_EQ(converted->massValue, 7.0f);
    EXPECT_EQ(converted->position, D3DXVECTOR3(1, 2, 3));
    // The old record's angles of 1 come back as 0.
    EXPECT_EQ(converted->angles, D3DXVECTOR3(0, 0, 0));
    EXPECT_FALSE(converted->useBounce);
    EXPECT_EQ(converted->mu, 0.4f);
    EXPECT_STREQ(converted->name, "old shape");
    EXPECT_EQ(body->GetGeometryItem(1), nullptr);  // BDEG leaves the entry empty
    const ODE_GeometryItem* nan = body->GetGeometryItem(2);
    // The all-0xFF record's NaN mass and sizes are replaced with 5 and 1. Its name, which has no
    // NUL, is cut to 39 characters.
    EXPECT_EQ(nan->massValue, 5.0f);
    EXPECT_EQ(nan->size, D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(std::strlen(nan->name), 39u);
    // The short BDI2 filled only 10 bytes, so this entry's mass reads as zero.
    EXPECT_EQ(body->GetGeometryItem(3)->massValue, 0.0f);
    EXPECT_EQ(body->GetAngularVelocityDampenValue(), 0.0f);
    EXPECT_TRUE(body->GetIfDisableForces());
    EXPECT_FALSE(body->GetIfUseDynamics());
    // Every record builds, static and dynamic, without ODE refusing it.
    Frames(2);
    EXPECT_NE(body->GetGeometryItem(0)->geometry, nullptr);
    // Switching to dynamic and calling InitializeBody makes the next frames build an ODE body from
    // the loaded shapes.
    body->SetIfUseDynamics(true);
    body->SetIfDisableForces(false);
    body->InitializeBody();
    Frames(2);
    EXPECT_NE(body->GetBodyID(), nullptr);
}

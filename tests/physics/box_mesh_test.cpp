// An ODE box against the triangles of a static ODE Body's collision-object shape: every box that
// reaches into a triangle from its front is pushed out through the face, whether it meets the
// triangle with a face, an edge or a corner; a box apart from every triangle gets nothing; each
// contact lies within its depth of the box and of a triangle it pushes from.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "collision_fixture.h"

using namespace physics_test;

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Of(const D3DXVECTOR3& v) { return {v.x, v.y, v.z}; }
Vec Of(const dReal* v) { return {v[0], v[1], v[2]}; }

// A box as ODE holds it: its centre, the rows of its rotation and its sides.
struct BoxPose {
    Vec centre;
    double rows[3][3];
    Vec sides;
    // The box's axis k in world space (column k of the rotation).
    Vec Axis(int k) const { return {rows[0][k], rows[1][k], rows[2][k]}; }
    double Half(int k) const { return 0.5 * (k == 0 ? sides.x : k == 1 ? sides.y : sides.z); }
};

dGeomID MakeBox(const BoxPose& b) {
    dGeomID box = dCreateBox(nullptr, b.sides.x, b.sides.y, b.sides.z);
    dMatrix3 r = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[4 * i + j] = b.rows[i][j];
    dGeomSetRotation(box, r);
    dGeomSetPosition(box, b.centre.x, b.centre.y, b.centre.z);
    return box;
}

// The pose ODE keeps for the box (its rotation made orthonormal).
BoxPose PoseOf(dGeomID box) {
    BoxPose b;
    b.centre = Of(dGeomGetPosition(box));
    const dReal* r = dGeomGetRotation(box);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b.rows[i][j] = r[4 * i + j];
    dVector3 sides;
    dGeomBoxGetLengths(box, sides);
    b.sides = Of(sides);
    return b;
}

// A box turned by `angle` about the axis (x, y, z).
BoxPose Turned(Vec centre, Vec sides, Vec axis, double angle) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, axis.x, axis.y, axis.z, angle);
    BoxPose b{centre, {}, sides};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b.rows[i][j] = r[4 * i + j];
    return b;
}

struct WorldTriangle {
    Vec v[3];
    Vec Normal() const {
        Vec n = Cross(v[1] - v[0], v[2] - v[0]);
        return n * (1 / std::sqrt(Dot(n, n)));
    }
};

// Whether the box, its sides scaled by `scale`, and the triangle overlap: the separating-axis
// test in double (the box's axes, the triangle's normal, and each box axis crossed with each
// edge), touching counted as overlap.
bool Overlap(const BoxPose& b, double scale, const WorldTriangle& t) {
    Vec v[3];
    for (int k = 0; k < 3; ++k) v[k] = t.v[k] - b.centre;
    const Vec edge[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    std::vector<Vec> axes = {b.Axis(0), b.Axis(1), b.Axis(2), Cross(edge[0], edge[1])};
    for (int i = 0; i < 3; ++i)
        for (const Vec& e : edge) axes.push_back(Cross(b.Axis(i), e));
    for (const Vec& axis : axes) {
        if (Dot(axis, axis) < 1e-18) continue;
        const double p0 = Dot(axis, v[0]), p1 = Dot(axis, v[1]), p2 = Dot(axis, v[2]);
        double radius = 0;
        for (int k = 0; k < 3; ++k) radius += scale * b.Half(k) * std::fabs(Dot(axis, b.Axis(k)));
        if (std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius) return false;
    }
    return true;
}

// The distance from p to the (solid) box.
double DistanceToBox(const BoxPose& b, Vec p) {
    double squared = 0;
    for (int k = 0; k < 3; ++k) {
        const double along = Dot(p - b.centre, b.Axis(k)), out = std::fabs(along) - b.Half(k);
        if (out > 0) squared += out * out;
    }
    return std::sqrt(squared);
}

// The distance from p to the triangle.
double DistanceToTriangle(const WorldTriangle& t, Vec p) {
    const Vec n = t.Normal();
    const double height = Dot(p - t.v[0], n);
    const Vec foot = p - n * height;
    bool inside = true;
    for (int k = 0; k < 3; ++k)
        if (Dot(Cross(t.v[(k + 1) % 3] - t.v[k], foot - t.v[k]), n) < 0) inside = false;
    if (inside) return std::fabs(height);
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const Vec a = t.v[k], e = t.v[(k + 1) % 3] - a;
        const double s = std::clamp(Dot(p - a, e) / Dot(e, e), 0.0, 1.0);
        const Vec d = p - (a + e * s);
        best = std::min(best, std::sqrt(Dot(d, d)));
    }
    return best;
}

// The triangles' corners carried into world space by the object matrix.
std::vector<WorldTriangle> InWorld(const std::vector<Triangle>& triangles, const D3DXMATRIX& world) {
    std::vector<WorldTriangle> out;
    for (const Triangle& t : triangles) {
        WorldTriangle w;
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 p;
            D3DXVec3TransformCoord(&p, &t[size_t(k)], &world);
            w.v[k] = Of(p);
        }
        out.push_back(w);
    }
    return out;
}

// What is wrong with the contacts the box got, or "" when every contact is sound: a depth above
// 0, a normal that is minus the face normal of a triangle the box overlaps, and a position
// within the depth of the box and of that triangle.
std::string Unsound(const BoxPose& b, const std::vector<WorldTriangle>& triangles, const dContactGeom* contacts,
                    unsigned long count) {
    constexpr double kTolerance = 2e-3;
    // Contacts are measured from the face of the box laid into the triangle, half its thickness
    // (0.005) out of the triangle's face: a contact may come from that face as well.
    auto from = [&b](const WorldTriangle& t, const Vec& p, double depth) {
        return Overlap(b, 1.0 + 1e-4, t) && DistanceToTriangle(t, p) <= depth + kTolerance;
    };
    for (unsigned long i = 0; i < count; ++i) {
        const dContactGeom& c = contacts[i];
        const Vec p = Of(c.pos), normal = Of(c.normal);
        if (!(c.depth > 0)) return "a contact without depth";
        if (DistanceToBox(b, p) > c.depth + kTolerance) return "a contact farther from the box than its depth";
        bool fromFace = false;
        for (const WorldTriangle& t : triangles) {
            WorldTriangle raised = t;
            for (Vec& corner : raised.v) corner = corner + t.Normal() * 0.005;
            if (Dot(normal, t.Normal()) < -0.9999 && (from(t, p, c.depth) || from(raised, p, c.depth)))
                fromFace = true;
        }
        if (!fromFace) return "a contact that is not within its depth of a face the box meets, pushing out";
    }
    return "";
}

class BoxOnTriangles : public MeshCollision {};

}  // namespace

// Boxes that reach into a triangle's front with a face, an edge or a corner, each pushed out
// through the face within the caller's budget.
TEST_F(BoxOnTriangles, EveryBoxReachingIntoAFaceIsPushedOutThroughIt) {
    const double rad = 3.14159265358979 / 180;
    // A rail of two triangles 0.3 wide along z, a terrain's last two triangles ending at x = 0.
    const std::vector<Triangle> rail = {{V(-0.15f, 0, -3), V(-0.15f, 0, 3), V(0.15f, 0, -3)},
                                        {V(0.15f, 0, 3), V(0.15f, 0, -3), V(-0.15f, 0, 3)}};
    const std::vector<Triangle> border = {{V(0, 0, -5), V(0, 0, 5), V(5, 0, -5)}, {V(5, 0, 5), V(5, 0, -5), V(0, 0, 5)}};
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        BoxPose box;
        unsigned long budget;
    } cases[] = {
        {"the first box that passed through a triangle",
         {{V(4.11435413f, -1.93688095f, -1.31600571f), V(5.53119659f, 1.3525629f, -2.91383457f),
           V(4.92448616f, -2.38265824f, -1.04239821f)}},
         {{5.41102409, -1.85860181, -1.57926941},
          {{-0.456017657, 0.444134349, 0.771227967},
           {-0.642793277, 0.4349727, -0.630567643},
           {-0.615519861, -0.783290131, 0.0871313426}},
          {1.41867268, 1.2817868, 1.07471538}},
         4},
        {"the second box that passed through a triangle",
         {{V(1.44397736f, 3.96095514f, 3.75156236f), V(-1.37472057f, 2.095716f, 3.36728573f),
           V(-2.77960014f, 3.72873497f, 2.90826321f)}},
         {{0.895960808, 2.4929595, 2.92923832},
          {{0.120373408, 0.107909998, -0.986846328},
           {0.608798038, -0.793227107, -0.012478174},
           {-0.784139778, -0.599288068, -0.161178845}},
          {0.851762652, 2.45083404, 0.440880477}},
         6},
        {"a plank across the rail", rail, Turned({0.02, 0.08, 0.3}, {2.4, 0.2, 0.5}, {0, 1, 0}, 10 * rad), 4},
        {"a plank across the rail, tilted", rail, Turned({0.5, 0.12, 0}, {2.4, 0.2, 0.5}, {0, 0, 1}, 12 * rad), 4},
        {"a box tipped over the terrain's border edge", border,
         Turned({0, 0.55, 1}, {1, 1, 1}, {0, 0, 1}, 40 * rad), 4},
        {"a box crossing a triangle with one edge",
         {{V(0, 0, 0), V(0, 0, 0.6f), V(0.6f, 0, 0)}},
         Turned({0.2, 0.6, 0.2}, {1.8, 0.9, 0.9}, {1, 0, 0}, 45 * rad), 4},
        {"a box crossing a triangle with one edge, turned", {{V(0, 0, 0), V(0, 0, 0.6f), V(0.6f, 0, 0)}},
         Turned({0.2, 0.65, 0.2}, {2, 1, 1}, {1, 0, 1}, 50 * rad), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX identity;
        const std::vector<WorldTriangle> triangles = InWorld(c.triangles, *D3DXMatrixIdentity(&identity));
        Kro_ODE_BodyCollision* body = MeshBody(Object(c.triangles));
        dGeomID box = MakeBox(c.box);
        const BoxPose pose = PoseOf(box);
        // The case is what it says: the box, shrunk to 95 %, overlaps a triangle from its front.
        bool reaches = false;
        for (const WorldTriangle& t : triangles)
            reaches = reaches || (Overlap(pose, 0.95, t) && Dot(pose.centre - t.v[0], t.Normal()) > 0.01);
        EXPECT_TRUE(reaches);
        dContactGeom contacts[8] = {};
        const unsigned long n = body->CollideBox(box, c.budget, contacts, sizeof(dContactGeom), nullptr);
        EXPECT_GE(n, 1u);
        EXPECT_LE(n, c.budget);
        EXPECT_EQ(Unsound(pose, triangles, contacts, n), "");
        // A budget of one keeps the deepest.
        dContactGeom deepest = {};
        if (n > 0) {
            ASSERT_EQ(body->CollideBox(box, 1, &deepest, sizeof(dContactGeom), nullptr), 1u);
            for (unsigned long i = 0; i < n; ++i) EXPECT_GE(deepest.depth, contacts[i].depth - 1e-9);
        }
        dGeomDestroy(box);
    }
}

// Boxes near 60 loose triangles placed by a turned, scaled and moved object matrix, checked
// against the exact overlap test: each box that overlaps a triangle from its front (shrunk to
// 95 %, so that rounding cannot decide) gets a sound contact, each box apart from every triangle
// (grown by 5 %) gets none.
TEST_F(BoxOnTriangles, ScatteredBoxesAgainstTheExactOverlapTest) {
    Draw uniform(0x9E3779B97F4A7C15ull);
    std::vector<Triangle> local;
    for (int i = 0; i < 60; ++i) {
        const D3DXVECTOR3 at(float(uniform(-4, 4)), float(uniform(-4, 4)), float(uniform(-4, 4)));
        Triangle t;
        for (D3DXVECTOR3& corner : t)
            corner = at + V(float(uniform(-1.2, 1.2)), float(uniform(-1.2, 1.2)), float(uniform(-1.2, 1.2)));
        local.push_back(t);
    }
    FedCollisionObject* object = Object(local);
    D3DXMATRIX scale, turn, move;
    D3DXMatrixScaling(&scale, 1.3f, 0.8f, 1.1f);
    D3DXMatrixRotationYawPitchRoll(&turn, 0.7f, -0.4f, 0.25f);
    D3DXMatrixTranslation(&move, 2.5f, -1.0f, 0.75f);
    object->world = scale * turn * move;
    Kro_ODE_BodyCollision* body = MeshBody(object);
    const std::vector<WorldTriangle> triangles = InWorld(local, object->world);

    int reaching = 0, apart = 0, misses = 0, strays = 0, unsound = 0;
    std::string firstUnsound;
    for (int i = 0; i < 400; ++i) {
        const WorldTriangle& near = triangles[size_t(i) % triangles.size()];
        double a = uniform(0, 1), b = uniform(0, 1);
        if (a + b > 1) a = 1 - a, b = 1 - b;
        const Vec onFace = near.v[0] + (near.v[1] - near.v[0]) * a + (near.v[2] - near.v[0]) * b;
        const Vec centre = onFace + near.Normal() * uniform(-0.2, 0.9) +
                           Vec{uniform(-0.5, 0.5), uniform(-0.5, 0.5), uniform(-0.5, 0.5)};
        dQuaternion q = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        dNormalize4(q);
        dMatrix3 r;
        dQtoR(q, r);
        BoxPose pose{centre, {}, {uniform(0.2, 1.6), uniform(0.2, 1.6), uniform(0.2, 1.6)}};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) pose.rows[row][column] = r[4 * row + column];
        dGeomID box = MakeBox(pose);
        pose = PoseOf(box);
        bool reaches = false, touches = false;
        for (const WorldTriangle& t : triangles) {
            reaches = reaches || (Overlap(pose, 0.95, t) && Dot(pose.centre - t.v[0], t.Normal()) > 0.01);
            touches = touches || Overlap(pose, 1.05, t);
        }
        dContactGeom contacts[6] = {};
        const unsigned long budget = i % 2 ? 6 : 4;
        const unsigned long n = body->CollideBox(box, budget, contacts, sizeof(dContactGeom), nullptr);
        EXPECT_LE(n, budget);
        reaching += reaches;
        apart += !touches;
        misses += reaches && n == 0;
        strays += !touches && n > 0;
        const std::string fault = Unsound(pose, triangles, contacts, n);
        if (!fault.empty() && unsound++ == 0) firstUnsound = fault + " (box " + std::to_string(i) + ")";
        dGeomDestroy(box);
    }
    EXPECT_EQ(misses, 0) << "of " << reaching << " boxes reaching into a face";
    EXPECT_EQ(strays, 0) << "of " << apart << " boxes apart from every triangle";
    EXPECT_EQ(unsound, 0) << firstUnsound;
    // The draw has enough of both kinds to mean something.
    EXPECT_GT(reaching, 100);
    EXPECT_GT(apart, 50);
}

// A plank dropped across a rail narrower than itself comes to rest on it instead of falling
// through: no corner of the plank is ever over the rail.
TEST_F(BoxOnTriangles, PlankDroppedAcrossARailRestsOnIt) {
    MeshBody(Object({{V(-0.15f, 0, -3), V(-0.15f, 0, 3), V(0.15f, 0, -3)},
                     {V(0.15f, 0, 3), V(0.15f, 0, -3), V(-0.15f, 0, 3)}}));
    D3DXMATRIX turn, at;
    D3DXMatrixRotationY(&turn, 0.2f);
    D3DXMatrixTranslation(&at, 0, 0.6f, 0.4f);
    auto* start = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
    start->SetMatrix(turn * at);
    Kro_ODE_BodyCollision* plank = Body(start);
    ODE_GeometryItem board;
    board.size = D3DXVECTOR3(2.4f, 0.2f, 0.5f);
    board.useBounce = false;
    plank->SetGeometryItem(board, 0);
    Frames(100);
    const D3DXMATRIX rest = plank->GetMatrix();
    EXPECT_NEAR(rest._42, 0.1f, 0.05f) << "the plank fell to " << rest._42;
    EXPECT_NEAR(rest._22, 1.0f, 0.01f) << "the plank tipped over";
}

// The collider keeps its lists from call to call: a box's contacts are the same, bit for bit,
// whatever boxes were collided before it (here a box over every triangle, with far more
// triangles and contacts than the budget, and a box apart from them all).
TEST_F(BoxOnTriangles, ContactsDoNotDependOnTheCallsBefore) {
    std::vector<Triangle> grid;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x = float(i) - 3, z = float(j) - 3, y = 0.05f * float((i * 7 + j * 3) % 5);
            grid.push_back({V(x, y, z), V(x, y, z + 1), V(x + 1, y, z)});
            grid.push_back({V(x + 1, y, z + 1), V(x + 1, y, z), V(x, y, z + 1)});
        }
    Kro_ODE_BodyCollision* body = MeshBody(Object(grid));
    const BoxPose small = Turned({0.3, 0.3, -0.2}, {0.9, 0.7, 1.1}, {1, 1, 0}, 0.6);
    const BoxPose large = Turned({0, 0.2, 0}, {6.5, 1, 6.5}, {0, 1, 0}, 0.1);
    const BoxPose apart = Turned({0, 5, 0}, {1, 1, 1}, {0, 0, 1}, 0.3);
    auto collide = [&](const BoxPose& pose, std::vector<dContactGeom>& out) {
        dGeomID box = MakeBox(pose);
        out.assign(6, dContactGeom{});
        out.resize(body->CollideBox(box, 6, out.data(), sizeof(dContactGeom), nullptr));
        dGeomDestroy(box);
    };
    std::vector<dContactGeom> first, later, other;
    collide(small, first);
    ASSERT_FALSE(first.empty());
    const BoxPose* before[] = {&large, &apart, &small};
    for (const BoxPose* pose : before) {
        collide(*pose, other);
        collide(small, later);
        ASSERT_EQ(later.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(std::memcmp(first[i].pos, later[i].pos, sizeof first[i].pos), 0) << "contact " << i;
            EXPECT_EQ(std::memcmp(first[i].normal, later[i].normal, sizeof first[i].normal), 0) << "contact " << i;
            EXPECT_EQ(first[i].depth, later[i].depth) << "contact " << i;
        }
    }
}

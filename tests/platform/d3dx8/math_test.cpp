/*
 * Checks the D3DX math helpers against matrices, vectors, quaternions and planes worked out by
 * hand, using the row-vector convention, where a point is multiplied on the left and translation
 * sits in the fourth row. MatrixNear and VecNear compare element by element within a tolerance and
 * name the first element that is off. Build turns the library's out-parameter builders into calls
 * that return a matrix, so that test cases can be written as table entries. Apply transforms a
 * point, divides by w, and is used to check what a matrix does to a point rather than its raw
 * elements.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "d3dx8/d3dx8math.h"

namespace {

// A quarter turn, so rotations land on exact axes: rotating (1, 0, 0) about z gives (0, 1, 0).
constexpr float kHalfPi = D3DX_PI / 2;

::testing::AssertionResult MatrixNear(const D3DXMATRIX& got, const D3DXMATRIX& want, float eps = 1e-5f) {
    // The test is written as !(difference <= eps) rather than difference > eps so that a NaN
    // element fails, since any comparison with NaN is false.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(got.m[i][j] - want.m[i][j]) <= eps))
                return ::testing::AssertionFailure() << "element [" << i << "][" << j << "] is " << got.m[i][j]
                                                     << ", expected " << want.m[i][j];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VecNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float eps = 1e-5f) {
    // A NaN component makes its <= false, so NaN results fail here as well.
    if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps && std::fabs(got.z - want.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << "), expected ("
                                         << want.x << ", " << want.y << ", " << want.z << ")";
}

// The returned matrix holds only what f writes, so every builder passed in must set all sixteen
// elements.
D3DXMATRIX Build(const std::function<void(D3DXMATRIX*)>& f) {
    D3DXMATRIX m;
    f(&m);
    return m;
}

D3DXMATRIX RotZ(float a) { return Build([a](D3DXMATRIX* m) { D3DXMatrixRotationZ(m, a); }); }
D3DXMATRIX Translate(float x, float y, float z) {
    return Build([=](D3DXMATRIX* m) { D3DXMatrixTranslation(m, x, y, z); });
}

// D3DXVec3TransformCoord treats v as (x, y, z, 1) and divides by the resulting w, so projection
// matrices can be checked in device coordinates.
D3DXVECTOR3 Apply(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    return r;
}

}  // namespace

// Each expected matrix follows from the builder's parameters. For perspective (width 2, height 1,
// near 1, far 11) the entries are 2·1/2 = 1, 2·1/1 = 2, 11/10 = 1.1 and -1·11/10 = -1.1. For the
// field-of-view version, cot(45°) = 1 on y and 1/aspect = 0.5 on x. For reflection, the plane (0,
// 2, 0, -2) normalises to y = 1, so y becomes 2 - y. For the unnormalised axis (0, 0, 2), the
// result must equal RotZ, which shows that the axis is normalised first.
TEST(D3DXMatrix, BuildersMatchHandComputedMatrices) {
    const D3DXVECTOR3 origin(0, 0, 0), up(0, 1, 0), eyeBehind(0, 0, -5), eyeRight(5, 0, 0), zAxisLong(0, 0, 2);
    const D3DXPLANE yIsOne(0, 2, 0, -2), ground(0, 1, 0, 0);
    const D3DXVECTOR4 lightFromAbove(0, 1, 0, 0);
    struct Case {
        const char* name;
        D3DXMATRIX got;
        D3DXMATRIX want;
    } cases[] = {
        {"translation", Translate(1, 2, 3), D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1)},
        {"scaling", Build([](auto m) { D3DXMatrixScaling(m, 2, 3, 4); }),
         D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1)},
        {"rotation x", Build([](auto m) { D3DXMatrixRotationX(m, kHalfPi); }),
         D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1)},
        {"rotation y", Build([](auto m) { D3DXMatrixRotationY(m, kHalfPi); }),
         D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1)},
        {"rotation z", RotZ(kHalfPi), D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"rotation about an unnormalised axis", Build([&](auto m) { D3DXMatrixRotationAxis(m, &zAxisLong, kHalfPi); }),
         RotZ(kHalfPi)},
        {"yaw pitch roll: pitch, then yaw", Build([](auto m) { D3DXMatrixRotationYawPitchRoll(m, kHalfPi, kHalfPi, 0); }),
         D3DXMATRIX(0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1)},
        {"look at from behind", Build([&](auto m) { D3DXMatrixLookAtLH(m, &eyeBehind, &origin, &up); }),
         D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1)},
        {"look at from +x", Build([&](auto m) { D3DXMatrixLookAtLH(m, &eyeRight, &origin, &up); }),
         D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1)},
        {"perspective", Build([](auto m) { D3DXMatrixPerspectiveLH(m, 2, 1, 1, 11); }),
         D3DXMATRIX(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0)},
        {"perspective fov", Build([](auto m) { D3DXMatrixPerspectiveFovLH(m, kHalfPi, 2, 1, 11); }),
         D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0)},
        {"perspective off centre", Build([](auto m) { D3DXMatrixPerspectiveOffCenterLH(m, 0, 2, 0, 1, 1, 11); }),
         D3DXMATRIX(1, 0, 0, 0, 0, 2, 0, 0, -1, -1, 1.1f, 1, 0, 0, -1.1f, 0)},
        {"ortho", Build([](auto m) { D3DXMatrixOrthoLH(m, 4, 2, 0, 10); }),
         D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1)},
        {"ortho off centre", Build([](auto m) { D3DXMatrixOrthoOffCenterLH(m, 0, 4, 0, 2, 1, 11); }),
         D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, -1, -1, -0.1f, 1)},
        {"reflect in y = 1", Build([&](auto m) { D3DXMatrixReflect(m, &yIsOne); }),
         D3DXMATRIX(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1)},
        {"shadow on the ground", Build([&](auto m) { D3DXMatrixShadow(m, &lightFromAbove, &ground); }),
         D3DXMATRIX(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"transpose", Build([](auto m) {
             D3DXMATRIX t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
             D3DXMatrixTranspose(m, &t);
         }),
         D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16)},
    };
    for (const Case& c : cases) EXPECT_TRUE(MatrixNear(c.got, c.want)) << c.name;
}

// Row vectors make A * B apply A first. Translate then rotate takes (1, 0, 0) to (2, 0, 0) and
// then to (0, 2, 0). Rotate then translate takes it to (0, 1, 0) and then to (1, 1, 0).
TEST(D3DXMatrix, ProductAppliesTheLeftMatrixFirst) {
    D3DXMATRIX translateThenRotate = Translate(1, 0, 0) * RotZ(kHalfPi);
    D3DXMATRIX rotateThenTranslate = RotZ(kHalfPi) * Translate(1, 0, 0);
    EXPECT_TRUE(VecNear(Apply({1, 0, 0}, translateThenRotate), {0, 2, 0}));
    EXPECT_TRUE(VecNear(Apply({1, 0, 0}, rotateThenTranslate), {1, 1, 0}));
    D3DXMATRIX inPlace = Translate(1, 0, 0);
    inPlace *= RotZ(kHalfPi);  // the output may alias an input
    EXPECT_TRUE(MatrixNear(inPlace, translateThenRotate));
}

// The inverse of RotZ(90°) * Translate(1, 2, 3) is Translate(-1, -2, -3) * RotZ(-90°). Its last
// row is (-1, -2, -3) turned by -90°, which is (-2, 1, -3), and the determinant of a rotation is
// 1.
TEST(D3DXMatrix, InverseOfRotationTranslationAndSingularRefusal) {
    D3DXMATRIX m = RotZ(kHalfPi) * Translate(1, 2, 3), inverse;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &m), &inverse);
    EXPECT_NEAR(det, 1.0f, 1e-6f);
    EXPECT_TRUE(MatrixNear(inverse, D3DXMATRIX(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1)));
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    EXPECT_TRUE(MatrixNear(m * inverse, id));

    D3DXMATRIX flat, rowsAlike(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0), zero;
    D3DXMatrixScaling(&flat, 1, 1, 0);
    // The singular inputs are a zero z scale and a second row that is twice the first. For each,
    // the call must return null and leave the 7-filled output exactly as it was.
    for (const D3DXMATRIX* singular : {&flat, &rowsAlike, &zero}) {
        D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
        const D3DXMATRIX before = out;
        EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, singular), nullptr);
        EXPECT_EQ(out, before);
    }
    // A tiny but regular scale is not mistaken for a singular matrix.
    D3DXMATRIX small;
    D3DXMatrixScaling(&small, 1e-3f, 1e-3f, 1e-3f);
    // The determinant of a 1e-3 scale is 1e-9, which is tiny yet regular, so an absolute cutoff on
    // the determinant would refuse it wrongly.
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &small), nullptr);
    EXPECT_NEAR(inverse._11, 1000.0f, 1e-2f);
}

TEST(D3DXMatrix, InverseOfRegularMatricesFarFromTheOriginOrSmall) {
    // Translation does not change the determinant; neither distance nor a small scale makes a
    // matrix singular.
    D3DXMATRIX scaleTenth, scaleTiny, scaleFine;
    D3DXMatrixScaling(&scaleTenth, 0.1f, 0.1f, 0.1f);
    D3DXMatrixScaling(&scaleTiny, 1e-4f, 1e-4f, 1e-4f);
    D3DXMatrixScaling(&scaleFine, 1e-6f, 1e-6f, 1e-6f);
    struct Case {
        const char* name;
        D3DXMATRIX m;
    } cases[] = {
        {"rigid camera at (0, 50, 4000)", RotZ(0.3f) * Translate(0, 50, 4000)},
        {"rigid at (1e4, -2e4, 3e4)", RotZ(1.0f) * Translate(1e4f, -2e4f, 3e4f)},
        {"scale 0.1 at x = 500", scaleTenth * Translate(500, 0, 0)},
        {"scale 1/10000", scaleTiny},
        {"scale 1e-6 at 1000", scaleFine * Translate(1000, 1000, 1000)},
    };
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXMATRIX inverse;
        ASSERT_EQ(D3DXMatrixInverse(&inverse, nullptr, &c.m), &inverse);
        // A tolerance of 1e-2 allows for float rounding in translations up to 3e4 when the product
        // is formed.
        EXPECT_TRUE(MatrixNear(c.m * inverse, id, 1e-2f));
    }
    // An inverse too large for a float is refused.
    D3DXMATRIX vanishing;
    // 1e-40 lies below the smallest normal float, and its inverse 1e40 exceeds the float maximum
    // of about 3.4e38, so the inverse must be refused and the output left as the identity.
    D3DXMatrixScaling(&vanishing, 1e-40f, 1e-40f, 1e-40f);
    D3DXMATRIX out = id;
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &vanishing), nullptr);
    EXPECT_EQ(out, id);
}

TEST(D3DXVector, NormaliseCrossDotLengthAndTransforms) {
    D3DXVECTOR3 zero, out(9, 9, 9);
    D3DXVec3Normalize(&out, &zero);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));  // never NaN
    D3DXVECTOR2 zero2, out2(9, 9);
    EXPECT_EQ(*D3DXVec2Normalize(&out2, &zero2), D3DXVECTOR2(0, 0));
    D3DXVECTOR4 zero4, out4(9, 9, 9, 9);
    EXPECT_EQ(*D3DXVec4Normalize(&out4, &zero4), D3DXVECTOR4(0, 0, 0, 0));

    D3DXVECTOR3 v(3, 4, 0);
    EXPECT_TRUE(VecNear(*D3DXVec3Normalize(&out, &v), {0.6f, 0.8f, 0}));
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5);
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(*D3DXVec3Cross(&out, &x, &y), D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&v, &v), 25);
    // (3, 4, 0) + (1, 0, 0) is (4, 4, 0). Doubled it is (8, 8, 0), and subtracting (0, 1, 0) / 0.5
    // = (0, 2, 0) leaves (8, 6, 0).
    EXPECT_EQ((v + x) * 2 - y / 0.5f, D3DXVECTOR3(8, 6, 0));

    D3DXMATRIX proj;
    D3DXMatrixPerspectiveLH(&proj, 2, 1, 1, 11);
    // For z = 11, z' = 11·1.1 - 1.1 = 11 and w = 11, so the depth after division is 1. The second
    // point gives x = 1·1, y = 0.5·2 and z = 1.1 - 1.1 = 0, with w = 1.
    EXPECT_TRUE(VecNear(Apply({0, 0, 11}, proj), {0, 0, 1}));  // far plane at depth 1, after the w divide
    EXPECT_TRUE(VecNear(Apply({1, 0.5f, 1}, proj), {1, 1, 0}));
    D3DXMATRIX rt = RotZ(kHalfPi) * Translate(5, 5, 5);
    // D3DXVec3TransformNormal uses only the upper 3×3 block, so the translation by (5, 5, 5) drops
    // out and x turns to y.
    EXPECT_TRUE(VecNear(*D3DXVec3TransformNormal(&out, &x, &rt), {0, 1, 0}));  // no translation
}

TEST(D3DXQuaternion, AgreesWithMatricesAndInterpolates) {
    // The axes include unnormalised ones, so both the quaternion builder and the matrix builder
    // must normalise in the same way for the matrices to agree.
    const D3DXVECTOR3 axes[] = {{0, 0, 1}, {1, 2, 3}, {-1, 0.5f, 0}};
    const float angles[] = {0.3f, kHalfPi, 3.0f};
    for (const D3DXVECTOR3& axis : axes)
        for (float angle : angles) {
            D3DXQUATERNION q, back;
            D3DXMATRIX fromAxis, fromQuat;
            D3DXQuaternionRotationAxis(&q, &axis, angle);
            D3DXMatrixRotationAxis(&fromAxis, &axis, angle);
            D3DXMatrixRotationQuaternion(&fromQuat, &q);
            EXPECT_TRUE(MatrixNear(fromQuat, fromAxis)) << angle;
            D3DXQuaternionRotationMatrix(&back, &fromAxis);
            EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&back, &q)), 1.0f, 1e-5f) << angle;  // q and -q are equal
        }

    D3DXQUATERNION qa, qb;
    D3DXVECTOR3 a(1, 0, 0), b(0, 1, 1);
    D3DXQuaternionRotationAxis(&qa, &a, 0.7f);
    D3DXQuaternionRotationAxis(&qb, &b, 1.1f);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &qa);
    D3DXMatrixRotationQuaternion(&mb, &qb);
    D3DXQUATERNION qab = qa * qb;
    D3DXMatrixRotationQuaternion(&mab, &qab);
    EXPECT_TRUE(MatrixNear(mab, ma * mb));  // same order as matrices

    D3DXQUATERNION ypr;
    D3DXMATRIX mypr, fromYpr;
    D3DXQuaternionRotationYawPitchRoll(&ypr, 0.4f, -0.2f, 1.3f);
    D3DXMatrixRotationYawPitchRoll(&mypr, 0.4f, -0.2f, 1.3f);
    D3DXMatrixRotationQuaternion(&fromYpr, &ypr);
    EXPECT_TRUE(MatrixNear(fromYpr, mypr));

    D3DXQUATERNION id, quarter, half, mid;
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionIdentity(&id);
    D3DXQuaternionRotationAxis(&quarter, &z, kHalfPi);
    D3DXQuaternionRotationAxis(&half, &z, kHalfPi / 2);
    // Slerp halfway from the identity to a quarter turn about z must give the eighth turn. A dot
    // product of 1 shows that the two quaternions are equal and have the same sign.
    D3DXQuaternionSlerp(&mid, &id, &quarter, 0.5f);
    EXPECT_NEAR(D3DXQuaternionDot(&mid, &half), 1.0f, 1e-6f);
    D3DXQUATERNION negated = -quarter;  // the same rotation: slerp takes the short way
    D3DXQuaternionSlerp(&mid, &id, &negated, 0.5f);
    EXPECT_NEAR(D3DXQuaternionDot(&mid, &half), 1.0f, 1e-6f);
    D3DXQuaternionSlerp(&mid, &id, &quarter, 1.0f);
    EXPECT_NEAR(D3DXQuaternionDot(&mid, &quarter), 1.0f, 1e-6f);

    D3DXVECTOR3 axis;
    float angle = 0;
    // The quarter turn about z must decompose back to the unit z axis and an angle of π/2.
    D3DXQuaternionToAxisAngle(&quarter, &axis, &angle);
    EXPECT_TRUE(VecNear(axis, z));
    EXPECT_NEAR(angle, kHalfPi, 1e-6f);
}

TEST(D3DXPlane, FromPointsNormaliseIntersectAndShadow) {
    D3DXPLANE p;
    D3DXVECTOR3 p1(0, 0, 2), p2(0, 1, 2), p3(1, 0, 2);  // clockwise seen from -z
    // The normal is (p2 - p1) × (p3 - p1) = (0, 1, 0) × (1, 0, 0) = (0, 0, -1), and d = -n·p1 = 2,
    // which gives the plane -z + 2 = 0, that is, z = 2.
    D3DXPlaneFromPoints(&p, &p1, &p2, &p3);
    EXPECT_EQ(p, D3DXPLANE(0, 0, -1, 2));

    D3DXPLANE scaled(0, 0, 2, 4), zero, out(9, 9, 9, 9);
    // All four components are divided by the normal's length, 2, so the plane stays z = -2 under
    // the flipped sign convention of (0, 0, 1, 2). A zero plane normalises to zero.
    EXPECT_EQ(*D3DXPlaneNormalize(&out, &scaled), D3DXPLANE(0, 0, 1, 2));
    EXPECT_EQ(*D3DXPlaneNormalize(&out, &zero), D3DXPLANE(0, 0, 0, 0));

    D3DXVECTOR3 hit, a(0, 0, 0), b(0, 0, 10), parallel(1, 1, 0);
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &p, &a, &b), nullptr);
    EXPECT_TRUE(VecNear(hit, {0, 0, 2}));
    // The segment from the origin to (1, 1, 0) runs parallel to the plane z = 2, so no
    // intersection point exists and null is returned.
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &p, &a, &parallel), nullptr);

    // Shadows of a point light land on the plane, on the line from the light through the point.
    D3DXPLANE slope(1, 1, 0, -1);
    D3DXVECTOR4 light(0, 10, 0, 1);
    D3DXMATRIX shadow;
    D3DXMatrixShadow(&shadow, &light, &slope);
    D3DXVECTOR3 point(0.5f, 3, 2), s = Apply(point, shadow);
    EXPECT_NEAR(D3DXPlaneDotCoord(&slope, &s), 0.0f, 1e-5f);
    // The shadow point lies on the line from the light through the point exactly when the cross
    // product of the two vectors from the light is zero.
    D3DXVECTOR3 toPoint = point - D3DXVECTOR3(0, 10, 0), toShadow = s - D3DXVECTOR3(0, 10, 0), c;
    EXPECT_NEAR(D3DXVec3Length(D3DXVec3Cross(&c, &toPoint, &toShadow)), 0.0f, 1e-4f);
}

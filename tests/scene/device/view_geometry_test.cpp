// The device channel's view geometry against hand-computed values: the projection from four
// numbers, the frustum planes and box test, the viewport mapping and the way between 3D points and
// screen pixels.
#include "device_fixture.h"

namespace {

// D3DXMatrixIdentity returns the pointer it was given, so dereferencing it copies the filled local
// out.
D3DXMATRIX Identity() {
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

// Each test gets the fixture's channel and that channel's Direct3D device, and both must be
// non-null. Tests then write world and view transforms straight to d, past the channel.
class ViewGeometry : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        device = Device();
        ASSERT_NE(device, nullptr);
        d = device->GetDirect3dDevice();
        ASSERT_NE(d, nullptr);
    }
    // Builds a cube of side 2·half around center. The default half 0.5 turns (0, 0, 10) into lo
    // (-0.5, -0.5, 9.5) and hi (0.5, 0.5, 10.5).
    bool Visible(D3DXVECTOR3 center, float half = 0.5f) {
        D3DXVECTOR3 lo(center.x - half, center.y - half, center.z - half), hi(center.x + half, center.y + half, center.z + half);
        return device->CheckAABBVisible(lo, hi);
    }

    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    IDirect3DDevice8* d = nullptr;
};

}  // namespace

// The depth entries are far/(far − near) = 4000/3999.6 ≈ 1.0001 and −near·far/(far − near) ≈
// −0.40004, for the default near 0.4 and far 4000.
TEST_F(ViewGeometry, DefaultProjectionMatchesTheWorkedExample) {
    D3DXMATRIX p = device->GetProjectionMatrix();
    D3DXMATRIX expected;  // all zero
    expected._11 = 1.856723f;
    expected._22 = 2.482929f;
    expected._33 = 1.0001f;
    expected._34 = 1.0f;
    expected._43 = -0.40004f;
    EXPECT_TRUE(MatrixNear(p, expected, 2e-5f));
    ProjectionInfo info = device->GetProjectionInformation();
    EXPECT_EQ(info.nearPlane, 0.4f);
    EXPECT_EQ(info.farPlane, 4000.0f);
    EXPECT_EQ(info.scale, 2.0f);
    EXPECT_EQ(info.zoom, 1.0f);
    EXPECT_EQ(device->GetCurrentZoomFactor(), 1.0f);
}

// Zoom 2 doubles both aperture entries, and the zoom factor reports the reciprocal, 0.5. Zoom 0 is
// refused for the matrix, which must stay bit-for-bit the zoom-2 one. The four stored numbers and
// the zoom factor still take the new values.
TEST_F(ViewGeometry, ZoomScalesTheApertureAndZoomZeroKeepsTheProjection) {
    D3DXMATRIX one = device->GetProjectionMatrix();
    device->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 2.0f);
    D3DXMATRIX two = device->GetProjectionMatrix();
    EXPECT_NEAR(two._11, 2.0f * one._11, 1e-5f);
    EXPECT_NEAR(two._22, 2.0f * one._22, 1e-5f);
    EXPECT_EQ(device->GetCurrentZoomFactor(), 0.5f);
    EXPECT_EQ(device->GetProjectionInformation().zoom, 2.0f);

    device->SetProjectionMatrix(1.0f, 100.0f, 3.0f, 0.0f);
    EXPECT_TRUE(Reported("Cound't set projection"));
    EXPECT_TRUE(MatrixNear(device->GetProjectionMatrix(), two, 0.0f));
    EXPECT_EQ(device->GetCurrentZoomFactor(), 0.0f);
    ProjectionInfo info = device->GetProjectionInformation();
    EXPECT_EQ(info.nearPlane, 1.0f);
    EXPECT_EQ(info.farPlane, 100.0f);
    EXPECT_EQ(info.scale, 3.0f);
    EXPECT_EQ(info.zoom, 0.0f);
}

TEST_F(ViewGeometry, BoxesAreCulledByTheNearAndFarPlanes) {
    EXPECT_TRUE(Visible({0, 0, 10}));
    EXPECT_FALSE(Visible({0, 0, -10}));
    EXPECT_FALSE(Visible({0, 0, 5000}));
    // At z 10 the default frustum reaches only about 10/1.8567 ≈ 5.4 to either side, so x 100 is
    // outside.
    EXPECT_FALSE(Visible({100, 0, 10}));  // far to the right
    // This box spans z 3999.5 to 4000.5, so it crosses the far plane at 4000 and still counts.
    EXPECT_TRUE(Visible({0, 0, 4000}));   // straddling the far plane
    // The view moves the frustum: looking back along z.
    D3DXMATRIX back;
    D3DXVECTOR3 eye(0, 0, 0), at(0, 0, -1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&back, &eye, &at, &up);
    // Setting the view on the Direct3D device does not touch the channel's stored planes. The next
    // check still uses the old frustum.
    d->SetTransform(D3DTS_VIEW, &back);
    EXPECT_TRUE(Visible({0, 0, 10}));  // planes are not recomputed by themselves
    device->CalcFrustumPlanes();
    EXPECT_FALSE(Visible({0, 0, 10}));
    EXPECT_TRUE(Visible({0, 0, -10}));
}

// The matrix form stores the matrix but keeps the old near, far and scale numbers, and it does not
// rebuild the planes.
TEST_F(ViewGeometry, TheMatrixFormLeavesNumbersAndPlanesAndATouchingBoxIsVisible) {
    device->SetProjectionMatrix(Identity());
    EXPECT_TRUE(MatrixNear(device->GetProjectionMatrix(), Identity(), 0.0f));
    EXPECT_EQ(device->GetProjectionInformation().farPlane, 4000.0f);
    EXPECT_TRUE(Visible({0, 0, 10}));
    device->CalcFrustumPlanes();  // now x, y, z within -1 to 1
    EXPECT_FALSE(Visible({0, 0, 10}));
    // The box's minimum x is exactly 1, touching the x = 1 plane, and it is still visible. Moving
    // it to 1.0001 puts it past the plane.
    EXPECT_TRUE(device->CheckAABBVisible(D3DXVECTOR3(1.0f, 0, 0), D3DXVECTOR3(2.0f, 0.5f, 0.5f)));
    EXPECT_FALSE(device->CheckAABBVisible(D3DXVECTOR3(1.0001f, 0, 0), D3DXVECTOR3(2.0f, 0.5f, 0.5f)));
}

// With X 10, Y 20, width 40, height 30 and depth 0.25 to 0.75, the scaling matrix holds 20 = 40/2
// and −15 = −30/2. It holds 0.5 = 0.75 − 0.25, centre 30 = 10 + 20, centre 35 = 20 + 15, and depth
// offset 0.25. The rectangle's right edge is 10 + 40 and its bottom edge is 20 + 30.
TEST_F(ViewGeometry, ViewportMappingAndRectangle) {
    device->SetViewPort({10, 20, 40, 30, 0.25f, 0.75f});
    D3DXMATRIX scaling = Identity();
    device->GetViewPortScalingMatrix(scaling);
    D3DXMATRIX expected;
    expected._11 = 20;
    expected._22 = -15;
    expected._33 = 0.5f;
    expected._41 = 30;
    expected._42 = 35;
    expected._43 = 0.25f;
    expected._44 = 1;
    EXPECT_TRUE(MatrixNear(scaling, expected, 0.0f));
    RECT r = device->GetViewPortRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 50);
}

TEST_F(ViewGeometry, PointsMapToPixelsAndBack) {
    // The destination coordinates are the offset that the present form of the screen mapping adds.
    device->SetDestinationCoords(5, 7);
    EXPECT_EQ(device->GetDestinationCoords().x, 5);
    EXPECT_EQ(device->GetDestinationCoords().y, 7);
    // Identity world and view, the default projection, a 64 × 64 viewport.
    EXPECT_TRUE(VectorNear(device->GetScreenCoordsFromVector({0, 0, 10}), {32, 32, 0.960096f}, 1e-4f));
    // Point (1, 1, 10) maps to x = 32 + 32·1.856723/10 ≈ 37.9415 and y = 32 − 32·2.482929/10 ≈
    // 24.0546. Its depth is (1.0001·10 − 0.40004)/10 = 0.960096, as for the centre point.
    EXPECT_TRUE(VectorNear(device->GetScreenCoordsFromVector({1, 1, 10}), {37.94151f, 24.05463f, 0.960096f}, 1e-3f));
    EXPECT_TRUE(VectorNear(device->GetScreenPresentCoordsFromVector({1, 1, 10}), {42.94151f, 31.05463f, 0.960096f}, 1e-3f));

    D3DXMATRIX world, view, turn;
    D3DXMatrixRotationY(&turn, 0.6f);
    world = turn * Translation(1, -2, 5);
    D3DXVECTOR3 eye(3, 4, -6), at(0, 0, 5), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    device->SetProjectionMatrix(0.5f, 300.0f, 2.0f, 1.5f);
    // Screen coordinates, including the (5, 7) offset, must invert back to the object-space point
    // under a rotated, translated world, a look-at view and zoom 1.5.
    for (D3DXVECTOR3 p : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-4, 0.5f, 7)}) {
        D3DXVECTOR3 screen = device->GetScreenPresentCoordsFromVector(p);
        EXPECT_TRUE(VectorNear(device->TransformPositionTo3DSpace(screen), p, 1e-3f));
    }
    // The same scene moved a few thousand units out: every transform still has its inverse.
    world = turn * Translation(2001, -2, 4005);
    eye = D3DXVECTOR3(2003, 4, 3994);
    at = D3DXVECTOR3(2000, 0, 4005);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    d->SetTransform(D3DTS_WORLD, &world);
    d->SetTransform(D3DTS_VIEW, &view);
    // Near 4000 a float step is about 0.00024, so the round trip is held to 2e-2 here.
    for (D3DXVECTOR3 p : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 2, 3)}) {
        D3DXVECTOR3 screen = device->GetScreenPresentCoordsFromVector(p);
        EXPECT_TRUE(VectorNear(device->TransformPositionTo3DSpace(screen), p, 2e-2f));
    }
}

TEST_F(ViewGeometry, WithoutADeviceTheAnswersAreNeutral) {
    // CreateDevice is made to fail before the private channel is made, so that channel has no
    // Direct3D device.
    d3d8::GlobalFaults().Inject(d3d8::Fault::CreateDevice, D3DERR_NOTAVAILABLE, -1);
    SetFocus(nullptr);
    Kro_DX8_DirectGraphicsChannel* none = PrivateDevice();
    none->SetDestinationCoords(5, 7);
    EXPECT_TRUE(MatrixNear(none->GetProjectionMatrix(), Identity(), 0.0f));
    EXPECT_TRUE(MatrixNear(none->GetCameraMatrix(), Identity(), 0.0f));
    EXPECT_TRUE(MatrixNear(none->GetWorldMatrix(), Identity(), 0.0f));
    EXPECT_EQ(none->GetViewPort().Width, 0u);
    EXPECT_EQ(none->GetViewPortRect().right, 0);
    D3DXMATRIX untouched = Translation(1, 2, 3);
    none->GetViewPortScalingMatrix(untouched);
    EXPECT_TRUE(MatrixNear(untouched, Translation(1, 2, 3), 0.0f));
    EXPECT_TRUE(VectorNear(none->GetScreenCoordsFromVector({1, 2, 3}), {1, 2, 3}, 0.0f));
    // Without a device the mapping passes points through, yet the present form still adds the (5,
    // 7) offset: (1, 2, 3) becomes (6, 9, 3).
    EXPECT_TRUE(VectorNear(none->GetScreenPresentCoordsFromVector({1, 2, 3}), {6, 9, 3}, 0.0f));
    EXPECT_TRUE(VectorNear(none->TransformPositionTo3DSpace({1, 2, 3}), {1, 2, 3}, 0.0f));
    // The test deletes the channel that PrivateDevice returned.
    delete none;
}

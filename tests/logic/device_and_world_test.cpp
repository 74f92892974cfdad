// The operator and input channels with the device channel and the ODE World present: the
// device's transforms, the camera's position and the physics steps as operands.
#include <gtest/gtest.h>

#include "d3d8/device_control.h"
#include "logic/matrix_operator.h"
#include "logic/user_input.h"
#include "logic/value_operator.h"
#include "logic_fixture.h"
#include "outside/input_device.h"
#include "physics/ode_world.h"
#include "scene/device_channel.h"

using namespace logic_test;

namespace {

// Logic fixture whose engine also loads the device channel and the ODE World, with the device's
// renderer switched off.
class WithDeviceAndWorld : public LogicEngine {
protected:
    // PrepareRecordingDevice runs as the argument to the base constructor, so the default device
    // options are set before LogicEngine installs the libraries and builds its engine.
    WithDeviceAndWorld() : LogicEngine(PrepareRecordingDevice()) {}
    // Restores the default options so later tests in the process do not inherit useRenderer false.
    ~WithDeviceAndWorld() override { d3d8::SetDefaultOptions(d3d8::Options{}); }

    // Returns true only so it can serve as the withDeviceAndWorld argument.
    static bool PrepareRecordingDevice() {
        d3d8::Options options;
        options.useRenderer = false;  // no pixels are needed
        d3d8::SetDefaultOptions(options);
        return true;
    }

    void SetUp() override {
        // Skips before the base SetUp, so no group is made when the device library is absent.
        if (!IsBuilt(kDeviceLibrary)) GTEST_SKIP() << "the device channel is not built";
        LogicEngine::SetUp();
        // The device is found by its unique type GUID; its Direct3D device is where the tests set
        // transforms.
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        ASSERT_NE(device, nullptr);
        d3d = device->GetDirect3dDevice();
        ASSERT_NE(d3d, nullptr);
    }

    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    IDirect3DDevice8* d3d = nullptr;
};

}  // namespace

// Operations 5, 11, 13 and 14 read the device's view, projection, world and viewport scaling
// matrices, and the camera matrix is always the view set here.
TEST_F(WithDeviceAndWorld, DeviceTransformsAsMatrices) {
    D3DXMATRIX view = Translation(1, 2, 3), projection, world = Translation(-4, 0, 0);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.5f, 0.5f, 100.0f);
    d3d->SetTransform(D3DTS_VIEW, &view);
    d3d->SetTransform(D3DTS_PROJECTION, &projection);
    d3d->SetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX viewport = Identity();
    // Fills viewport with the device's own mapping, starting from identity.
    device->GetViewPortScalingMatrix(viewport);
    struct Case {
        int operation;
        D3DXMATRIX result;
    };
    for (const Case& c : {Case{5, view}, Case{11, projection}, Case{13, world}, Case{14, viewport}}) {
        SCOPED_TRACE(c.operation);
        auto* op = MakeAs<Kro_MatrixOperator>(KRO_MATRIX_OPERATOR_GUID);
        op->SetOperationType(c.operation);
        EXPECT_TRUE(op->Valid3DDevice());
        EXPECT_TRUE(Near(op->GetMatrix(), c.result));
        EXPECT_TRUE(Near(op->GetCameraMatrix(), view));
    }
    // Guards against case 14 passing only because both sides are identity.
    EXPECT_FALSE(Near(viewport, Identity()));  // the device's own mapping, not the default
}

TEST_F(WithDeviceAndWorld, CameraDistanceAndCameraRelativeMouse) {
    auto* inputs = static_cast<InputDeviceChannel*>(t.engine->GetUniqueChannel(KRO_INPUT_DEVICE_GUID, nullptr));
    auto* input = MakeAs<Kro_DX8_UserInput>(KRO_USER_INPUT_GUID);
    // The camera turned a quarter about y, near the origin and far from it: its view is the inverse.
    for (const D3DXVECTOR3& at : {D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(0, 50, 4000), D3DXVECTOR3(-9000, 0, 12000)}) {
        SCOPED_TRACE(testing::Message() << "camera at " << at.x << ", " << at.y << ", " << at.z);
        D3DXMATRIX camera, turn, view;
        // The camera is a quarter turn about y followed by placement at `at`; the view set on the
        // device is its inverse, checked to exist first.
        D3DXMatrixRotationY(&turn, 1.5707964f);
        D3DXMATRIX place = Translation(at.x, at.y, at.z);
        D3DXMatrixMultiply(&camera, &turn, &place);
        ASSERT_NE(D3DXMatrixInverse(&view, nullptr, &camera), nullptr);
        d3d->SetTransform(D3DTS_VIEW, &view);

        // Operation 22 with a matrix 3 along x and 4 along y from the camera gives 5, a 3-4-5
        // triangle; the far positions test precision thousands of units from the origin.
        auto* distance = MakeAs<Kro_ValueOperator>(KRO_VALUE_OPERATOR_GUID);
        distance->SetOperationType(22);
        Matrix(distance, Translation(at.x + 3, at.y + 4, at.z));
        EXPECT_NEAR(distance->GetFloat(), 5.0f, 2e-3f);

        // Mouse moved by 10 and 10; the next frame and a GetFloat poll make the input channel take
        // the new state.
        InputState moved{};
        moved.mouseX = 10;
        moved.mouseY = 10;
        inputs->SetInputState(moved);
        NextFrame();
        input->GetFloat();  // polls
        // (0.5, 0, -0.5) turned as the camera is turned.
        D3DXVECTOR3 expected(0.5f, 0, -0.5f);
        // The expected camera-relative delta is the unturned (0.5, 0, -0.5) rotated by the
        // camera's turn, compared through its x and z.
        D3DXVec3TransformCoord(&expected, &expected, &turn);
        EXPECT_NEAR(input->GetCameraRelativeDeltaX(), expected.x, 1e-5f);
        EXPECT_NEAR(input->GetCameraRelativeDeltaY(), expected.z, 1e-5f);
    }

    // With an identity view the deltas come back unturned, with no new poll needed.
    D3DXMATRIX identity = Identity();
    d3d->SetTransform(D3DTS_VIEW, &identity);
    EXPECT_NEAR(input->GetCameraRelativeDeltaX(), 0.5f, 1e-6f);
    EXPECT_NEAR(input->GetCameraRelativeDeltaY(), -0.5f, 1e-6f);
}

// Operation 25 at rate 0.5 moves half the way to its target on a frame where the world has
// stepped: from 0 toward 8 gives 4.
TEST_F(WithDeviceAndWorld, PhysicsApproachMovesInFramesWithSteps) {
    if (!IsBuilt(kWorldLibrary)) GTEST_SKIP() << "the ODE World is not built";
    auto* world = static_cast<Kro_ODE_World*>(t.engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
    ASSERT_NE(world, nullptr);
    auto* op = MakeAs<Kro_MatrixOperator>(KRO_MATRIX_OPERATOR_GUID);
    op->SetOperationType(25);
    Kro_MatrixChannel* target = Matrix(op, Translation(0, 0, 0));
    Float(op, 0.5f);
    // The first evaluation takes M0 as it is.
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(0, 0, 0)));
    target->SetMatrix(Translation(8, 0, 0));
    NextFrame();  // the world steps on the frame event
    // Makes sure the world did step, so the half-way move is tied to a physics step.
    ASSERT_GT(world->GetFrameCalculateCount(), 0);
    EXPECT_TRUE(Near(op->GetMatrix(), Translation(4, 0, 0), 1e-4f));
}

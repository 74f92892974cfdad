// What the matrix operator asks of the device channel and the ODE World.
#include "d3d8/d3d8.h"
#include "logic/matrix_operator.h"
#include "physics/ode_world.h"
#include "scene/device_channel.h"

bool Kro_MatrixOperator::Valid3DDevice() { return device && device->GetDirect3dDevice(); }

D3DXMATRIX Kro_MatrixOperator::GetCameraMatrix() { return device ? device->GetCameraMatrix() : defaultMatrix; }

D3DXMATRIX Kro_MatrixOperator::DeviceTransform(int state) {
    D3DXMATRIX out = defaultMatrix;
    IDirect3DDevice8* d3d = device ? device->GetDirect3dDevice() : nullptr;
    // A device that reports a failure gives D, not whatever GetTransform left in out. Without a
    // device channel or device, out is never touched and stays D.
    if (d3d && d3d->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &out) != D3D_OK) out = defaultMatrix;
    return out;
}

D3DXMATRIX Kro_MatrixOperator::ViewPortScaling() {
    D3DXMATRIX out = defaultMatrix;
    if (Valid3DDevice()) device->GetViewPortScalingMatrix(out);
    return out;
}

// Operation 25 blends only in frames where the ODE World's calculate count is nonzero. Without a
// world, it holds its last result.
bool Kro_MatrixOperator::PhysicsStepped() { return world && world->GetFrameCalculateCount() != 0; }

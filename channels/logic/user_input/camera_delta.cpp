// The mouse movement seen from the camera (needs the device channel).
#include "scene/device_channel.h"
#include "logic/user_input.h"
#include "morvane/engine_interface.h"
#include "outside/input_device.h"

bool Kro_DX8_UserInput::CameraRelativeDelta(float* x, float* z) {
    if (!device && engine)
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(
            engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    if (!device || !inputDevice) return false;
    InputState* state = inputDevice->GetInputState();  // the last poll's block
    if (!state) return false;
    D3DXMATRIX camera = device->GetCameraMatrix(), turn;
    // A camera matrix that cannot be inverted has no ground plane to turn into.
    if (!D3DXMatrixInverse(&turn, nullptr, &camera)) return false;
    turn._41 = turn._42 = turn._43 = 0.0f;
    D3DXVECTOR3 movement(static_cast<float>(state->mouseX) * 0.05f, 0.0f, -static_cast<float>(state->mouseY) * 0.05f);
    D3DXVec3TransformCoord(&movement, &movement, &turn);
    *x = movement.x;
    *z = movement.z;
    return true;
}

float Kro_DX8_UserInput::GetCameraRelativeDeltaX() {
    float x = 0.0f, z = 0.0f;
    return CameraRelativeDelta(&x, &z) ? x : 0.0f;
}

float Kro_DX8_UserInput::GetCameraRelativeDeltaY() {
    float x = 0.0f, z = 0.0f;
    return CameraRelativeDelta(&x, &z) ? z : 0.0f;
}

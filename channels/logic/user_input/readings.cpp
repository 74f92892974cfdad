// The user input channel's readings of the input device's blocks.
#include "logic/user_input.h"
#include "outside/input_device.h"

namespace {
// Joystick axes, rotations and sliders are multiplied by this factor, so a raw 1000 reads as 1.0.
constexpr float kAxisScale = 0.001f;
// Hundredths of a degree to radians, in the single-precision steps the readings always took.
float HatAngle(uint32_t pov) {
    // A low word of all ones marks a centred hat.
    if ((pov & 0xFFFFu) == 0xFFFFu) return -1.0f;  // centred
    // Otherwise the value in hundredths of a degree is scaled to radians. For example, 9000 ×
    // 0.000027777778 × 6.2831855 ≈ 1.5708.
    return static_cast<float>(pov) * 0.000027777778f * 6.2831855f;
}
}  // namespace

// Every reading except the camera-relative deltas calls this first. GetFloat limits the polling to
// once per frame along that path.
InputState* Kro_DX8_UserInput::Poll() {
    if (!inputDevice) return nullptr;
    inputDevice->CallChannel();
    return inputDevice->GetInputState();
}

float Kro_DX8_UserInput::GetUserKeyBoardInputInformation() {
    InputState* state = Poll();
    // A key code outside 0..255 gives the false value instead of indexing outside the key array.
    if (!state || infoValue < 0 || infoValue > 255) return falseValue;
    // The key byte's 0x80 bit marks the key as pressed.
    return Switch(state->keys[infoValue] & 0x80);
}

float Kro_DX8_UserInput::GetExtraKeyInformation() {
    InputState* state = Poll();
    if (!state) return falseValue;
    switch (infoValue) {
        // Extra key 0 reads the second byte and key 1 reads the first byte. The trailing offsets
        // give each byte's place in the input block.
        case 0: return Switch(state->extraKeys[1] != 0);  // offset 33
        case 1: return Switch(state->extraKeys[0] != 0);  // offset 32
        case 2: return Switch(state->extraKeys[2] != 0);  // offset 34
        default: return falseValue;
    }
}

float Kro_DX8_UserInput::GetAnyKeyInformation() {
    InputState* state = Poll();
    if (!state) return falseValue;
    // Any nonzero key byte counts here, not only the 0x80 bit that the keyboard reading tests.
    for (uint8_t key : state->keys)
        if (key) return trueValue;
    return falseValue;
}

// Both click readings share the one armed flag. A released button re-arms it, and the next pressed
// reading consumes it. For example, button states pressed, pressed, released, pressed give true,
// false, false, true.
float Kro_DX8_UserInput::Click(uint8_t button) {
    if (button == 0) {
        clickArmed = true;
        return falseValue;
    }
    if (!clickArmed) return falseValue;
    clickArmed = false;
    return trueValue;
}

float Kro_DX8_UserInput::GetMouseInformation() {
    InputState* state = Poll();
    if (!state) return falseValue;
    // Values 0 and 1 index the buttons directly. Values 4 and 5 map to buttons 0 and 1 through
    // infoValue − 4, and values 7 and 8 map to buttons 2 and 3 through infoValue − 5.
    switch (infoValue) {
        case 0:
        case 1: return Switch(state->mouseButtons[infoValue] != 0);
        // Movements and the wheel are returned raw, without the true/false mapping.
        case 2: return static_cast<float>(state->mouseX);
        case 3: return static_cast<float>(state->mouseY);
        case 4:
        case 5: return Click(state->mouseButtons[infoValue - 4]);
        case 6: return static_cast<float>(state->mouseWheel);
        case 7:
        case 8: return Switch(state->mouseButtons[infoValue - 5] != 0);
        default: return falseValue;
    }
}

float Kro_DX8_UserInput::GetJoystickInformation(int joystick) {
    // A missing input device or joystick gives 0.0 rather than the false value.
    if (!inputDevice) return 0.0f;
    inputDevice->CallChannel();
    DIJOYSTATE* state = inputDevice->GetJoystickState(joystick);
    if (!state) return 0.0f;
    const int v = infoValue;
    // Packing the axes and rotations into arrays lets a single range test index them. For example,
    // v = 22 reads lRy.
    const int32_t axes[3] = {state->lX, state->lY, state->lZ};
    const int32_t rotations[3] = {state->lRx, state->lRy, state->lRz};
    if (v >= 0 && v <= 2) return static_cast<float>(axes[v]) * kAxisScale;
    if (v >= 3 && v <= 20) return Switch(state->rgbButtons[v - 3] & 0x80);
    if (v >= 21 && v <= 23) return static_cast<float>(rotations[v - 21]) * kAxisScale;
    if (v == 24 || v == 25) return static_cast<float>(state->rglSlider[v - 24]) * kAxisScale;
    // Values 26..29 read rgdwPOV[0..3]. Any other number gives the false value.
    if (v >= 26 && v <= 29) return HatAngle(state->rgdwPOV[v - 26]);
    return falseValue;
}

#pragma once
// HeadlessInputDevice: the input device (InputDeviceChannel) of this library, fed by the host or
// by tests instead of by hardware.
#include "outside/input_device.h"

class HeadlessInputDevice final : public InputDeviceChannel {
public:
    HeadlessInputDevice();

    void CallChannel() override;
    void SetInputState(const InputState& state) override;
    void SetJoystickState(int joystick, const DIJOYSTATE* state) override;
    int GetPollCount() override;
    InputState* GetInputState() override;
    void SetDeviceAvailable(bool available) override;
    DIJOYSTATE* GetJoystickState(int joystick) override;

private:
    // Polls once per frame (every call while the tree count is ignored).
    void PollOncePerFrame();
    void Poll();

    InputState reported{};  // what the devices report at the next poll
    InputState block{};     // what the last poll saw
    DIJOYSTATE joystickReported[kJoystickCount]{};
    DIJOYSTATE joystickBlock[kJoystickCount]{};
    bool joystickAttached[kJoystickCount]{};
    bool available = true;
    int polls = 0;
};

/*
 * Implements the headless input device. The setters fill the reported copies, and Poll copies
 * those into the blocks that the getters return. PollOncePerFrame lets at most one poll through
 * per frame, using CheckRenderCount.
 */
#include "headless_input_device.h"

HeadlessInputDevice::HeadlessInputDevice() {
    SetChannelName("Input Device");
    SetChildCreationCount(0);
}

void HeadlessInputDevice::CallChannel() { PollOncePerFrame(); }

void HeadlessInputDevice::PollOncePerFrame() {
    if (CheckRenderCount()) Poll();
}

void HeadlessInputDevice::Poll() {
    ++polls;
    block = reported;
    // Zeroing after the copy makes a movement count once: with mouseX set to 5, the next poll
    // gives 5 and the one after gives 0.
    reported.mouseX = reported.mouseY = reported.mouseWheel = 0;  // movement is taken by the poll
    for (int n = 0; n < kJoystickCount; ++n) joystickBlock[n] = joystickReported[n];
}

void HeadlessInputDevice::SetInputState(const InputState& state) { reported = state; }

void HeadlessInputDevice::SetJoystickState(int joystick, const DIJOYSTATE* state) {
    if (joystick < 0 || joystick >= kJoystickCount) return;
    joystickAttached[joystick] = state != nullptr;
    joystickReported[joystick] = state ? *state : DIJOYSTATE{};
}

int HeadlessInputDevice::GetPollCount() { return polls; }

InputState* HeadlessInputDevice::GetInputState() {
    if (!available) return nullptr;
    PollOncePerFrame();
    return &block;
}

void HeadlessInputDevice::SetDeviceAvailable(bool isAvailable) { available = isAvailable; }

DIJOYSTATE* HeadlessInputDevice::GetJoystickState(int joystick) {
    // A joystick set with null stays detached, so its zeroed block is not returned.
    if (!available || joystick < 0 || joystick >= kJoystickCount || !joystickAttached[joystick]) return nullptr;
    return &joystickBlock[joystick];
}

#pragma once
// InputDeviceChannel: the interface of the input device, type 74ECA896-A20F-3953-480D-9C234B401C25,
// a unique channel (EngineInterface::GetUniqueChannel(KRO_INPUT_DEVICE_GUID, no name)) that reads
// the keyboard, the mouse, three extra keys and up to two joysticks. Other libraries reach it only
// at run time: they include this header (target outside_input_device_interface) and call its
// operations.
//
// Virtual operations: the twelve of Vek_Channel, of which CallChannel (slot 1) polls the devices
// and refreshes the state blocks; then
//   slot 12 SetInputState(const InputState&)          what the keyboard and mouse report next
//   slot 13 SetJoystickState(int n, const DIJOYSTATE*) what joystick n reports next (null: none)
//   slot 14 GetPollCount()                            polls made so far
//   slot 15 GetInputState()                           the keyboard and mouse block, or null
//   slot 16 SetDeviceAvailable(bool)                  false: the devices are gone (no block)
//   slot 17 GetJoystickState(int n)                   joystick n's block, or null
//
// Polling: a poll copies what the devices report into the blocks that GetInputState and
// GetJoystickState return. Mouse and wheel movements are what moved since the previous poll: a
// poll takes them and the next poll reports 0 unless they are set again. The device polls at
// most once per frame (its tree count), on the first CallChannel or GetInputState of the frame,
// so every reader of a frame sees the same movement; while its ignore-tree-count flag is set
// every such call polls.
//
// The library's device is headless: nothing is pressed or moved (all zero, no joystick) unless
// the host or a test sets it through slots 12 and 13.
#include <cstddef>
#include <cstdint>

#include "morvane/vek_channel.h"

inline constexpr GUID KRO_INPUT_DEVICE_GUID = {
    0x74ECA896, 0xA20F, 0x3953, {0x48, 0x0D, 0x9C, 0x23, 0x4B, 0x40, 0x1C, 0x25}};

// The keyboard and mouse block.
struct InputState {
    uint8_t reserved0[8];     // 0
    int32_t mouseX;           // 8: movement along x since the last poll
    int32_t mouseY;           // 12: movement along y since the last poll
    uint8_t reserved1[8];     // 16
    int32_t mouseWheel;       // 24: wheel movement since the last poll
    uint8_t mouseButtons[4];  // 28: buttons 0 to 3, non-zero while pressed
    uint8_t extraKeys[3];     // 32, 33, 34: non-zero while pressed
    uint8_t keys[256];        // 35 + DirectInput key code: bit 7 set while pressed
    uint8_t reserved2;        // 291
};
static_assert(offsetof(InputState, mouseX) == 8 && offsetof(InputState, mouseY) == 12);
static_assert(offsetof(InputState, mouseWheel) == 24 && offsetof(InputState, mouseButtons) == 28);
static_assert(offsetof(InputState, extraKeys) == 32 && offsetof(InputState, keys) == 35);
static_assert(sizeof(InputState) == 292);

// DirectInput's joystick state.
struct DIJOYSTATE {
    int32_t lX, lY, lZ;        // axes
    int32_t lRx, lRy, lRz;     // rotations
    int32_t rglSlider[2];      // sliders
    uint32_t rgdwPOV[4];       // hats: hundredths of a degree clockwise from north; low word 0xFFFF centred
    uint8_t rgbButtons[32];    // bit 7 set while pressed
};
static_assert(sizeof(DIJOYSTATE) == 80);

class InputDeviceChannel : public Vek_Channel {
public:
    static constexpr int kJoystickCount = 2;

    virtual void SetInputState(const InputState& state) = 0;
    virtual void SetJoystickState(int joystick, const DIJOYSTATE* state) = 0;
    virtual int GetPollCount() = 0;
    virtual InputState* GetInputState() = 0;
    virtual void SetDeviceAvailable(bool available) = 0;
    virtual DIJOYSTATE* GetJoystickState(int joystick) = 0;
};

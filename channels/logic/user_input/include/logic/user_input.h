#pragma once
// Kro_DX8_UserInput: a float channel ("DX8 UserInput", type 45BD5523-D35B-DC76-E817-365060D700A7,
// base type the float channel) whose value is one reading of the user's input through the unique
// input device (outside/input_device.h). It has no links.
//
// The reading is chosen by the info type and the info value:
//   0  keyboard: DirectInput key code 0..255            true/false value
//   1  mouse: 0, 1 buttons 0, 1; 2, 3 x, y movement; 4, 5 click of button 0, 1;
//      6 wheel movement; 7, 8 buttons 2, 3             buttons true/false, movements unscaled
//   2  extra keys 0, 1, 2                               true/false value
//   3, 4  joystick 0, 1: 0..2 axes, 3..20 buttons 0..17, 21..23 rotations, 24, 25 sliders,
//      26..29 hats                                      axes × 0.001, hats in radians (−1 centred)
//   5  any key of the keyboard                          true/false value
// A reading that does not exist gives the false value (joysticks: 0.0 while there is none).
// A click yields the true value in one reading per press; the two click readings share one
// armed flag.
//
// GetFloat reads on its first call of a frame, and only while the engine's window has the focus
// unless always capture is set or the engine runs in the editor (window class "Ostrel Editor");
// otherwise, and for an unknown info type, the last value stays.
//
// File record: the channel base record (not the float channel's), then "DIIT" info type
// (int32), "DIIV" info value (int32), "DITV" true value (float), "DIFV" false value (float),
// "DIAC" always capture (1 byte), each one block. Loading reads each when it is next; a block
// of another size is skipped with a report.
#include "outside/float_channel.h"

#define KRO_USER_INPUT_API __attribute__((visibility("default")))

inline constexpr GUID KRO_USER_INPUT_GUID = {
    0x45BD5523, 0xD35B, 0xDC76, {0xE8, 0x17, 0x36, 0x50, 0x60, 0xD7, 0x00, 0xA7}};

class Kro_DX8_DirectGraphicsChannel;
class InputDeviceChannel;
struct InputState;

class KRO_USER_INPUT_API Kro_DX8_UserInput : public Kro_FloatChannel {
public:
    enum InfoType { kKeyboard = 0, kMouse = 1, kExtraKeys = 2, kJoystick0 = 3, kJoystick1 = 4, kAnyKey = 5 };
    // The window class of the editor.
    static constexpr const char* kEditorClassName = "Ostrel Editor";

    Kro_DX8_UserInput();
    ~Kro_DX8_UserInput() override;

    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Declares the input device and the float channel types.
    void DoDependencyInit(Vek_List* dependencies) override;
    float GetFloat() override;

    // The readings poll the input device first (the camera-relative deltas excepted).
    virtual float GetUserKeyBoardInputInformation();
    virtual float GetMouseInformation();
    virtual float GetTrueValue();
    virtual void SetTrueValue(float v);
    virtual float GetFalseValue();
    virtual void SetFalseValue(float v);
    virtual int GetInfoType();
    virtual void SetInfoType(int type);
    virtual int GetInfoValue();
    virtual void SetInfoValue(int v);
    // The last poll's mouse movement × 0.05 (y reversed) turned from the camera's view into the
    // ground plane: its x and z; 0.0 without a device channel or input device.
    virtual float GetCameraRelativeDeltaX();
    virtual float GetCameraRelativeDeltaY();
    virtual float GetExtraKeyInformation();
    virtual float GetJoystickInformation(int joystick);
    virtual float GetAnyKeyInformation();
    virtual bool GetAlwaysCapture();
    virtual void SetAlwaysCapture(bool on);

private:
    // Polls the input device and returns its block; null without one.
    InputState* Poll();
    float Switch(bool on) { return on ? trueValue : falseValue; }
    float Click(uint8_t button);
    // The mouse movement seen from the camera; false without a device or input.
    bool CameraRelativeDelta(float* x, float* z);

    int32_t infoType = kMouse;
    int32_t infoValue = 0;
    float trueValue = 1.0f;
    float falseValue = 0.0f;
    InputDeviceChannel* inputDevice = nullptr;
    Kro_DX8_DirectGraphicsChannel* device = nullptr;
    bool clickArmed = true;
    bool alwaysCapture = true;
    bool inEditor = false;
};

// The user input channel's life: construction, editor detection, the once-per-frame reading,
// settings and the file record.
#include "logic/user_input.h"

#include <cstring>

#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/input_device.h"
#include "outside/plain_value.h"
#include "win32/window.h"

// If the unique input device cannot be found, the engine reports it but construction goes on.
// Every reading that polls then gives the false value or 0.0.
Kro_DX8_UserInput::Kro_DX8_UserInput() {
    SetChannelName("DX8 UserInput");
    if (engine) {
        inputDevice = static_cast<InputDeviceChannel*>(engine->GetUniqueChannel(KRO_INPUT_DEVICE_GUID, nullptr));
        if (!inputDevice) engine->showDebugMessage("DX8 UserInput: Error creating unique channel");
    }
    SetChildCreationCount(0);
    // The editor is recognised by the class name of the engine's window. With no window, or when
    // GetClassNameA copies nothing, inEditor stays false.
    HWND window = engine ? engine->GetWindowHandle() : nullptr;
    char className[260] = {};
    if (window && GetClassNameA(window, className, sizeof className) > 0)
        inEditor = std::strcmp(className, kEditorClassName) == 0;
}

Kro_DX8_UserInput::~Kro_DX8_UserInput() = default;

// Only the first call of a frame reads input. Later calls in the frame return the stored value, so
// a click reading is consumed at most once per frame.
float Kro_DX8_UserInput::GetFloat() {
    if (!CheckRenderCount()) return value;
    // When always capture is off and the channel is outside the editor, input is read only while
    // the focus window is the foreground window. Otherwise the last reading is held.
    if (!alwaysCapture && !inEditor && GetFocus() != GetForegroundWindow()) return value;
    switch (infoType) {
        case kKeyboard: value = GetUserKeyBoardInputInformation(); break;
        case kMouse: value = GetMouseInformation(); break;
        case kExtraKeys: value = GetExtraKeyInformation(); break;
        case kJoystick0: value = GetJoystickInformation(0); break;
        case kJoystick1: value = GetJoystickInformation(1); break;
        case kAnyKey: value = GetAnyKeyInformation(); break;
        // An unknown info type leaves value unchanged.
        default: break;
    }
    return value;
}

float Kro_DX8_UserInput::GetTrueValue() { return trueValue; }
void Kro_DX8_UserInput::SetTrueValue(float v) { trueValue = v; }
float Kro_DX8_UserInput::GetFalseValue() { return falseValue; }
void Kro_DX8_UserInput::SetFalseValue(float v) { falseValue = v; }
int Kro_DX8_UserInput::GetInfoType() { return infoType; }
void Kro_DX8_UserInput::SetInfoType(int type) { infoType = type; }
int Kro_DX8_UserInput::GetInfoValue() { return infoValue; }
void Kro_DX8_UserInput::SetInfoValue(int v) { infoValue = v; }
bool Kro_DX8_UserInput::GetAlwaysCapture() { return alwaysCapture; }
void Kro_DX8_UserInput::SetAlwaysCapture(bool on) { alwaysCapture = on; }

// The tags follow the base record in a fixed order. LoadChannel must read them in that same order,
// since each tag is read only when it is next.
bool Kro_DX8_UserInput::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt("DIIT", infoType);
    saver.SaveTagInt("DIIV", infoValue);
    saver.SaveTagFloat("DITV", trueValue);
    saver.SaveTagFloat("DIFV", falseValue);
    // Always capture is stored as a single byte, 0 or 1.
    const uint8_t capture = alwaysCapture ? 1 : 0;
    saver.SaveTagBlock("DIAC", &capture, 1);
    return true;
}

bool Kro_DX8_UserInput::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    outside::LoadValueTag(loader, "DIIT", &infoType, sizeof infoType, this);
    outside::LoadValueTag(loader, "DIIV", &infoValue, sizeof infoValue, this);
    outside::LoadValueTag(loader, "DITV", &trueValue, sizeof trueValue, this);
    outside::LoadValueTag(loader, "DIFV", &falseValue, sizeof falseValue, this);
    // The byte starts from the current setting, so a skipped DIAC block keeps that setting. Any
    // nonzero byte loads as on.
    uint8_t capture = alwaysCapture ? 1 : 0;
    outside::LoadValueTag(loader, "DIAC", &capture, sizeof capture, this);
    alwaysCapture = capture != 0;
    return true;
}

void Kro_DX8_UserInput::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_INPUT_DEVICE_GUID, dependencies);
    AddChannelGuidDepend(KRO_FLOAT_CHANNEL_GUID, dependencies);
}

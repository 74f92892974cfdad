// The user input channel through the engine, reading a set state of the headless input device:
// keyboard, mouse, extra keys, joysticks and any key, clicks, focus and editor, polling once per
// frame, the devices missing, and its file record.
#include <gtest/gtest.h>

#include <functional>

#include "logic/user_input.h"
#include "logic_fixture.h"
#include "outside/input_device.h"
#include "win32/window.h"

using namespace logic_test;

namespace {

class UserInputTest : public LogicEngine {
protected:
    void SetUp() override {
        LogicEngine::SetUp();
        // Every reader in the engine reads the one device channel returned for this GUID; the
        // tests set its state and count its polls through this pointer, and stop at once if it is
        // missing.
        device = static_cast<InputDeviceChannel*>(t.engine->GetUniqueChannel(KRO_INPUT_DEVICE_GUID, nullptr));
        ASSERT_NE(device, nullptr);
    }
    // The info type picks the device, as the cases below show: 0 keys, 1 mouse, 2 extra keys, 3
    // joystick 0, 4 joystick 1 and 5 any key. The info value picks the item on that device.
    Kro_DX8_UserInput* NewInput(int infoType, int infoValue) {
        auto* input = MakeAs<Kro_DX8_UserInput>(KRO_USER_INPUT_GUID);
        input->SetInfoType(infoType);
        input->SetInfoValue(infoValue);
        return input;
    }
    // The next frame's reading of the state.
    float Read(Kro_DX8_UserInput* input, const InputState& state) {
        // The frame advances first and the state is set after it, so the poll made by the first
        // read of this frame sees this state.
        NextFrame();
        device->SetInputState(state);
        return input->GetFloat();
    }

    InputDeviceChannel* device = nullptr;
};

}  // namespace

// A new channel defaults to info type 1 with value 0, which the reading below shows is the left
// mouse button. Its true value is 1.0, its false value 0.0, capture is on and it has no links.
TEST_F(UserInputTest, TypeRecordAndSettings) {
    ChannelListItem* item = t.ext->GetChannelList()->GetItem(KRO_USER_INPUT_GUID);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->type.name, "DX8 UserInput");
    EXPECT_EQ(item->type.baseType, KRO_FLOAT_CHANNEL_GUID);
    auto* input = MakeAs<Kro_DX8_UserInput>(KRO_USER_INPUT_GUID);
    EXPECT_STREQ(input->GetChannelName(), "DX8 UserInput");
    EXPECT_EQ(input->GetInfoType(), 1);
    EXPECT_EQ(input->GetInfoValue(), 0);
    EXPECT_EQ(input->GetTrueValue(), 1.0f);
    EXPECT_EQ(input->GetFalseValue(), 0.0f);
    EXPECT_TRUE(input->GetAlwaysCapture());
    EXPECT_EQ(input->GetChildCount(), 0);  // no links
    // The left mouse button, held and let go.
    InputState state{};
    // Held at 0x80, the button reads the true value 1.0; the empty state then reads the false
    // value 0.0.
    state.mouseButtons[0] = 0x80;
    EXPECT_EQ(Read(input, state), 1.0f);
    EXPECT_EQ(Read(input, InputState{}), 0.0f);
}

TEST_F(UserInputTest, ReadingsOfASetState) {
    InputState state{};
    state.mouseX = 10;
    state.mouseY = -4;
    state.mouseWheel = 120;
    // A mouse button set to 1 reads as pressed, while key 31 at 0x7F reads as released. A key
    // therefore needs bit 7, and a mouse button does not.
    state.mouseButtons[1] = 1;
    state.mouseButtons[3] = 1;
    state.extraKeys[1] = 1;  // offset 33: extra key 0
    state.keys[30] = 0x80;   // A
    state.keys[31] = 0x7F;   // bit 7 clear
    struct Case {
        int type, value;
        float result;
    };
    // A true value of 2.5 and a false value of -1 show which readings are switches. Mouse values
    // 2, 3 and 6 give 10, -4 and 120 straight from the state, whatever the true and false values.
    const float kTrue = 2.5f, kFalse = -1.0f;
    // Key values 256 and -1 and mouse value -1 lie outside the state's items and give the false
    // value rather than failing.
    for (const Case& c : std::vector<Case>{
             {0, 30, kTrue}, {0, 31, kFalse}, {0, 32, kFalse}, {0, 256, kFalse}, {0, -1, kFalse},
             {1, 0, kFalse}, {1, 1, kTrue}, {1, 2, 10}, {1, 3, -4}, {1, 6, 120}, {1, 7, kFalse}, {1, 8, kTrue},
             {1, 9, kFalse}, {1, -1, kFalse},
             {2, 0, kTrue}, {2, 1, kFalse}, {2, 2, kFalse}, {2, 3, kFalse},
             {5, 0, kTrue}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
        Kro_DX8_UserInput* input = NewInput(c.type, c.value);
        input->SetTrueValue(kTrue);
        input->SetFalseValue(kFalse);
        EXPECT_EQ(Read(input, state), c.result);
    }
    // Any key is false once nothing is held; the empty state has no key, button or extra key set.
    Kro_DX8_UserInput* any = NewInput(5, 0);
    any->SetFalseValue(kFalse);
    EXPECT_EQ(Read(any, InputState{}), kFalse);
    // An unknown info type keeps the value.
    Kro_DX8_UserInput* unknown = NewInput(6, 0);
    // The value planted here is what the read must leave alone.
    unknown->SetFloat(7.0f);
    EXPECT_EQ(Read(unknown, state), 7.0f);
}

TEST_F(UserInputTest, JoystickReadings) {
    DIJOYSTATE joystick{};
    joystick.lX = 1000;
    joystick.lY = -500;
    joystick.lZ = 20;
    joystick.lRz = 250;
    joystick.rglSlider[1] = 4000;
    // A POV of 9000 hundredths of a degree is 90°, and it reads as π/2 ≈ 1.5707964. The centred
    // POVs at 0xFFFFFFFF and 0x0001FFFF both read -1.
    joystick.rgdwPOV[0] = 9000;
    joystick.rgdwPOV[1] = 0xFFFFFFFF;
    joystick.rgdwPOV[2] = 0x0001FFFF;  // centred: only the low word counts
    joystick.rgbButtons[17] = 0x80;
    joystick.rgbButtons[18] = 0x80;  // button 18 has no reading
    // Only joystick 1 gets a state, so type 4 reads it and type 3 finds no joystick. The axes and
    // the slider read as raw value / 1000: lX 1000 → 1.0, lY -500 → -0.5, lZ 20 → 0.02, lRz 250 →
    // 0.25 and slider 1 4000 → 4.0.
    device->SetJoystickState(1, &joystick);
    struct Case {
        int value;
        float result;
    };
    for (const Case& c : std::vector<Case>{{0, 1.0f}, {1, -0.5f}, {2, 0.02f}, {23, 0.25f}, {25, 4.0f},
                                           {3, 0.0f}, {20, 1.0f}, {26, 1.5707964f}, {27, -1.0f},
                                           {28, -1.0f}, {29, 0.0f}, {30, 0.0f}}) {
        SCOPED_TRACE(c.value);
        Kro_DX8_UserInput* input = NewInput(4, c.value);
        EXPECT_FLOAT_EQ(Read(input, InputState{}), c.result);
        // Joystick 0 is not there: 0.0 whatever the false value.
        Kro_DX8_UserInput* absent = NewInput(3, c.value);
        absent->SetFalseValue(-3.0f);
        EXPECT_EQ(Read(absent, InputState{}), 0.0f);
    }
}

// Mouse value 4 is a click: it gives 1 only on the frame a press begins. Tracing the six frames,
// the first held frame gives 1, the two more held frames give 0 and the release gives 0. The new
// press then gives 1 and holding it gives 0.
TEST_F(UserInputTest, AClickCountsOncePerPress) {
    Kro_DX8_UserInput* click = NewInput(1, 4);
    InputState held{};
    held.mouseButtons[0] = 1;
    std::vector<float> readings;
    for (const InputState& s : {held, held, held, InputState{}, held, held})
        readings.push_back(Read(click, s));
    EXPECT_EQ(readings, (std::vector<float>{1, 0, 0, 0, 1, 0}));
}

// Two readers in one frame share one poll. The read of x makes the poll, y reads the same movement
// without another poll, and the next frame's first read polls again.
TEST_F(UserInputTest, OnePollPerFrameForEveryReader) {
    Kro_DX8_UserInput* x = NewInput(1, 2);
    Kro_DX8_UserInput* y = NewInput(1, 3);
    InputState moved{};
    moved.mouseX = 6;
    moved.mouseY = 8;
    int polls = device->GetPollCount();
    EXPECT_EQ(Read(x, moved), 6.0f);
    EXPECT_EQ(y->GetFloat(), 8.0f);  // the same poll's movement
    EXPECT_EQ(x->GetFloat(), 6.0f);
    EXPECT_EQ(device->GetPollCount(), polls + 1);
    NextFrame();  // movement is taken by the poll
    EXPECT_EQ(x->GetFloat(), 0.0f);
    EXPECT_EQ(device->GetPollCount(), polls + 2);
}

TEST_F(UserInputTest, OutOfFocusKeepsTheLastValueUnlessCapturingOrInTheEditor) {
    Kro_DX8_UserInput* input = NewInput(1, 0);
    InputState pressed{};
    pressed.mouseButtons[0] = 1;
    HWND other = win32::CreateHeadlessWindow("Other Application", 8, 8);
    win32::SetForeignForegroundWindow(other);
    // Another window is in front, yet a reader with capture on still reads the press.
    EXPECT_EQ(Read(input, pressed), 1.0f);  // always capture
    input->SetAlwaysCapture(false);
    // With capture off and the focus elsewhere, the reader keeps its last value, 1.0, although the
    // state is now empty.
    EXPECT_EQ(Read(input, InputState{}), 1.0f);  // kept
    win32::SetForeignForegroundWindow(nullptr);
    // Once no other window is set in front, the reader reads the empty state again.
    EXPECT_EQ(Read(input, InputState{}), 0.0f);

    // A channel made while the engine runs in the editor's window reads without the focus.
    HWND editor = win32::CreateHeadlessWindow("Ostrel Editor", 8, 8);
    t.ext->SetWindowHandle(editor);
    Kro_DX8_UserInput* inEditor = NewInput(1, 0);
    inEditor->SetAlwaysCapture(false);
    win32::SetForeignForegroundWindow(other);
    EXPECT_EQ(Read(inEditor, pressed), 1.0f);
    win32::SetForeignForegroundWindow(nullptr);
    // The fixture's own window is put back before the editor window is destroyed.
    t.ext->SetWindowHandle(t.window);
    win32::DestroyHeadlessWindow(editor);
    win32::DestroyHeadlessWindow(other);
}

// With the device unavailable, the key reader gives its false value of -1, but the joystick reader
// gives 0.0. Once the device is back, both read the state: key 30 at 0x80 gives 1.0, and lX 1000 /
// 1000 gives 1.0.
TEST_F(UserInputTest, DevicesMissing) {
    Kro_DX8_UserInput* key = NewInput(0, 30);
    Kro_DX8_UserInput* joystick = NewInput(3, 0);
    key->SetFalseValue(-1.0f);
    joystick->SetFalseValue(-1.0f);
    DIJOYSTATE state{};
    state.lX = 1000;
    device->SetJoystickState(0, &state);
    InputState pressed{};
    pressed.keys[30] = 0x80;
    pressed.mouseX = 10;
    device->SetDeviceAvailable(false);
    EXPECT_EQ(Read(key, pressed), -1.0f);
    // This read comes in the same frame as the key's read, so it uses that frame's poll.
    EXPECT_EQ(joystick->GetFloat(), 0.0f);
    device->SetDeviceAvailable(true);
    EXPECT_EQ(Read(key, pressed), 1.0f);
    EXPECT_EQ(joystick->GetFloat(), 1.0f);
    // No device channel in this install: the camera-relative deltas are 0.
    EXPECT_EQ(key->GetCameraRelativeDeltaX(), 0.0f);
    EXPECT_EQ(key->GetCameraRelativeDeltaY(), 0.0f);
}

TEST_F(UserInputTest, SettingsRoundTripThroughAGroupFile) {
    Kro_DX8_UserInput* input = NewInput(0, 57);
    input->SetTrueValue(3.0f);
    input->SetFalseValue(-2.0f);
    input->SetAlwaysCapture(false);
    // Each record is a four-letter tag, a four-byte little-endian length and then that many bytes.
    // In order they hold info type 0, value 57, 3.0f and -2.0f as little-endian IEEE floats, and
    // capture as the single byte 0.
    EXPECT_EQ(OwnRecords(input), (std::vector<uint8_t>{'D', 'I', 'I', 'T', 4, 0, 0, 0, 0,    0,    0,    0,
                                                       'D', 'I', 'I', 'V', 4, 0, 0, 0, 57,   0,    0,    0,
                                                       'D', 'I', 'T', 'V', 4, 0, 0, 0, 0,    0,    0x40, 0x40,
                                                       'D', 'I', 'F', 'V', 4, 0, 0, 0, 0,    0,    0,    0xC0,
                                                       'D', 'I', 'A', 'C', 1, 0, 0, 0, 0}));
    // The group is saved and loaded back, and the copy is looked up by the original's index
    // number.
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_UserInput*>(loaded->GetChannel(input->GetChannelIDIndexNr()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetInfoType(), 0);
    EXPECT_EQ(copy->GetInfoValue(), 57);
    EXPECT_EQ(copy->GetTrueValue(), 3.0f);
    EXPECT_EQ(copy->GetFalseValue(), -2.0f);
    EXPECT_FALSE(copy->GetAlwaysCapture());
}

TEST_F(UserInputTest, PartialAndHostileRecords) {
    // Tags may be missing (each is read when it is next); a block of the wrong size is skipped.
    struct Case {
        const char* name;
        std::vector<uint8_t> records;
        int infoValue;
        bool alwaysCapture;
    };
    // A capture byte of 2 leaves capture on, as does a 4-byte capture block, which is skipped. In
    // the last case the 2-byte info value block is passed over by its length, so the capture block
    // after it is still read.
    for (const Case& c : {Case{"none", {}, 0, true},
                          Case{"info value only", {'D', 'I', 'I', 'V', 4, 0, 0, 0, 9, 0, 0, 0}, 9, true},
                          Case{"capture byte 2", {'D', 'I', 'A', 'C', 1, 0, 0, 0, 2}, 0, true},
                          Case{"capture off", {'D', 'I', 'A', 'C', 1, 0, 0, 0, 0}, 0, false},
                          Case{"capture of 4 bytes", {'D', 'I', 'A', 'C', 4, 0, 0, 0, 0, 0, 0, 0}, 0, true},
                          Case{"short info value then capture",
                               {'D', 'I', 'I', 'V', 2, 0, 0, 0, 9, 9, 'D', 'I', 'A', 'C', 1, 0, 0, 0, 0},
                               0,
                               false}}) {
        SCOPED_TRACE(c.name);
        auto* into = MakeAs<Kro_DX8_UserInput>(KRO_USER_INPUT_GUID);
        // Loading succeeds in every case; only the values read from the records differ.
        EXPECT_TRUE(LoadOwnRecords(into, c.records));
        EXPECT_EQ(into->GetInfoValue(), c.infoValue);
        EXPECT_EQ(into->GetAlwaysCapture(), c.alwaysCapture);
    }
}

// Device users (channels derived from the device-use base) and the device channel: registration
// and the "Textures" link, invalidation before every reset, and the end of the device channel.
#include <string>
#include <vector>

#include "device_fixture.h"
#include "outside/device_use.h"

namespace {

const GUID kFakeUserType = {0x5E7D1C01, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// What the fake users were asked to do, in order.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// A device user holding one vertex buffer on the device, released when asked.
class FakeUser : public Kro_DX8_D3DDeviceUse {
public:
    ~FakeUser() override {
        Calls().push_back(std::string("gone ") + GetChannelName());
        ReleaseBuffer();
    }
    void InvalidateDeviceObjects() override {
        Calls().push_back(std::string("invalidate ") + GetChannelName());
        ReleaseBuffer();
    }
    void InvalidateDirectGraphics() override {
        Calls().push_back(std::string("forget ") + GetChannelName());
        Kro_DX8_D3DDeviceUse::InvalidateDirectGraphics();
    }
    // A default-pool buffer: the device refuses a reset while it lives.
    bool MakeBuffer() {
        IDirect3DDevice8* d = Device() ? Device()->GetDirect3dDevice() : nullptr;
        return d && SUCCEEDED(d->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer));
    }
    Kro_DX8_DirectGraphicsChannel* Device() { return deviceChannel; }
    bool Registered() const { return registeredWithDevice == 1; }

private:
    void ReleaseBuffer() {
        if (buffer) buffer->Release();
        buffer = nullptr;
    }
    IDirect3DVertexBuffer8* buffer = nullptr;
};

class DeviceUsers : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        Calls().clear();
        t.AddFakeType(fakes::MakeType("Fake Device User", kFakeUserType), [] {
            auto* user = new FakeUser;
            return static_cast<Vek_Channel*>(user);
        });
    }
    FakeUser* MakeUser(const char* name) {
        auto* user = static_cast<FakeUser*>(Make(kFakeUserType));
        user->SetChannelName(name);
        return user;
    }
    static std::vector<Vek_Channel*> Linked(Kro_DX8_DirectGraphicsChannel* device) {
        std::vector<Vek_Channel*> children;
        for (int i = 0; i < device->GetChildLinkPositionCount(0); ++i)
            children.push_back(device->GetChildFromLinkPosition(0, i));
        return children;
    }
};

}  // namespace

TEST_F(DeviceUsers, RegisterWithTheUniqueDeviceChannelAndLeaveItWhenTheyGo) {
    FakeUser* a = MakeUser("A");
    FakeUser* b = MakeUser("B");
    Kro_DX8_DirectGraphicsChannel* device = Device();
    EXPECT_EQ(a->Device(), device);
    EXPECT_TRUE(a->Registered());
    EXPECT_EQ(Linked(device), (std::vector<Vek_Channel*>{a, b}));

    ASSERT_TRUE(group->RemoveChannel(a));
    EXPECT_EQ(Linked(device), (std::vector<Vek_Channel*>{b}));
    EXPECT_TRUE(device->ResetDevice());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gone A", "invalidate B"}));
}

TEST_F(DeviceUsers, GiveUpTheirObjectsBeforeEveryResetSoTheResetSucceeds) {
    FakeUser* a = MakeUser("A");
    Kro_DX8_DirectGraphicsChannel* device = Device();
    ASSERT_TRUE(a->MakeBuffer());
    Calls().clear();
    EXPECT_TRUE(device->ResetDevice());
    EXPECT_EQ(Calls(), std::vector<std::string>{"invalidate A"});
    ASSERT_TRUE(a->MakeBuffer());
    device->SetBackBufferSize(128, 128);
    device->SetWindowMode(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"invalidate A", "invalidate A", "invalidate A"}));
    EXPECT_FALSE(Reported("Failed to reset device"));
}

TEST_F(DeviceUsers, AreReleasedAndForgetTheDeviceChannelWhenItGoesFirst) {
    // Unique users made after the device channel outlive it at shutdown.
    auto* a = static_cast<FakeUser*>(t.engine->GetUniqueChannel(kFakeUserType, "A"));
    auto* b = static_cast<FakeUser*>(t.engine->GetUniqueChannel(kFakeUserType, "B"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->MakeBuffer());
    Calls().clear();
    delete t.control;  // the engine releases its unique channels, the device channel first
    t.control = nullptr;
    std::vector<std::string> expected = {"invalidate A", "forget A", "invalidate B", "forget B", "gone A", "gone B"};
    EXPECT_EQ(Calls(), expected);
    for (const std::string& text : t.output->Texts()) EXPECT_EQ(text.find("still has references"), std::string::npos) << text;
}

TEST_F(DeviceUsers, ManyComeAndGoAndTheLinkKeepsExactlyThoseLeftInOrder) {
    std::vector<FakeUser*> made;
    for (int i = 0; i < 40; ++i) made.push_back(MakeUser(("U" + std::to_string(i)).c_str()));
    Kro_DX8_DirectGraphicsChannel* device = Device();
    // One user's entry is removed by someone else before the user goes; another user is linked
    // a second time by someone else, and goes: both its entries must be emptied.
    ASSERT_EQ(Linked(device)[1], made[1]);
    device->RemoveChild(1);
    device->SetChild(made[6], -1, 0);
    std::vector<Vek_Channel*> left;
    std::vector<std::string> invalidated;
    for (int i = 0; i < 40; ++i) {
        if (i % 3 == 0 || i == 1) {
            ASSERT_TRUE(group->RemoveChannel(made[i]));
        } else {
            left.push_back(made[i]);
            invalidated.push_back("invalidate U" + std::to_string(i));
        }
    }
    std::vector<Vek_Channel*> linked;
    for (Vek_Channel* c : Linked(device))
        if (c) linked.push_back(c);
    EXPECT_EQ(linked, left);
    EXPECT_LE(static_cast<int>(Linked(device).size()), 2 * static_cast<int>(left.size()));  // emptied entries do not pile up
    Calls().clear();
    EXPECT_TRUE(device->ResetDevice());
    EXPECT_EQ(Calls(), invalidated);
}

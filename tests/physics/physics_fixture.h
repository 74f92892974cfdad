#pragma once
// An engine on a fresh copy of the install folder with one group, "Physics", whose start channel
// is a test channel that pulls every channel linked to it: frames run through EngineLoop (event 0
// steps the world, then the start channel pulls the bodies and joints). Frame time is fixed at
// 1.0 (1/25 s) so that runs repeat exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "d3dx8/d3dx8math.h"
#include "morvane/channel_group.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "outside/matrix_channel.h"
#include "physics/ode_body.h"
#include "physics/ode_world.h"
#include "test_channels.h"
#include "record_io.h"
#include "test_engine.h"
#include "win32/environment.h"

namespace physics_test {

inline constexpr GUID kRootType = {0x5A17E000, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

// Sets the fixed frame time of time bases made while it lives.
class FixedFrameTime {
public:
    explicit FixedFrameTime(const char* step) { SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, step); }
    ~FixedFrameTime() { SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, nullptr); }
    FixedFrameTime(const FixedFrameTime&) = delete;
    FixedFrameTime& operator=(const FixedFrameTime&) = delete;
};

class PhysicsEngine : public testing::Test {
protected:
    explicit PhysicsEngine(std::string installDir = TestEngine::CopyInstall(), const char* frameTime = "1")
        : fixedTime(frameTime), t(std::move(installDir)) {}

    void SetUp() override {
        ASSERT_NE(t.engine, nullptr);
        ChannelType rootType;
        std::strcpy(rootType.name, "Physics test root");
        rootType.type = rootType.baseType = kRootType;
        t.AddFakeType(rootType, [] { return new TestChannel({LinkSpec{}}, "root"); });
        group = t.engine->CreateNewGroup("Physics", false, 0);
        ASSERT_NE(group, nullptr);
        root = static_cast<TestChannel*>(t.Create(kRootType, group));
        ASSERT_NE(root, nullptr);
        group->SetStartChannel(0);
    }
    void TearDown() override {
        t.Shutdown();
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(t.installDir);
    }

    // A channel of the type in the group, pulled by the start channel each frame when `pulled`.
    Vek_Channel* Make(const GUID& type, bool pulled = false) {
        Vek_Channel* channel = t.Create(type, group);
        EXPECT_NE(channel, nullptr) << "no channel of type " << win32::GuidToText(type);
        if (channel && pulled) {
            EXPECT_GE(root->SetChild(channel, -1, 0), 0);
        }
        return channel;
    }
    Kro_MatrixChannel* Placement(float x, float y, float z) {
        auto* m = static_cast<Kro_MatrixChannel*>(Make(KRO_MATRIX_CHANNEL_GUID));
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, x, y, z);
        if (m) m->SetMatrix(at);
        return m;
    }
    Kro_ODE_BodyCollision* Body(Kro_MatrixChannel* start = nullptr) {
        auto* body = static_cast<Kro_ODE_BodyCollision*>(Make(KRO_ODE_BODY_GUID, true));
        if (body && start) {
            EXPECT_GE(body->SetChild(start, -1, 0), 0);
        }
        return body;
    }
    Kro_ODE_World* World() {
        return static_cast<Kro_ODE_World*>(t.engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) t.control->EngineLoop();
    }
    static D3DXVECTOR3 Position(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

    // The group saved to a file and loaded back as a new group.
    Vek_ChannelGroup* RoundTrip() {
        std::string file = folder + "/physics.grp";
        EXPECT_TRUE(group->SaveChannelGroup(file.c_str()));
        Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Loaded");
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }
    // Reads `extra` (whole records after the channel's base record) into `into`; the marker "NEXT"
    // must be next once the channel has read its record.
    bool LoadRecord(Vek_Channel* into, const std::vector<uint8_t>& base, const std::vector<uint8_t>& extra) {
        std::vector<uint8_t> bytes = base;
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        bool readToEnd = false;
        bool loaded = LoadRecordBytes(t.engine, into, group, bytes, &readToEnd);
        EXPECT_TRUE(readToEnd) << "the record was not read to its end";
        return loaded;
    }
    // The record a channel writes, as bytes.
    std::vector<uint8_t> Saved(Vek_Channel* channel, bool baseOnly) {
        VekFileSaver saver(t.engine);
        saver.OpenMemory();
        EXPECT_TRUE(baseOnly ? channel->Vek_Channel::SaveChannel(saver) : channel->SaveChannel(saver));
        saver.CloseMemory();
        const auto* p = reinterpret_cast<const uint8_t*>(saver.GetBuffer());
        return std::vector<uint8_t>(p, p + saver.GetBufferSize());
    }

    FixedFrameTime fixedTime;
    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
    TestChannel* root = nullptr;
    std::string folder = TestEngine::FreshFolder();
};

}  // namespace physics_test

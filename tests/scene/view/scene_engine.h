#pragma once
// An engine on a fresh copy of the build's install folder, with one group that owns the channels
// a test makes; frames advance by raising the engine's tree count. Helpers read channel records
// back from memory and round-trip the group through a group file. The Direct3D device, when a
// channel makes one, records only.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "d3d8/device_control.h"
#include "d3dx8/d3dx8math.h"
#include "morvane/channel_group.h"
#include "morvane/tagged_file.h"
#include "outside/vector_channel.h"
#include "test_engine.h"

class SceneEngine : public testing::Test {
protected:
    SceneEngine() : t(TestEngine::CopyInstall()) {}
    ~SceneEngine() override {
        t.Shutdown();
        std::filesystem::remove_all(t.installDir);
        std::filesystem::remove_all(folder);
    }

    void SetUp() override {
        d3d8::Options options;  // the device, once made, records without drawing
        options.useRenderer = false;
        d3d8::SetDefaultOptions(options);
        ASSERT_NE(t.engine, nullptr);
        group = t.engine->CreateNewGroup("Scene", false, 0);
        ASSERT_NE(group, nullptr);
    }

    Vek_Channel* Make(const GUID& type, bool children = false) {
        Vek_Channel* channel = t.Create(type, group, children);
        EXPECT_NE(channel, nullptr) << "no channel of type " << win32::GuidToText(type);
        return channel;
    }
    template <class T>
    T* MakeAs(const GUID& type, bool children = false) {
        return static_cast<T*>(Make(type, children));
    }
    void NextFrame() { t.ext->IncreaseTreeCount(); }

    // The group saved to a file and loaded back as a new group.
    Vek_ChannelGroup* RoundTrip() {
        std::string file = folder + "/scene.grp";
        EXPECT_TRUE(group->SaveChannelGroup(file.c_str()));
        Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Loaded");
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    // What SaveChannel writes, as bytes.
    std::vector<uint8_t> Saved(Vek_Channel* channel) {
        VekFileSaver saver(t.engine);
        saver.OpenMemory();
        EXPECT_TRUE(channel->SaveChannel(saver));
        return std::vector<uint8_t>(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    }
    std::vector<uint8_t> SavedBase(Vek_Channel* channel) {
        VekFileSaver saver(t.engine);
        saver.OpenMemory();
        EXPECT_TRUE(channel->Vek_Channel::SaveChannel(saver));
        return std::vector<uint8_t>(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    }

    // Loads the channel's own base record followed by `own` (its tags) and a marker record; the
    // marker must be next once the channel has read its record.
    bool LoadRecord(Vek_Channel* into, const ByteBuilder& own) {
        ByteBuilder stream;
        stream.Raw(SavedBase(into)).Append(own).Tag("NEXT").Size(0);
        std::vector<char> bytes = stream.Chars();
        VekIntakor loader(t.engine);
        loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), true);
        bool loaded = into->LoadChannel(loader, group);
        EXPECT_TRUE(loader.NextTag("NEXT")) << "the record was not read to its end";
        return loaded;
    }

    static void SetVector(Vek_Channel* channel, float x, float y, float z) {
        ASSERT_NE(channel, nullptr);
        static_cast<Kro_VectorChannel*>(channel)->SetVector(D3DXVECTOR3(x, y, z));
    }

    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
    std::string folder = TestEngine::FreshFolder();
};

// Element-wise comparison of two matrices within a tolerance.
inline testing::AssertionResult MatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::abs(actual.m[r][c] - expected.m[r][c]) <= tolerance))
                return testing::AssertionFailure() << "element _" << r + 1 << c + 1 << " is " << actual.m[r][c]
                                                   << ", expected " << expected.m[r][c];
    return testing::AssertionSuccess();
}

inline testing::AssertionResult VectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-5f) {
    if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance &&
        std::abs(actual.z - expected.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << "), expected ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

#pragma once
// An engine on a fresh copy of the built channel libraries (the device channel's and the ODE
// World's left out unless asked for) with one group, and helpers that make value channels, set
// them and link them to an operator's list link.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "d3dx8/d3dx8math.h"
#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "outside/matrix_channel.h"
#include "outside/text_channel.h"
#include "outside/vector_channel.h"
#include "test_engine.h"
#include "win32/environment.h"
#include "win32/guid.h"

namespace logic_test {

inline const std::string kDeviceLibrary = "90A9C501-57AD-6D96-A15B-46BC788F5597.so";
inline const std::string kWorldLibrary = "589743B6-5C3C-000C-7557-31F3EA2E45EC.so";

inline bool IsBuilt(const std::string& library) {
    for (const std::string& name : TestEngine::BuiltLibraries())
        if (name == library) return true;
    return false;
}

// The built libraries; the device channel's and the ODE World's only when `withDeviceAndWorld`.
inline std::string Install(bool withDeviceAndWorld) {
    std::vector<std::pair<std::string, std::string>> libraries;
    for (const std::string& name : TestEngine::BuiltLibraries())
        if (withDeviceAndWorld || (name != kDeviceLibrary && name != kWorldLibrary)) libraries.push_back({name, name});
    return TestEngine::CopyInstall(libraries);
}

inline ::testing::AssertionResult Near(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(actual.m[r][c] - expected.m[r][c]) <= tolerance)) {
                std::string text;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        text += std::to_string(actual.m[i][j]) + "/" + std::to_string(expected.m[i][j]) +
                                (j == 3 ? "\n" : "  ");
                return ::testing::AssertionFailure() << "element _" << r + 1 << c + 1 << " differs (actual/expected):\n"
                                                     << text;
            }
    return ::testing::AssertionSuccess();
}

inline D3DXMATRIX Rows(const std::array<float, 16>& elements) { return D3DXMATRIX(elements.data()); }
inline D3DXMATRIX Identity() {
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}
inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

class LogicEngine : public testing::Test {
public:  // the helpers are used from case tables
    explicit LogicEngine(bool withDeviceAndWorld = false) : t(Install(withDeviceAndWorld)) {
        // Every frame lasts 1/25 s for the time bases made from now on.
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, "1");
    }
    ~LogicEngine() override {
        SetEnvironmentVariableA(KRO_FIXED_FRAME_TIME_VARIABLE, nullptr);
        t.Shutdown();
        std::filesystem::remove_all(t.installDir);
        std::filesystem::remove_all(folder);
    }
    void SetUp() override {
        ASSERT_NE(t.engine, nullptr);
        group = t.engine->CreateNewGroup("Logic", false, 0);
        ASSERT_NE(group, nullptr);
        NextFrame();  // a new group's count starts below the first frame's
    }

    Vek_Channel* Make(const GUID& type) {
        Vek_Channel* channel = t.Create(type, group);
        EXPECT_NE(channel, nullptr) << "no channel of type " << win32::GuidToText(type);
        return channel;
    }
    template <class T>
    T* MakeAs(const GUID& type) {
        return static_cast<T*>(Make(type));
    }
    void Link(Vek_Channel* parent, Vek_Channel* child) { EXPECT_GE(parent->SetChild(child, -1, 0), 0); }

    Kro_VectorChannel* Vector(Vek_Channel* parent, D3DXVECTOR3 v) {
        auto* c = MakeAs<Kro_VectorChannel>(KRO_VECTOR_CHANNEL_GUID);
        c->SetVector(v);
        Link(parent, c);
        return c;
    }
    Kro_MatrixChannel* Matrix(Vek_Channel* parent, const D3DXMATRIX& m) {
        auto* c = MakeAs<Kro_MatrixChannel>(KRO_MATRIX_CHANNEL_GUID);
        c->SetMatrix(m);
        Link(parent, c);
        return c;
    }
    Kro_FloatChannel* Float(Vek_Channel* parent, float f) {
        auto* c = MakeAs<Kro_FloatChannel>(KRO_FLOAT_CHANNEL_GUID);
        c->SetFloat(f);
        Link(parent, c);
        return c;
    }
    TextChannel* Text(Vek_Channel* parent, const char* text) {
        auto* c = MakeAs<TextChannel>(KRO_TEXT_CHANNEL_GUID);
        c->SetText(text);
        Link(parent, c);
        return c;
    }
    void NextFrame() { t.ext->IncreaseTreeCount(); }

    // The group saved to a file and loaded back as a new group.
    Vek_ChannelGroup* RoundTrip() {
        std::string file = folder + "/logic.grp";
        EXPECT_TRUE(group->SaveChannelGroup(file.c_str()));
        Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Loaded");
        EXPECT_NE(loaded, nullptr);
        return loaded;
    }

    // Loads `into` from its channel base record followed by `own` (its own records, crafted) and
    // a marker record; the marker must be next once the channel has read its record.
    // (`marker` false: the records may swallow it.)
    bool LoadOwnRecords(Vek_Channel* into, const std::vector<uint8_t>& own, bool marker = true) {
        VekFileSaver saver(t.engine);
        saver.OpenMemory();
        EXPECT_TRUE(into->Vek_Channel::SaveChannel(saver));
        saver.SaveDataToFile(own.data(), static_cast<unsigned long>(own.size()));
        saver.SaveTagBlock("NEXT", nullptr, 0);
        saver.CloseMemory();
        VekIntakor loader(t.engine);
        loader.SetBuffer(saver.GetBuffer(), static_cast<int>(saver.GetBufferSize()), true);
        bool loaded = into->LoadChannel(loader, group);
        if (marker) {
            EXPECT_TRUE(loader.NextTag("NEXT")) << "the record was not read to its end";
        }
        return loaded;
    }

    // The bytes a channel writes after its channel base record.
    std::vector<uint8_t> OwnRecords(Vek_Channel* channel) {
        VekFileSaver base(t.engine), whole(t.engine);
        base.OpenMemory();
        channel->Vek_Channel::SaveChannel(base);
        base.CloseMemory();
        whole.OpenMemory();
        EXPECT_TRUE(channel->SaveChannel(whole));
        whole.CloseMemory();
        std::vector<uint8_t> bytes(whole.GetBuffer(), whole.GetBuffer() + whole.GetBufferSize());
        return std::vector<uint8_t>(bytes.begin() + base.GetBufferSize(), bytes.end());
    }

    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
    std::string folder = TestEngine::FreshFolder();
};

}  // namespace logic_test

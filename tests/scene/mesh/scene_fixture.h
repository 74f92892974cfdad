#pragma once
// An engine on a fresh copy of the install folder, with one group to make channels in and the
// device channel (made through the engine as every scene channel makes it) with its device's call
// log on. Frames advance by raising the engine's tree count. Draws are recorded only, unless a
// test asks for the renderer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d8/device_control.h"
#include "d3dx8/d3dx8math.h"
#include "morvane/tagged_file.h"
#include "scene/device_channel.h"
#include "test_engine.h"

class SceneTest : public testing::Test {
protected:
    explicit SceneTest(bool renderer = false, std::string installDir = TestEngine::CopyInstall());
    ~SceneTest() override;

    Vek_Channel* Make(const GUID& type);
    template <class T>
    T* Make(const GUID& type) {
        return static_cast<T*>(Make(type));
    }
    void NextFrame() { t.ext->IncreaseTreeCount(); }

    // Calls in the device's log since the last ClearLog that start with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix);
    int Count(const std::string& prefix) { return static_cast<int>(Calls(prefix).size()); }
    void ClearLog();

    // The group saved to a file and loaded back as a new group.
    Vek_ChannelGroup* RoundTrip();
    // Loads `into` from its own base record followed by `extra` and a marker record; the marker
    // must be next afterwards when `wholeRecord` (the channel read its record to the end).
    bool LoadRecord(Vek_Channel* into, const std::vector<uint8_t>& extra, bool wholeRecord = true);
    // The bytes the channel's SaveChannel writes after its base record.
    std::vector<uint8_t> SavedTags(Vek_Channel* channel);

    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
    Kro_DX8_DirectGraphicsChannel* graphics = nullptr;
    IDirect3DDevice8* device = nullptr;
    std::string folder = TestEngine::FreshFolder();

private:
    d3d8::Options previousOptions;
};

// Componentwise comparisons within 1e-5.
inline void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}
inline void ExpectNear(const D3DXVECTOR2& got, float u, float v, const char* what = "") {
    EXPECT_NEAR(got.x, u, 1e-5f) << what;
    EXPECT_NEAR(got.y, v, 1e-5f) << what;
}

// Install folders without the device channel's library: device users find no device channel.
std::string InstallWithoutDevice();

// A tagged record: the tag, one block.
std::vector<uint8_t> Record(const char* tag, const void* data, size_t size);
// Records of a tagged stream in order (tag and block), for finding what a save wrote.
struct SavedRecord {
    std::string tag;
    std::vector<uint8_t> block;
};
std::vector<SavedRecord> ParseRecords(const std::vector<uint8_t>& bytes);

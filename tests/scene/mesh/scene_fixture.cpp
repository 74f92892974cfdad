/*
 * Implements the SceneTest fixture and the tagged-record helpers its tests use. The constructor
 * saves the device's default options and installs new ones, then makes a group and looks up the
 * device channel. It turns on the device's call log, which Calls, Count and ClearLog read. The
 * destructor shuts the engine down, restores the saved options and deletes both folders. Record
 * and ParseRecords share one layout: a 4-byte tag, a 32-bit little-endian size, then that many
 * bytes.
 */
#include "scene_fixture.h"

#include "record_io.h"

#include <cstring>
#include <filesystem>

#include "morvane/channel_group.h"
#include "morvane/vek_channel.h"

SceneTest::SceneTest(bool renderer, std::string installDir) : t(std::move(installDir)) {
    // Saved here so the destructor can put the process-wide defaults back for later tests.
    previousOptions = d3d8::GetDefaultOptions();
    d3d8::Options options;
    options.useRenderer = renderer;
    d3d8::SetDefaultOptions(options);
    // Without an engine, group, graphics and device stay null, and the log helpers then do
    // nothing.
    if (!t.engine) return;
    group = t.engine->CreateNewGroup("Scene", false, 0);
    graphics = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    device = graphics ? graphics->GetDirect3dDevice() : nullptr;
    if (device) d3d8::EnableCallLog(device, true);
}

SceneTest::~SceneTest() {
    // The engine is shut down before its install folder is deleted below.
    t.Shutdown();
    d3d8::SetDefaultOptions(previousOptions);
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(t.installDir);
}

Vek_Channel* SceneTest::Make(const GUID& type) {
    Vek_Channel* channel = t.Create(type, group);
    EXPECT_NE(channel, nullptr) << "no channel of type " << win32::GuidToText(type);
    return channel;
}

std::vector<std::string> SceneTest::Calls(const std::string& prefix) {
    std::vector<std::string> out;
    // With no device there is no log, so every prefix matches nothing.
    if (!device) return out;
    for (const std::string& call : d3d8::GetCallLog(device))
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    return out;
}

void SceneTest::ClearLog() {
    if (device) d3d8::ClearCallLog(device);
}

Vek_ChannelGroup* SceneTest::RoundTrip() {
    std::string file = folder + "/scene.grp";
    EXPECT_TRUE(group->SaveChannelGroup(file.c_str()));
    Vek_ChannelGroup* loaded = t.engine->LoadChannelGroup(file.c_str(), "Loaded");
    EXPECT_NE(loaded, nullptr);
    return loaded;
}

bool SceneTest::LoadRecord(Vek_Channel* into, const std::vector<uint8_t>& extra, bool wholeRecord) {
    std::vector<uint8_t> bytes = BaseRecordBytes(t.engine, into);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    bool readToEnd = false;
    bool loaded = LoadRecordBytes(t.engine, into, group, bytes, &readToEnd);
    if (wholeRecord) {
        EXPECT_TRUE(readToEnd) << "the record was not read to its end";
    }
    return loaded;
}

std::vector<uint8_t> SceneTest::SavedTags(Vek_Channel* channel) {
    VekFileSaver base(t.engine);
    base.OpenMemory();
    // The qualified call runs only the base class's save, so this buffer's size is the length of
    // the base record that starts the full save.
    channel->Vek_Channel::SaveChannel(base);
    base.CloseMemory();
    VekFileSaver whole(t.engine);
    whole.OpenMemory();
    EXPECT_TRUE(channel->SaveChannel(whole));
    whole.CloseMemory();
    const auto* p = reinterpret_cast<const uint8_t*>(whole.GetBuffer());
    size_t skip = base.GetBufferSize();
    // A full save shorter than the base record yields no tags.
    if (whole.GetBufferSize() < skip) return {};
    return std::vector<uint8_t>(p + skip, p + whole.GetBufferSize());
}

std::string InstallWithoutDevice() {
    std::vector<std::pair<std::string, std::string>> keep;
    for (const std::string& name : TestEngine::BuiltLibraries())
        if (name.rfind("90A9C501-57AD-6D96-A15B-46BC788F5597", 0) != 0) keep.push_back({name, name});
    return TestEngine::CopyInstall(keep);
}

std::vector<uint8_t> Record(const char* tag, const void* data, size_t size) {
    std::vector<uint8_t> out(tag, tag + 4);
    const uint32_t n = static_cast<uint32_t>(size);
    // Least significant byte first: a size of 76 becomes 4C 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
    return out;
}

std::vector<SavedRecord> ParseRecords(const std::vector<uint8_t>& bytes) {
    std::vector<SavedRecord> out;
    size_t at = 0;
    // Trailing bytes too few for a tag and size are ignored.
    while (at + 8 <= bytes.size()) {
        SavedRecord r;
        r.tag.assign(reinterpret_cast<const char*>(&bytes[at]), 4);
        uint32_t size;
        // Read in host byte order, which matches Record's layout on a little-endian host.
        std::memcpy(&size, &bytes[at + 4], 4);
        at += 8;
        // A block claiming more than remains ends the parse, and that record is dropped.
        if (at + size > bytes.size()) break;
        r.block.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
        at += size;
        out.push_back(std::move(r));
    }
    return out;
}

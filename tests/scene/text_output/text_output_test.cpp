// The text output channel through the engine, on copies of the install folder: the text of a
// linked text channel drawn as glyph quads on the device (call log and real pixels), the font's
// life, and the file record.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "d3d8/device_control.h"
#include "outside/text_channel.h"
#include "scene/device_channel.h"
#include "scene/text_output_channel.h"
#include "scene_engine.h"
#include "stream_readback.h"
#include "win32/window.h"

namespace {

// Keeps every channel library of an install folder loaded for the rest of the process. Some hold
// a thread_local (the value channels); when such a library is unloaded and a later engine loads
// the libraries again, LeakSanitizer (GCC 12) crashes on the stale thread-local block as it scans
// at exit. Libraries that are never unloaded leave no stale block.
void PinChannelLibraries(const std::string& installDir) {
    for (const auto& entry : std::filesystem::directory_iterator(installDir + "/channels")) {
        if (entry.path().extension() == ".so") {
            EXPECT_NE(dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
        }
    }
}

// A text output channel in a group, with the device of the device channel (recording only, or
// drawing through the renderer) and its call log.
class TextOut : public SceneEngine {
protected:
    explicit TextOut(bool withRenderer = false) : renderer(withRenderer) {}
    ~TextOut() override { d3d8::SetDefaultOptions({}); }

    void SetUp() override {
        PinChannelLibraries(t.installDir);
        SceneEngine::SetUp();
        d3d8::SetDefaultOptions({renderer});  // for the device the channel makes
        channel = MakeAs<Kro_DX8_TextOutChannel>(KRO_DX8_TEXTOUT_GUID);
        ASSERT_NE(channel, nullptr);
        graphics = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        ASSERT_NE(graphics, nullptr);
        device = graphics->GetDirect3dDevice();
        ASSERT_NE(device, nullptr);
        d3d8::EnableCallLog(device, true);
    }

    // Links a text channel holding `text` (and vectors for position and colour when given).
    TextChannel* LinkText(const char* text) {
        auto* source = MakeAs<TextChannel>(KRO_TEXT_CHANNEL_GUID);
        source->SetText(text);
        EXPECT_EQ(channel->SetChild(source, -1, 1), 1);
        return source;
    }
    void LinkVector(int link, float x, float y, float z) {
        Vek_Channel* vector = Make(KRO_VECTOR_CHANNEL_GUID);
        SetVector(vector, x, y, z);
        EXPECT_EQ(channel->SetChild(vector, -1, link), link);
    }

    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& call : d3d8::GetCallLog(device))
            if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
        return out;
    }
    std::vector<textout::FontVertex> LastRun(int glyphs) { return LastGlyphRun(device, glyphs); }

    bool renderer;
    Kro_DX8_TextOutChannel* channel = nullptr;
    Kro_DX8_DirectGraphicsChannel* graphics = nullptr;
    IDirect3DDevice8* device = nullptr;
};

class TextOutPixels : public TextOut {
protected:
    TextOutPixels() : TextOut(true) {}
};

// The bytes of a record: tag and one block.
ByteBuilder NameRecord(const std::string& block) {
    ByteBuilder b;
    b.Tag("FNTN").Block(block.data(), block.size());
    return b;
}

}  // namespace

TEST_F(TextOut, NewChannelDescribesItselfAndMakesNothingBeforeItsFirstDraw) {
    ChannelType type = channel->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 Textout");
    EXPECT_EQ(type.baseType, KRO_DX8_TEXTOUT_GUID);
    EXPECT_STREQ(channel->GetChannelName(), "DX8 Textout");
    EXPECT_STREQ(channel->GetFontName(), "Arial");
    EXPECT_EQ(channel->GetFontSize(), 8);
    channel->CallChannel();  // no text linked: nothing
    EXPECT_TRUE(Calls("CreateTexture").empty());

    // With automatic children: a position, a text and a colour channel on links 0, 1, 2.
    auto* made = static_cast<Kro_DX8_TextOutChannel*>(t.Create(KRO_DX8_TEXTOUT_GUID, group, true));
    ASSERT_NE(made, nullptr);
    const std::pair<const char*, GUID> expected[] = {
        {"Pos", KRO_VECTOR_CHANNEL_GUID}, {"Text", KRO_TEXT_CHANNEL_GUID}, {"Color", KRO_VECTOR_CHANNEL_GUID}};
    for (int link = 0; link < 3; ++link) {
        Vek_Channel* child = made->GetChildFromLinkPosition(link, 0);
        ASSERT_NE(child, nullptr) << link;
        EXPECT_STREQ(child->GetChannelName(), expected[link].first);
        EXPECT_EQ(child->GetChannelType().type, expected[link].second);
    }
}

TEST_F(TextOut, FrameDrawsTheLinkedTextOncePerFrameAtItsPositionAndColour) {
    LinkText("Hi");
    LinkVector(0, 100, 50, 7);
    LinkVector(2, 1.0f, 0.5f, 0.0f);
    NextFrame();
    channel->CallChannel();
    channel->CallChannel();  // same frame: once
    EXPECT_EQ(Calls("CreateTexture"), std::vector<std::string>{"CreateTexture(256, 256, 1, 0, 26, 1)"});
    EXPECT_EQ(Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4, 0, 4)"});
    std::vector<textout::FontVertex> v = LastRun(2);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].colour, 0xFFFF7F00u);
    EXPECT_FLOAT_EQ(v[1].x, 99.5f);  // top-left corner of 'H' at pixel (100, 50)
    EXPECT_FLOAT_EQ(v[1].y, 49.5f);

    // The next frame draws again with the same font; without a colour it is opaque black.
    d3d8::ClearCallLog(device);
    channel->RemoveChild(2);
    NextFrame();
    channel->CallChannel();
    EXPECT_TRUE(Calls("CreateTexture").empty());
    EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);
    EXPECT_EQ(LastRun(1)[0].colour, 0xFF000000u);

    // Without a text link nothing is drawn.
    d3d8::ClearCallLog(device);
    channel->RemoveChild(1);
    NextFrame();
    channel->CallChannel();
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

TEST_F(TextOut, NameSizeAndDeviceResetRemakeTheFont) {
    ASSERT_EQ(channel->DrawTextA(0, 0, "x"), S_OK);
    ASSERT_EQ(Calls("CreateTexture").size(), 1u);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* texture;  // the texture made by the next draw, or null for none
    };
    const Step steps[] = {
        {"same name", [&] { channel->SetFontName("Arial"); }, nullptr},
        {"no name", [&] { channel->SetFontName(nullptr); }, nullptr},
        {"same size", [&] { channel->SetFontSize(8); }, nullptr},
        {"name in another case", [&] { channel->SetFontName("arial"); }, "CreateTexture(256, 256, 1, 0, 26, 1)"},
        {"size 24", [&] { channel->SetFontSize(24); }, "CreateTexture(512, 512, 1, 0, 26, 1)"},
        // The font lets go of everything it made, so the device itself is reset (not remade).
        {"device reset",
         [&] {
             EXPECT_TRUE(graphics->ResetDevice());
             EXPECT_EQ(graphics->GetDirect3dDevice(), device);
             EXPECT_EQ(Calls("Reset").size(), 1u);
         },
         "CreateTexture(512, 512, 1, 0, 26, 1)"},
    };
    for (const Step& step : steps) {
        d3d8::ClearCallLog(device);
        step.change();
        EXPECT_EQ(channel->DrawTextA(0, 0, 0xFFFFFFFF, "x", 0), S_OK) << step.what;
        std::vector<std::string> made = Calls("CreateTexture");
        EXPECT_EQ(made, step.texture ? std::vector<std::string>{step.texture} : std::vector<std::string>{})
            << step.what;
    }
    EXPECT_STREQ(channel->GetFontName(), "arial");
    std::string longName(120, 'n');
    channel->SetFontName(longName.c_str());
    EXPECT_EQ(std::string(channel->GetFontName()), longName.substr(0, 79));
}

TEST_F(TextOut, OtherChannelsDrawTheirOwnTexts) {
    d3d8::ClearCallLog(device);
    ASSERT_EQ(channel->StartFontDraw(), S_OK);
    ASSERT_EQ(channel->DrawQuickText(5, 5, "one"), S_OK);
    ASSERT_EQ(channel->DrawQuickText(5, 25, "two"), S_OK);
    ASSERT_EQ(channel->EndFontDraw(), S_OK);
    EXPECT_EQ(Calls("CaptureStateBlock").size(), 1u);
    EXPECT_EQ(Calls("DrawPrimitive").size(), 2u);
    EXPECT_EQ(LastRun(1)[0].colour, 0xFF000000u);

    d3d8::ClearCallLog(device);
    ASSERT_EQ(channel->DrawScaledText(0, 0, 0xFF00FF00, "AB", 2), S_OK);
    EXPECT_EQ(Calls("SetTextureStageState(0, 17, 2)").size(), 1u);  // filtered
    D3DVIEWPORT8 viewport = graphics->GetViewPort();
    std::vector<textout::FontVertex> v = LastRun(1);
    EXPECT_NEAR(v[0].y - v[1].y, viewport.Height / 2.0f, 1e-3);
    EXPECT_EQ(channel->DrawScaledText(0, 0, 0xFF00FF00, nullptr, 2), E_FAIL);
}

TEST(TextOutWithoutDevice, DrawsNothingAndMakesTheFontOnceADeviceStands) {
    d3d8::SetDefaultOptions({false});
    TestEngine t(TestEngine::CopyInstall());
    PinChannelLibraries(t.installDir);
    d3d8::GlobalFaults().Inject(d3d8::Fault::Create, E_FAIL, -1);
    Vek_ChannelGroup* group = t.engine->CreateNewGroup("Scene", false, 0);
    auto* channel = static_cast<Kro_DX8_TextOutChannel*>(t.Create(KRO_DX8_TEXTOUT_GUID, group));
    ASSERT_NE(channel, nullptr);
    // The fault stays until these checks are done: the device channel may try to restore the
    // device on its own once a second has passed, which a slow run can reach.
    EXPECT_FALSE(channel->CheckDeviceState());
    EXPECT_EQ(channel->DrawTextA(0, 0, "x"), E_FAIL);
    EXPECT_EQ(channel->StartFontDraw(), E_FAIL);
    d3d8::GlobalFaults().Clear();
    auto* graphics = static_cast<Kro_DX8_DirectGraphicsChannel*>(t.engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    ASSERT_NE(graphics, nullptr);
    ASSERT_TRUE(graphics->CreateD3D());
    EXPECT_TRUE(channel->CheckDeviceState());
    EXPECT_EQ(channel->DrawTextA(0, 0, "x"), S_OK);
    t.Shutdown();
    d3d8::SetDefaultOptions({});
}

TEST_F(TextOut, RecordRoundTripsThroughAGroupFile) {
    // A name never set otherwise (an empty one from a file) is saved as "Noname".
    ASSERT_TRUE(LoadRecord(channel, NameRecord(std::string(1, '\0'))));
    EXPECT_STREQ(channel->GetFontName(), "");
    ByteBuilder expected;
    expected.Raw(SavedBase(channel)).Tag("FNTN").String("Noname").Tag("FNTS").Int32(8);
    EXPECT_EQ(Saved(channel), expected.Bytes());

    channel->SetFontName("DejaVu Serif");
    channel->SetFontSize(12);
    int index = channel->GetChannelIDIndexNr();
    Vek_ChannelGroup* loaded = RoundTrip();
    ASSERT_NE(loaded, nullptr);
    auto* copy = static_cast<Kro_DX8_TextOutChannel*>(loaded->GetChannel(index));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetFontName(), "DejaVu Serif");
    EXPECT_EQ(copy->GetFontSize(), 12);
    d3d8::ClearCallLog(device);
    EXPECT_EQ(copy->DrawTextA(0, 0, "x"), S_OK);
    EXPECT_EQ(Calls("CreateTexture"), std::vector<std::string>{"CreateTexture(256, 256, 1, 0, 26, 1)"});
}

TEST_F(TextOut, HostileRecordsAreBounded) {
    // A name block far longer than a name, without a NUL: the first 79 characters are kept.
    std::string flood(5000, 'F');
    ASSERT_TRUE(LoadRecord(channel, NameRecord(flood).Tag("FNTS").Int32(14)));
    EXPECT_EQ(std::string(channel->GetFontName()), std::string(79, 'F'));
    EXPECT_EQ(channel->GetFontSize(), 14);

    // A size block of the wrong length is skipped with a report; the size stays.
    ByteBuilder shortSize;
    shortSize.Tag("FNTS").Raw("\x02\x00\x00\x00\x10\x00", 6);
    t.output->Clear();
    ASSERT_TRUE(LoadRecord(channel, shortSize));
    EXPECT_EQ(channel->GetFontSize(), 14);
    EXPECT_TRUE(t.output->Contains("Font size record of the wrong size ignored in channel DX8 Textout"));

    // Absurd sizes still give a font that draws.
    for (int32_t size : {-5, 0, 0x7FFFFFFF}) {
        ByteBuilder record;
        record.Tag("FNTS").Int32(size);
        ASSERT_TRUE(LoadRecord(channel, record));
        EXPECT_EQ(channel->GetFontSize(), size);
        EXPECT_EQ(channel->DrawTextA(0, 0, "x"), S_OK) << size;
    }

    // A name block that claims more bytes than the file holds.
    ByteBuilder lying;
    lying.Tag("FNTN").Size(100000).Raw("Arial", 5);
    std::vector<char> bytes = ByteBuilder().Raw(SavedBase(channel)).Append(lying).Chars();
    VekIntakor loader(t.engine);
    loader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()), true);
    EXPECT_TRUE(channel->LoadChannel(loader, group));
    EXPECT_LE(std::string(channel->GetFontName()).size(), 79u);
}

TEST_F(TextOutPixels, TextAppearsWhereItIsDrawn) {
    ASSERT_TRUE(d3d8::HasRenderer(device)) << "no OpenGL renderer: " << d3d8::RendererError(device);
    channel->SetFontSize(16);
    LinkText("H");
    LinkVector(0, 20, 16, 0);
    LinkVector(2, 1, 1, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->BeginScene();
    NextFrame();
    channel->CallChannel();
    device->EndScene();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const win32::WindowFrame* frame = win32::GetWindowFrame(t.window);
    ASSERT_NE(frame, nullptr);
    int white = 0, strayed = 0;
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            const uint8_t* p = &frame->rgba[(static_cast<size_t>(y) * frame->width + x) * 4];
            bool background = p[0] < 8 && p[1] < 8 && p[2] > 247;
            if (background) continue;
            // The 16-point 'H' (a cell about 25 pixels high, 20 wide) starts at (20, 16).
            bool inCell = x >= 20 && x < 42 && y >= 16 && y < 44;
            strayed += !inCell;
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
        }
    EXPECT_GT(white, 25);
    EXPECT_EQ(strayed, 0);
}

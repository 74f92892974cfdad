/*
 * Tests the engine interface's small services: its interface ID and graph-running flag, and the
 * numbered debug lines. It also tests registry values under the engine's key, which are refused on
 * control characters, and the texts and types that message calls report. The remaining checks
 * cover message boxes when no output exists, TranslateFile leaving a loader's bytes alone, and the
 * host's registry key and window class name being kept whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvane/channel_internal.h"
#include "morvane/outside/intakor_channel.h"
#include "morvane/outside/types.h"
#include "morvane/tagged_file.h"
#include "test_engine.h"
#include "win32/registry.h"

TEST(EngineInterface, DebugLinesFlagsAndId) {
    TestEngine t;
    EngineInterfaceExt* ext = t.ext;
    EXPECT_EQ(ext->GetInterfaceID(), 100005);
    EXPECT_TRUE(t.engine->GetGraphRunning());
    ext->SetGraphRunning(false);
    EXPECT_FALSE(t.engine->GetGraphRunning());

    std::string len289(289, 'a'), len290(290, 'b');
    struct Case {
        int line;
        const std::string* text;
        bool stored;
    } cases[] = {{0, &len289, true}, {9, &len289, true}, {-1, &len289, false}, {10, &len289, false}, {3, &len290, false}};
    for (const Case& c : cases) {
        ext->DebugOut("", 0);
        ext->DebugOut("", 3);
        ext->DebugOut(c.text->c_str(), c.line);
        const char* line = ext->GetDebug(c.line);
        if (c.stored) {
            EXPECT_EQ(std::string(line), *c.text);
        } else if (line) {
            EXPECT_STREQ(line, "");
        }
    }
    EXPECT_EQ(ext->GetDebug(10), nullptr);
    EXPECT_EQ(ext->GetDebug(-1), nullptr);

    // The label and value are joined with no space, giving "Value7". A null text leaves the line
    // as it was.
    t.engine->showDebug("Value", 7, 2);
    EXPECT_STREQ(ext->GetDebug(2), "Value7");
    t.engine->showDebug("x", static_cast<const char*>(nullptr), 2);
    EXPECT_STREQ(ext->GetDebug(2), "Value7");
    t.engine->showDebug(2.5f, 4);
    EXPECT_STREQ(ext->GetDebug(4), "2.5");
}

TEST(EngineInterface, RegistryValuesRoundTrip) {
    TestEngine t;
    EngineInterfaceExt* ext = t.ext;
    // Stored as "Three" and read as "three", so value names ignore case.
    ASSERT_TRUE(ext->SetRegData("Three", "abc"));
    struct Case {
        int size;
        bool ok;
    } cases[] = {{4, true}, {3, false}, {2, false}};
    for (const Case& c : cases) {
        char buffer[8];
        // The buffer is filled with 'z', so a missing terminator would show in the comparison.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(ext->GetRegData("three", buffer, c.size), c.ok) << c.size;
        if (c.ok) {
            EXPECT_STREQ(buffer, "abc");
        }
    }
    char buffer[8];
    EXPECT_FALSE(ext->GetRegData("Missing", buffer, sizeof buffer));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Morvane\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    DWORD number = 7;
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
    // A DWORD value is not read back as text.
    EXPECT_FALSE(ext->GetRegData("Number", buffer, sizeof buffer));
}

// What the registry refuses (a control character in the key, the name or the text) comes back
// as false and leaves the stored value as it was.
TEST(EngineInterface, RegistryRefusalsAreFalse) {
    TestEngine t;
    EngineInterfaceExt* ext = t.ext;
    ASSERT_TRUE(ext->SetRegData("Kept", "old"));
    // A newline in the text or a tab in the name is refused, and "old" is kept.
    EXPECT_FALSE(ext->SetRegData("Kept", "new\nhkcu\\injected"));
    EXPECT_FALSE(ext->SetRegData("Ke\tpt", "new"));
    char buffer[16];
    ASSERT_TRUE(ext->GetRegData("Kept", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "old");
    // A key containing a newline makes both later set and get fail.
    ext->SetOstrelRegKey("Software\\Morvane\nInjected");
    EXPECT_FALSE(ext->SetRegData("Kept", "new"));
    EXPECT_FALSE(ext->GetRegData("Kept", buffer, sizeof buffer));
}

TEST(Diagnostics, OutputObjectsBuildTheirTexts) {
    TestEngine t;
    EngineInterface* e = t.engine;
    t.output->Clear();
    // Error texts join the message and the value with one space; a null value leaves "Null ".
    e->showErrorMessage("Value", 7);
    e->showErrorMessage("Half", 0.5f);
    e->showErrorMessage("Text", "more");
    e->showErrorMessage("Null", static_cast<const char*>(nullptr));
    // 16777217 reads back as 16777216, which is how a float would hold it.
    e->showDebugMessage(16777217);
    e->showInfoMessage(win32::MakeGuid("0cc2f2c6-dee0-3ecd-20eb-db8ba16ae7a7"));
    // A null message adds no report, so 8 calls give 7 reports; the 600-character text comes back
    // 499 long.
    e->showErrorMessage(static_cast<const char*>(nullptr));
    e->showErrorMessage(std::string(600, 'x').c_str());
    std::vector<Report> reports = t.output->Reports();
    ASSERT_EQ(reports.size(), 7u);
    EXPECT_EQ(reports[0].text, "Value 7");
    EXPECT_EQ(reports[0].type, KRO_MSG_ERROR);
    EXPECT_EQ(reports[1].text, "Half 0.5");
    EXPECT_EQ(reports[2].text, "Text more");
    EXPECT_EQ(reports[3].text, "Null ");
    EXPECT_EQ(reports[4].text, "16777216");
    EXPECT_EQ(reports[4].type, KRO_MSG_DEBUG);
    EXPECT_EQ(reports[5].text, "0CC2F2C6-DEE0-3ECD-20EB-DB8BA16AE7A7");
    EXPECT_EQ(reports[5].type, KRO_MSG_INFO);
    EXPECT_EQ(reports[6].text.size(), 499u);
}

TEST(Diagnostics, WithoutAnOutputOnlyShowMessageShowsABox) {
    // The output is restored before the assertions, so a failing check never leaves debugOutPut
    // null. Of the three calls, only the two ShowMessage calls open boxes.
    DebugOutPut* saved = debugOutPut;
    debugOutPut = nullptr;
    MessageBoxRecorder boxes;
    ShowErrorMessage error;
    error("nothing happens");
    error.ShowMessage("shown");
    ShowMessageBox box;
    box.ShowMessage("boxed");
    debugOutPut = saved;
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].text, "shown");
    EXPECT_EQ(boxes.boxes[1].caption, "Message");
}

TEST(EngineInterface, TranslatingALoaderChannelKeepsItsBytesWhenNoTranslatorExists) {
    TestEngine t(TestEngine::CopyInstall());
    auto* channel = static_cast<Kro_IntakorChannel*>(t.engine->InitChannelFromType(KRO_FILELOADER_GUID, nullptr, false));
    ASSERT_NE(channel, nullptr);
    const char bytes[] = "XLTF\x10\0\0\0" "0123456789abcdefVEKG";
    // The length comes from sizeof minus the literal's terminator, so the embedded zero bytes are
    // kept.
    std::vector<char> data(bytes, bytes + sizeof bytes - 1);
    channel->SetBuffer(data.data(), static_cast<int>(data.size()), true);
    // With no translator in the copied install, the buffer's size and header stay as they were.
    t.ext->TranslateFile(channel);
    EXPECT_EQ(channel->GetBufferSize(), static_cast<int>(data.size()));
    EXPECT_TRUE(channel->CheckHeader(const_cast<char*>("XLTF"), false));
    delete channel;
}

// What the host hands the engine control is kept whole, however long: the registry key names the
// key the values go to, and the window class name is the engine's.
TEST(EngineInterface, TheHostsKeyAndClassNameAreKeptWhole) {
    // The registry is kept in memory for this test.
    win32::UseInMemoryRegistry(true);
    const std::string key = "Software\\Morvane\\" + std::string(700, 'k');
    std::string className(300, 'c');
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(TestEngine::FreshFolder().c_str());
    control->SetOstrelRegKey(key.c_str());
    ASSERT_TRUE(control->InitEngine(nullptr, className.data(), nullptr));
    EngineInterface* engine = control->GetEngineInterface();
    EXPECT_EQ(engine->GetEngineClassName(), className);
    ASSERT_TRUE(engine->ext->SetRegData("Whole", "yes"));
    HKEY opened;
    // The value is found under the full 700-character key, so the key was not cut.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &opened), 0);
    char value[8] = {};
    DWORD type = REG_NONE, length = sizeof value;
    EXPECT_EQ(RegQueryValueExA(opened, "Whole", nullptr, &type, reinterpret_cast<BYTE*>(value), &length), 0);
    RegCloseKey(opened);
    EXPECT_STREQ(value, "yes");
    // No TestEngine owns this control, so the test deletes it itself.
    delete control;
}

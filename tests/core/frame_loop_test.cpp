/*
 * Drives EngineControl through a TestEngine and checks the frame loop, window messages, shutdown,
 * refused misuse and the error log. The FrameLoop fixture registers fake Node and Tree types,
 * makes group "Frame" with root in slot 0, and gives root and every Node the same log vector, so
 * the order of event calls and computing across channels reads from one list. Frames run through
 * t.control->EngineLoop(), window messages through ProcessWindowMessage. The ErrorLog tests start
 * engines through GetEngineControlInstance on a fresh folder and an in-memory registry, turn the
 * log on with the WriteErrorLog registry value, and read error.log after deleting the control.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../support/writer_checks.h"
#include "morvane/channel_internal.h"
#include "test_channels.h"
#include "test_engine.h"
#include "win32/module.h"
#include "win32/registry.h"

namespace {

const GUID kNode = win32::MakeGuid("B2000000-0000-0000-0000-000000000001");
const GUID kTree = win32::MakeGuid("B2000000-0000-0000-0000-000000000002");

class FrameLoop : public testing::Test {
protected:
    void SetUp() override {
        t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
        // Tree channels are built by this factory with a single wildcard link entry.
        t.AddFakeType(fakes::MakeType("Tree", kTree), [] { return new TestChannel({{KRO_WILDCARD_GUID, -1}}); });
        group = t.engine->CreateNewGroup("Frame", false, 0);
        // Made first, root takes slot 0, the slot a start channel of -1 points to in
        // NothingRunsWithoutAStartGroup.
        root = static_cast<TestChannel*>(t.Create(kTree, group));
        root->SetChannelName("root");
        root->log = &log;
    }
    TestChannel* Node(const char* name) {
        auto* c = static_cast<TestChannel*>(t.Create(kNode, group));
        c->SetChannelName(name);
        c->log = &log;
        return c;
    }

    TestEngine t;
    Vek_ChannelGroup* group = nullptr;
    TestChannel* root = nullptr;
    std::vector<std::string> log;
};

}  // namespace

// shared hangs under both trees, so it is called twice per frame, 6 times in 3 frames, yet
// computes once per frame, 3 times. watcher is registered twice and gets 6 events; the null
// channel and the event -1 registration add nothing. The log shows both frame events before root
// computes.
TEST_F(FrameLoop, EveryChannelComputesOncePerFrameAfterTheFrameEvent) {
    TestChannel* shared = Node("shared");
    TestChannel* tree1 = static_cast<TestChannel*>(t.Create(kTree, group));
    TestChannel* tree2 = static_cast<TestChannel*>(t.Create(kTree, group));
    tree1->SetChild(shared, -1, 0);
    tree2->SetChild(shared, -1, 0);
    root->SetChild(tree1, -1, 0);
    root->SetChild(tree2, -1, 0);
    TestChannel* watcher = Node("watcher");
    t.engine->AddChannelToEvent(watcher, KRO_EVENT_FRAME);
    t.engine->AddChannelToEvent(watcher, KRO_EVENT_FRAME);  // registered twice: called twice
    t.engine->AddChannelToEvent(nullptr, KRO_EVENT_FRAME);
    t.engine->AddChannelToEvent(watcher, -1);

    for (int frame = 0; frame < 3; ++frame) t.control->EngineLoop();
    EXPECT_EQ(shared->calls, 6);
    EXPECT_EQ(shared->computed, 3);
    EXPECT_EQ(root->computed, 3);
    EXPECT_EQ(watcher->events.size(), 6u);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "event 0");
    EXPECT_EQ(log[1], "event 0");
    EXPECT_EQ(log[2], "root");
}

TEST_F(FrameLoop, NothingRunsWithoutAStartGroup) {
    // Start group 5 names no group, so the frame raises neither the tree counter nor the event.
    t.ext->SetStartGroup(5);
    TestChannel* watcher = Node("watcher");
    t.engine->AddChannelToEvent(watcher, KRO_EVENT_FRAME);
    int before = t.engine->GetTreeCalculateCount();
    t.control->EngineLoop();
    EXPECT_EQ(t.engine->GetTreeCalculateCount(), before);
    EXPECT_TRUE(watcher->events.empty());

    // Start channel -1 means slot 0; an empty slot 0 still raises the counters and the event.
    t.ext->SetStartGroup(0);
    group->SetStartChannel(-1);
    t.control->EngineLoop();
    EXPECT_EQ(root->computed, 1);
    // With slot 0 emptied the frame still raises the event: one from the frame that computed root,
    // one from this frame, 2 in all.
    group->RemoveChannel(0);
    t.control->EngineLoop();
    EXPECT_EQ(watcher->events.size(), 2u);
}

namespace {
// Runs a frame from inside a frame, and removes registrations while the event pass runs.
class Meddler : public TestChannel {
public:
    EngineControl* control = nullptr;
    std::vector<Vek_Channel*> toRemove;
    // Each event it gets removes the listed channels and itself, registers late for the same event
    // and runs a frame from inside the event pass.
    void DoEvent(int event, unsigned long value) override {
        TestChannel::DoEvent(event, value);
        for (Vek_Channel* c : toRemove) engine->RemoveChannelFromEvent(c, event);
        engine->RemoveChannelFromEvent(this, event);
        engine->AddChannelToEvent(late, event);
        control->EngineLoop();
    }
    TestChannel* late = nullptr;
};
}  // namespace

// The outer event pass sees the changes made while it runs: next, registered after meddler, is
// skipped, and late, added by meddler, is still called.
TEST_F(FrameLoop, NestedLoopsAndChangingRegistrationsAreSafe) {
    const GUID kMeddler = win32::MakeGuid("B2000000-0000-0000-0000-000000000003");
    t.AddFakeType<Meddler>(fakes::MakeType("Meddler", kMeddler));
    auto* meddler = static_cast<Meddler*>(t.Create(kMeddler, group));
    meddler->control = t.control;
    TestChannel *next = Node("next"), *late = Node("late");
    meddler->late = late;
    meddler->toRemove = {next};
    t.engine->AddChannelToEvent(meddler, KRO_EVENT_FRAME);
    t.engine->AddChannelToEvent(next, KRO_EVENT_FRAME);
    t.control->EngineLoop();
    EXPECT_EQ(meddler->events.size(), 1u);
    EXPECT_TRUE(next->events.empty());        // removed during the pass: not called
    EXPECT_EQ(late->events.size(), 1u);       // added during the pass: reached
    EXPECT_EQ(root->computed, 1);             // the nested frame did nothing
}

TEST_F(FrameLoop, WindowMessagesReachEventOneAndDeletedChannelsNothing) {
    TestChannel* listener = Node("listener");
    t.engine->AddChannelToEvent(listener, KRO_EVENT_WINDOWMESSAGE);
    // The three arguments must arrive as message, wParam and lParam of the listener's last
    // message, with the current event set to the window-message event.
    t.control->ProcessWindowMessage(0x0100, 65, -7);
    ASSERT_EQ(listener->events.size(), 1u);
    EXPECT_EQ(listener->lastMessage.message, 0x0100u);
    EXPECT_EQ(listener->lastMessage.wParam, 65u);
    EXPECT_EQ(listener->lastMessage.lParam, -7);
    EXPECT_EQ(t.ext->GetCurrentEvent(), KRO_EVENT_WINDOWMESSAGE);

    group->RemoveChannel(listener);  // a deleted channel leaves the event registry with it
    t.control->ProcessWindowMessage(1, 2, 3);
    // The test passes by reaching this line: the message after the removal must not touch the
    // deleted listener.
    SUCCEED();
}

// The counter reaches 30000 and the next frame puts it back to 0; root still computes in both
// frames.
TEST_F(FrameLoop, TreeCountWrapsAt30000) {
    t.engine->SetTreeCalculateCount(29999);
    t.control->EngineLoop();
    EXPECT_EQ(t.engine->GetTreeCalculateCount(), 30000);
    t.control->EngineLoop();
    EXPECT_EQ(t.engine->GetTreeCalculateCount(), 0);
    EXPECT_EQ(root->computed, 2);
}

// Deleting the control while t still holds the output lets the shutdown summary land in it;
// afterwards the engine and module globals are null and debugOutPut keeps the output the engine
// did not create.
TEST(EngineControlLife, ShutdownReleasesInOrderAndClearsTheGlobals) {
    const GUID kNodeType = win32::MakeGuid("B2000000-0000-0000-0000-000000000009");
    std::vector<int> events;
    // Taken before the engine exists, so the check after the scope shows every module the engine
    // opened was closed again.
    int librariesBefore = win32::OpenModuleCount();
    {
        TestEngine t;
        t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNodeType));
        auto* channel = static_cast<TestChannel*>(t.engine->GetUniqueChannel(kNodeType, nullptr));
        ASSERT_NE(channel, nullptr);
        t.engine->AddChannelToEvent(channel, KRO_EVENT_FRAME);
        // Kept so the checks below can read the output after the control is gone.
        RecordingOutput* output = t.output.get();
        EXPECT_EQ(globalEngine, t.engine);
        delete t.control;  // release with the recording output still installed
        t.control = nullptr;
        EXPECT_TRUE(output->Contains("Libraries loaded :  1"));
        EXPECT_EQ(globalEngine, nullptr);
        EXPECT_EQ(globalDllInstance, nullptr);
        EXPECT_EQ(debugOutPut, output);  // not the engine's: left alone
    }
    EXPECT_EQ(win32::OpenModuleCount(), librariesBefore);
}

// A control that never got an engine answers each call with its refusal value and is destroyed
// without one.
TEST(EngineControlLife, MisuseIsRefusedNotCrashed) {
    win32::UseInMemoryRegistry(true);
    MessageBoxRecorder boxes;
    {
        EngineControl control;  // destroyed without an engine
        EXPECT_EQ(control.LoadProject(), KRO_PROJECT_ERROR);
        control.EngineLoop();
        control.ProcessWindowMessage(1, 2, 3);
        EXPECT_FALSE(control.GetIfKeepRunningApplication());
        EXPECT_EQ(control.GetEngineInterface(), nullptr);
    }
    TestEngine t;
    EngineInterface* first = t.engine;
    char className[] = "Again";
    // A second InitEngine on a running control is refused and keeps the first engine.
    EXPECT_FALSE(t.control->InitEngine(nullptr, className, nullptr));
    EXPECT_EQ(t.control->GetEngineInterface(), first);
    // No file named and no file dialog installed: an error, the groups kept.
    t.engine->CreateNewGroup("Kept", false, 0);
    EXPECT_EQ(t.control->LoadProject(), KRO_PROJECT_ERROR);
    EXPECT_TRUE(t.output->Contains("EngineControl::LoadProject(): Error loading the File Dialog channel"));
    EXPECT_NE(t.engine->GetPoolGroup("Kept", 0), nullptr);
}

// WriteErrorLog turns the log on for values other than "No", and "nO" keeps it off as well, while
// "x" turns it on.
TEST(ErrorLog, LinesCarryDateTimeAndTypeWord) {
    win32::UseInMemoryRegistry(true);
    std::string folder = TestEngine::FreshFolder();
    {
        // Without a WriteErrorLog value, "No" is written and no log appears.
        TestEngine t(folder);
        char value[8] = {};
        // Starting without a value writes "No" into the registry, so the value reads back.
        EXPECT_TRUE(t.ext->GetRegData("WriteErrorLog", value, sizeof value));
        EXPECT_STREQ(value, "No");
    }
    EXPECT_FALSE(std::ifstream(folder + "/error.log").good());

    // The value is read into room for 99 characters: one of 99 is readable, one of 100 is not
    // (it is replaced by "No").
    const std::string longest(99, 'y'), tooLong(100, 'y');
    struct Case {
        const char* value;
        bool writes;
        const char* after;
    } cases[] = {{"nO", false, "nO"},
                 {"Yes", true, "Yes"},
                 {"x", true, "x"},
                 {longest.c_str(), true, longest.c_str()},
                 {tooLong.c_str(), false, "No"}};
    // Each case gets its own folder and a fresh in-memory registry, so no value or log carries
    // over.
    for (const Case& c : cases) {
        std::string dir = TestEngine::FreshFolder();
        win32::UseInMemoryRegistry(true);
        EngineControl* control = GetEngineControlInstance();
        control->SetInstallDir(dir.c_str());
        control->SetOstrelRegKey("Software\\Morvane\\Log");
        {
            // The value must be there before the output is made: write it through a first engine.
            EngineInterface scratch;
            scratch.ext->SetOstrelRegKey("Software\\Morvane\\Log");
            scratch.ext->SetRegData("WriteErrorLog", c.value);
        }
        MessageBoxRecorder boxes;
        char className[] = "Log";
        ASSERT_TRUE(control->InitEngine(nullptr, className, nullptr));
        EngineInterface* engine = control->GetEngineInterface();
        // One message of each kind; the box goes to the recorder and, like the others, into the
        // log.
        engine->showErrorMessage("Value", 7);
        engine->showDebugMessage(16777217);
        engine->showInfoMessage("Info text");
        engine->showMessageBox("Boxed");
        EXPECT_EQ(boxes.boxes.size(), 1u);
        char after[128] = {};
        EXPECT_TRUE(engine->ext->GetRegData("WriteErrorLog", after, sizeof after));
        EXPECT_STREQ(after, c.after);
        // Deleting the control ends the log with the libraries summary, so the file is complete
        // before it is read.
        delete control;
        std::ifstream log(dir + "/error.log", std::ios::binary);
        EXPECT_EQ(log.good(), c.writes) << c.value;
        if (!c.writes) continue;
        std::stringstream all;
        all << log.rdbuf();
        std::string text = all.str();
        // Each line: date and time, a type word or none for a message box, the body, and "\r"
        // because lines end in "\r\n" and getline removes only the "\n".
        std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (Debug: |Error: |Info : |)(.*)\r$)");
        std::vector<std::string> bodies;
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(l, m, line)) << l;
            // Type word and body joined, as "Error: Value 7", so whole lines compare in one step.
            bodies.push_back(m[1].str() + m[2].str());
        }
        // The empty install folder has no helper libraries: their load failures come first.
        auto at = std::find(bodies.begin(), bodies.end(), "Error: Value 7");
        // Makes sure the three lines after the error exist before they are read.
        ASSERT_LE(at + 4, bodies.end());
        EXPECT_EQ(at[1], "Debug: 16777216");
        EXPECT_EQ(at[2], "Info : Info text");
        EXPECT_EQ(at[3], "Boxed");
        // The summary comes last, as an error, and counts 0 libraries in the empty folder.
        EXPECT_EQ(bodies.back(), "Error: Libraries loaded :  0");
    }
}

// A host key the registry refuses: the engine starts, the value cannot be read or written, and
// no log is written.
TEST(ErrorLog, RefusedKeyWritesNoLog) {
    win32::UseInMemoryRegistry(true);
    std::string dir = TestEngine::FreshFolder();
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(dir.c_str());
    // The key text holds a newline and a tab.
    control->SetOstrelRegKey("Software\\Morvane\nhkcu\\software\\morvane\\log\twriteerrorlog");
    char className[] = "Log";
    ASSERT_TRUE(control->InitEngine(nullptr, className, nullptr));
    EngineInterface* engine = control->GetEngineInterface();
    engine->showErrorMessage("Value", 7);
    char value[8] = {};
    EXPECT_FALSE(engine->ext->GetRegData("WriteErrorLog", value, sizeof value));
    delete control;
    EXPECT_FALSE(std::ifstream(dir + "/error.log").good());
}

// An engine control on `dir` whose host key turns the error log on; null when it cannot start.
EngineControl* EngineWithLog(const std::string& dir, const char* key) {
    {
        // The value must be there before the output is made: written through a first engine.
        EngineInterface scratch;
        scratch.ext->SetOstrelRegKey(key);
        scratch.ext->SetRegData("WriteErrorLog", "Yes");
    }
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(dir.c_str());
    control->SetOstrelRegKey(key);
    char className[] = "Log";
    // On a failed start the control is deleted here, so callers only check for null.
    if (control->InitEngine(nullptr, className, nullptr)) return control;
    delete control;
    return nullptr;
}

// A line the file-size limit cannot take is left out whole: the log holds whole lines only.
TEST(ErrorLog, ALineBeyondTheFileSizeLimitIsLeftOutWhole) {
    win32::UseInMemoryRegistry(true);
    std::string dir = TestEngine::FreshFolder();
    EngineControl* control = EngineWithLog(dir, "Software\\Morvane\\Limit");
    ASSERT_NE(control, nullptr);
    EngineInterface* engine = control->GetEngineInterface();
    engine->showErrorMessage("Short");
    const std::string log = dir + "/error.log";
    // Size after one short line; the limit below allows only 100 bytes more.
    const auto size = std::filesystem::file_size(log);
    {
        writer_checks::FileSizeLimit limit(size + 100);
        // The 300-character line cannot fit in those 100 bytes, so none of it is written.
        engine->showErrorMessage(std::string(300, 'x').c_str());
    }
    EXPECT_EQ(std::filesystem::file_size(log), size);
    // With the limit gone, lines are written again.
    engine->showErrorMessage("After");
    delete control;
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("xxxx"), std::string::npos);
    EXPECT_NE(text.str().find("Error: After\r\n"), std::string::npos);
}

// A named pipe in the log's place holds no report up: the line is lost, the box still shows.
TEST(ErrorLog, PipeInPlaceOfTheLogHoldsNothingUp) {
    win32::UseInMemoryRegistry(true);
    std::string dir = TestEngine::FreshFolder();
    // A named pipe with no reader takes the log file's place; the test would hang if writing the
    // log waited for a reader.
    ASSERT_EQ(mkfifo((dir + "/error.log").c_str(), 0600), 0);
    MessageBoxRecorder boxes;
    EngineControl* control = EngineWithLog(dir, "Software\\Morvane\\Pipe");
    ASSERT_NE(control, nullptr);
    control->GetEngineInterface()->showMessageBox("Boxed");
    EXPECT_EQ(boxes.boxes.size(), 1u);
    delete control;
}

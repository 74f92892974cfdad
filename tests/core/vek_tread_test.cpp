/*
 * Tests how a Vek_Tread starts a runner, closes it, times out on a runner that will not stop,
 * handles failed starts, is deleted while its runner runs, and is closed by the engine's Release.
 * Three runner kinds share a RunnerProbe that lives on the test's stack, so a test can still read
 * rounds and destruction after the runner is gone. Threads normally come from the engine's list
 * through NewTread. TearDown clears injected start failures and releases the engine, so no test
 * leaves threads or failures to the next one.
 */
#include "morvane/vek_tread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "morvane/engine_interface.h"
#include "recording_output.h"
#include "win32/thread.h"

namespace {

// The two reports the tests count: the first comes when CloseTread gives up waiting, the second
// when a Vek_Tread is deleted while its runner's thread still runs.
const char* const kNotResponding = "Thread is not responding";
const char* const kStillHeld = "Vek_Tread::~Vek_Tread ForceTreadClose something is wrong in the thread";

// Also keeps every change of the use flag: the output is muted while CloseTread waits.
class MuteRecordingOutput : public RecordingOutput {
public:
    // Uses a lock of its own, apart from RecordingOutput's, and keeps every change in order so a
    // test can compare the whole sequence, e.g. {false, true} for one muted wait.
    void SetUseDebug(bool use) override {
        std::lock_guard guard(useLock);
        RecordingOutput::SetUseDebug(use);
        changes.push_back(use);
    }
    std::vector<bool> UseChanges() {
        std::lock_guard guard(useLock);
        return changes;
    }
    // Reads the base's flag under the same lock that SetUseDebug writes it under.
    bool InUse() {
        std::lock_guard guard(useLock);
        return useDebug;
    }
    // Counts whole reports equal to `text` in a copy of Texts(), not reports that merely contain
    // it.
    int Count(const std::string& text) {
        std::vector<std::string> texts = Texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

private:
    std::mutex useLock;
    std::vector<bool> changes;
};

// Waits for a condition another thread makes true; fails the test after a few seconds.
template <typename Condition>
bool Eventually(Condition condition) {
    // Polls every 1 ms for up to 10 seconds and returns false instead of failing itself; callers
    // wrap it in ASSERT_TRUE.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a test can see of a runner, also after the runner is gone.
struct RunnerProbe {
    // Counts passes of a runner's function; a test waits for it to pass 0 to know the thread
    // really runs.
    std::atomic<int> rounds{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> release{false};  // lets a stubborn runner end
};

// Works while it is to continue and not asked to exit, as a well-behaved channel's runner does.
class LoopRunner : public Vek_RunTread {
public:
    explicit LoopRunner(RunnerProbe* probe) : probe(probe) {}
    // Lets a test tell whether the thread machinery deleted the runner, since the probe outlives
    // it.
    ~LoopRunner() override { probe->destroyed = true; }
    void TreadFunction() override {
        // Ends as soon as either flag says stop, which is what ExitThread and CloseTread rely on.
        while (GetIfContinueTreadCalls() && !GetIfExitThread()) {
            ++probe->rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

protected:
    RunnerProbe* probe;
};

// Ends at once.
class QuickRunner : public LoopRunner {
public:
    using LoopRunner::LoopRunner;
    // Counts one pass and returns, so GetIfTreadReady soon turns true and closing needs no wait.
    void TreadFunction() override { ++probe->rounds; }
};

// Ignores every request and ends only when the test releases it.
class StubbornRunner : public LoopRunner {
public:
    using LoopRunner::LoopRunner;
    // Reads neither flag: only probe->release ends it, so any close with a timeout runs out.
    void TreadFunction() override {
        ++probe->rounds;
        while (!probe->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

class VekTreadTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Injected failures are process-wide; clearing them keeps a test that left some from
        // failing the next test's starts.
        win32::FailThreadStarts(0);
        ext()->Release();
    }

    // A listed thread, numbered by the engine.
    Vek_Tread* NewTread() {
        Vek_Tread* tread = ext()->GetNewTread();
        // Also checks that the engine's number leads back to this very thread.
        EXPECT_NE(tread, nullptr);
        EXPECT_EQ(ext()->GetTreadFromID(tread->GetClassID()), tread);
        return tread;
    }
    EngineInterfaceExt* ext() { return engine.ext; }

    // Declared before engine, so it is built first and destroyed last, outliving the engine.
    MuteRecordingOutput reports;
    EngineInterface engine;
};

TEST_F(VekTreadTest, ExitAndCloseDeleteRunnerAndThreadAndEmptyTheSlot) {
    RunnerProbe probe;
    Vek_Tread* tread = NewTread();
    int id = tread->GetClassID();
    auto* runner = new LoopRunner(&probe);
    int custom = 0;
    // A value the runner only carries; the test checks it comes back unchanged while the thread
    // runs.
    runner->SetCustomPointer(&custom);

    ASSERT_TRUE(tread->StartTread(runner));
    EXPECT_TRUE(tread->GetIfTreadRunning());
    EXPECT_TRUE(tread->GetIfKeepRunningTread());
    ASSERT_TRUE(Eventually([&] { return probe.rounds > 0; }));
    EXPECT_EQ(runner->GetCustomPointer(), &custom);

    tread->ExitThread();
    // ExitThread asks the loop to end; CloseTread then waits for it, deletes the runner and takes
    // the thread off the list.
    tread->CloseTread();
    EXPECT_TRUE(probe.destroyed);
    EXPECT_EQ(ext()->GetTreadFromID(id), nullptr);
    EXPECT_TRUE(reports.Texts().empty());

    // The slot is taken again by the next thread; numbers outside the list give nothing.
    Vek_Tread* next = NewTread();
    // Freed slots are reused, so the next thread gets the same number.
    EXPECT_EQ(next->GetClassID(), id);
    EXPECT_EQ(ext()->GetTreadFromID(-1), nullptr);
    EXPECT_EQ(ext()->GetTreadFromID(1000000), nullptr);
    ext()->KillTread(next);
    EXPECT_EQ(ext()->GetTreadFromID(id), nullptr);
}

// QuickRunner has already returned when CloseTread runs, so closing should not mute the output: no
// use changes are expected.
TEST_F(VekTreadTest, CloseAfterTheFunctionReturnedDoesNotWait) {
    RunnerProbe probe;
    Vek_Tread* tread = NewTread();
    int id = tread->GetClassID();
    auto* runner = new QuickRunner(&probe);
    ASSERT_TRUE(tread->StartTread(runner));
    ASSERT_TRUE(Eventually([&] { return runner->GetIfTreadReady(); }));

    tread->CloseTread();
    EXPECT_TRUE(probe.destroyed);
    EXPECT_EQ(ext()->GetTreadFromID(id), nullptr);
    EXPECT_TRUE(reports.UseChanges().empty()) << "the output is muted only while waiting";
}

TEST_F(VekTreadTest, ARunnerThatDoesNotStopTimesOutAndIsKept) {
    RunnerProbe probe;
    Vek_Tread* tread = NewTread();
    int id = tread->GetClassID();
    // A short timeout so the close of the stubborn runner gives up quickly.
    tread->SetCloseTimeOut(100);
    auto* runner = new StubbornRunner(&probe);
    int custom = 0;
    runner->SetCustomPointer(&custom);
    ASSERT_TRUE(tread->StartTread(runner));
    ASSERT_TRUE(Eventually([&] { return probe.rounds > 0; }));

    // A host's listener hears the same reports and is muted with the output.
    struct Listener : DebugOutPut {
        std::mutex lock;
        std::vector<std::string> texts;
        std::vector<bool> changes;
        void ShowDebugMessage(DebugMessage* message) override {
            std::lock_guard guard(lock);
            texts.push_back(message->GetDebugMessage());
        }
        void SetUseDebug(bool use) override {
            std::lock_guard guard(lock);
            DebugOutPut::SetUseDebug(use);
            changes.push_back(use);
        }
    } listener;
    // Installed only around the close, so it hears just the timeout report and the mute and
    // unmute.
    SetReportListener(&listener);
    tread->CloseTread();
    SetReportListener(nullptr);
    EXPECT_EQ(listener.texts, (std::vector<std::string>{kNotResponding}));
    EXPECT_EQ(listener.changes, (std::vector<bool>{false, true}));
    EXPECT_EQ(reports.Count(kNotResponding), 1);
    // After a timeout nothing is freed under a running thread: the runner, the listing and the
    // running flag stay, while the exit request and the cleared custom pointer show closing began.
    EXPECT_FALSE(probe.destroyed);
    EXPECT_EQ(ext()->GetTreadFromID(id), tread);
    EXPECT_TRUE(tread->GetIfTreadRunning());
    EXPECT_FALSE(tread->GetIfKeepRunningTread());
    EXPECT_TRUE(runner->GetIfExitThread());
    EXPECT_EQ(runner->GetCustomPointer(), nullptr) << "closing has begun";
    EXPECT_EQ(reports.UseChanges(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(reports.InUse());

    // Once the worker ends, closing again finishes the job.
    probe.release = true;
    // A second CloseTread only succeeds once the function has returned; before that it would time
    // out again.
    ASSERT_TRUE(Eventually([&] { return runner->GetIfTreadReady(); }));
    tread->CloseTread();
    EXPECT_TRUE(probe.destroyed);
    EXPECT_EQ(ext()->GetTreadFromID(id), nullptr);
}

TEST_F(VekTreadTest, StartFailuresLeaveTheRunnerWithItsMaker) {
    RunnerProbe probe;
    Vek_Tread* tread = NewTread();
    int id = tread->GetClassID();
    // A null runner is refused without touching the thread's state or its number.
    EXPECT_FALSE(tread->StartTread(nullptr));
    EXPECT_FALSE(tread->GetIfTreadRunning());
    EXPECT_FALSE(tread->GetIfKeepRunningTread());
    EXPECT_EQ(tread->GetClassID(), id);

    // Both attempts fail: reported, and the runner is still the caller's to delete.
    auto runner = std::make_unique<LoopRunner>(&probe);
    // Two injected failures make both attempts fail: one report with the injected error code, and
    // the runner stays with the test, which frees it itself.
    win32::FailThreadStarts(2);
    EXPECT_FALSE(tread->StartTread(runner.get()));
    EXPECT_FALSE(tread->GetIfTreadRunning());
    EXPECT_FALSE(tread->GetIfKeepRunningTread());
    EXPECT_FALSE(runner->GetIfContinueTreadCalls());
    EXPECT_EQ(reports.Count("Error thread not created :  " + std::to_string(ERROR_NOT_ENOUGH_MEMORY)), 1);
    runner.reset();
    EXPECT_TRUE(probe.destroyed);

    // One failure: the second attempt starts it.
    RunnerProbe second;
    // With one failure the retry succeeds; from then on the thread owns the runner, so it is
    // passed with new and not deleted here.
    win32::FailThreadStarts(1);
    ASSERT_TRUE(tread->StartTread(new QuickRunner(&second)));
    ASSERT_TRUE(Eventually([&] { return second.rounds == 1; }));
    tread->ExitThread();
    tread->CloseTread();
    EXPECT_TRUE(second.destroyed);
    EXPECT_EQ(ext()->GetTreadFromID(id), nullptr);
}

TEST_F(VekTreadTest, DeletingAThreadWhoseRunnerRunsLetsItGoAndKeepsTheRunner) {
    RunnerProbe probe;
    // Made directly with the engine rather than through its list, so deleting it runs the
    // destructor's own close.
    auto* tread = new Vek_Tread(&engine);
    auto* runner = new StubbornRunner(&probe);
    ASSERT_TRUE(tread->StartTread(runner));
    ASSERT_TRUE(Eventually([&] { return probe.rounds > 0; }));

    // The destructor reports instead of waiting, and leaves the runner alone because its thread
    // still runs.
    delete tread;
    EXPECT_EQ(reports.Count(kStillHeld), 1);
    EXPECT_FALSE(probe.destroyed) << "never freed under its running thread";
    EXPECT_TRUE(runner->GetIfExitThread());
    EXPECT_FALSE(runner->GetIfContinueTreadCalls());

    // The thread runs on unowned; here the test ends it and frees what was left.
    probe.release = true;
    ASSERT_TRUE(Eventually([&] { return runner->GetIfTreadReady(); }));
    // The thread no longer owns the runner, so the test deletes it once its function has returned.
    delete runner;
}

TEST_F(VekTreadTest, ReleaseClosesFinishedAndUnstartedThreadsOnce) {
    RunnerProbe finished, running;
    Vek_Tread* unstarted = NewTread();
    Vek_Tread* done = NewTread();
    Vek_Tread* working = NewTread();
    ASSERT_TRUE(done->StartTread(new QuickRunner(&finished)));
    ASSERT_TRUE(working->StartTread(new LoopRunner(&running)));
    ASSERT_TRUE(Eventually([&] { return finished.rounds == 1 && running.rounds > 0; }));
    int ids[] = {unstarted->GetClassID(), done->GetClassID(), working->GetClassID()};

    // Release must close all three: unstarted, finished and still looping, the last ending when it
    // is asked to exit; neither report may appear.
    ext()->Release();
    EXPECT_TRUE(finished.destroyed);
    EXPECT_TRUE(running.destroyed);
    for (int id : ids) EXPECT_EQ(ext()->GetTreadFromID(id), nullptr);
    EXPECT_EQ(reports.Count(kNotResponding), 0);
    EXPECT_EQ(reports.Count(kStillHeld), 0);
}

}  // namespace

// A channel that deletes, from inside the pull or an event, the renderer that pulls it or its own
// group, through the engine's interface as a channel library of a third party may: what it
// deleted is never reached again, and nothing on the stack is freed under it (the suite runs
// under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_channels.h"
#include "test_engine.h"

namespace {

const GUID kDeleter = win32::MakeGuid("B5000000-0000-0000-0000-000000000001");
const GUID kNode = win32::MakeGuid("B5000000-0000-0000-0000-000000000002");
const GUID kRenderer = win32::MakeGuid("8EF1A573-BC82-8713-E6EB-1BF3896BEB44");  // the renderer library's

// The first time it computes, or receives a window message, it runs its action with its own
// engine interface, and then carries on with its own state.
class Deleter : public TestChannel {
public:
    using Action = std::function<void(EngineInterface*, Vek_ChannelGroup*)>;
    void CallChannel() override {
        TestChannel::CallChannel();
        Act();
    }
    void DoEvent(int event, unsigned long value) override {
        TestChannel::DoEvent(event, value);
        Act();
    }
    static inline Action action;

private:
    void Act() {
        if (Action act = std::exchange(action, nullptr)) {
            act(engine, GetChannelGroup());
            ++acted;
        }
    }
    int acted = 0;
};

class DeletionInFrame : public testing::Test {
protected:
    void SetUp() override {
        t.AddFakeType<Deleter>(fakes::MakeType("Deleter", kDeleter));
        t.AddFakeType<TestChannel>(fakes::MakeType("Node", kNode));
        file = t.installDir + "/scene.grp";
    }

    TestEngine t{TestEngine::CopyInstall()};
    std::string file;
};

}  // namespace

TEST_F(DeletionInFrame, AChannelDeletesItsRendererOrItsGroup) {
    struct Case {
        const char* name;
        Deleter::Action action;
        bool byEvent;                    // from a window message rather than the pull
        std::vector<std::string> after;  // what the frame computed after the action
    } cases[] = {
        {"its renderer removed", [](EngineInterface*, Vek_ChannelGroup* own) { own->RemoveChannel(0); }, false, {"After"}},
        {"its group deleted", [](EngineInterface* e, Vek_ChannelGroup* own) { e->DeleteChannelGroup(own->GetGroupIndex()); },
         false, {}},
        {"every group released", [](EngineInterface* e, Vek_ChannelGroup*) { e->ext->ReleaseGroups(); }, false, {}},
        {"its group replaced by number", [](EngineInterface* e, Vek_ChannelGroup*) { e->CreateNewGroup("Scene", false, 0); },
         false, {}},
        {"its group loaded again", [this](EngineInterface*, Vek_ChannelGroup* own) {
             own->LoadChannelGroupFromFile(file.c_str(), false);
         }, false, {}},
        {"its group deleted by a window message",
         [](EngineInterface* e, Vek_ChannelGroup* own) { e->DeleteChannelGroup(own->GetGroupIndex()); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start group: a renderer pulling the deleter, then a channel after it.
        Vek_ChannelGroup* scene = t.engine->CreateNewGroup("Scene", false, 0);
        ASSERT_NE(scene, nullptr);
        Vek_Channel* renderer = t.Create(kRenderer, scene);
        ASSERT_NE(renderer, nullptr);
        Vek_Channel* deleter = t.Create(kDeleter, scene);
        auto* after = static_cast<TestChannel*>(t.Create(kNode, scene));
        after->SetChannelName("After");
        ASSERT_GE(renderer->SetChild(deleter, -1, 0), 0);
        ASSERT_GE(renderer->SetChild(after, -1, 0), 0);
        ASSERT_TRUE(scene->SaveChannelGroup(file.c_str()));
        std::vector<std::string> log;
        after->log = &log;
        t.ext->SetStartGroup(scene->GetGroupIndex());
        if (c.byEvent) t.engine->AddChannelToEvent(deleter, KRO_EVENT_WINDOWMESSAGE);

        Deleter::action = c.action;
        if (c.byEvent)
            t.control->ProcessWindowMessage(0x0100, 1, 2);
        else
            t.control->EngineLoop();
        EXPECT_EQ(Deleter::action, nullptr);  // it acted
        EXPECT_EQ(log, c.byEvent ? std::vector<std::string>{} : c.after);
        // Later frames and messages reach nothing that was deleted.
        log.clear();
        for (int frame = 0; frame < 2; ++frame) {
            t.control->EngineLoop();
            t.control->ProcessWindowMessage(0x0100, 1, 2);
        }
        EXPECT_TRUE(log.empty());
        t.ext->ReleaseGroups();
    }
}

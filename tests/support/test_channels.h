/*
 * Builds scripted channels for engine tests. LinkSpec describes one link slot, and MakeLink turns
 * it into the engine's ChildCreation record. TestChannel's constructor resets the slot count and
 * installs one slot per spec, spec i becoming slot i. When called, a TestChannel counts every
 * call, but it computes, logs its name and passes the call to each child only when
 * CheckRenderCount allows. Tests can then compare how often a tree was pulled with how often it
 * worked.
 */
#pragma once
// Channel classes for tests: a channel whose links are given at construction, that counts how
// often it computes and pulls its children when called, and records the events it receives.
#include <cstring>
#include <string>
#include <vector>

#include "morvane/channel_type.h"
#include "morvane/engine_control.h"
#include "morvane/vek_channel.h"

struct LinkSpec {
    GUID expected = KRO_WILDCARD_GUID;
    int linkNumber = -1;  // -1: a list link
    bool autoCreate = false;
    const char* label = "";
    GUID defaultChild = GUID_NULL;
};

inline ChildCreation MakeLink(const LinkSpec& wanted) {
    ChildCreation c;
    c.expected.type = wanted.expected;
    c.expected.baseType = wanted.expected;
    c.linkNumber = wanted.linkNumber;
    c.autoCreate = wanted.autoCreate;
    // At most one byte less than the buffer is copied, so a longer label is cut short.
    std::strncpy(c.label, wanted.label, sizeof c.label - 1);
    c.defaultChildType = wanted.defaultChild;
    return c;
}

class TestChannel : public Vek_Channel {
public:
    explicit TestChannel(std::vector<LinkSpec> links = {}, const char* name = "Test") {
        if (name) SetChannelName(name);
        // Starting from zero slots makes the spec index the slot index used below.
        SetChildCreationCount(0);
        for (size_t i = 0; i < links.size(); ++i) SetChildCreateType(MakeLink(links[i]), static_cast<int>(i));
    }

    void CallChannel() override {
        ++calls;
        // A call refused here still counts in calls but skips computed, the log and the children.
        if (!CheckRenderCount()) return;
        ++computed;
        if (log) log->push_back(GetChannelName() ? GetChannelName() : "");
        for (int i = 0; i < GetChildCount(); ++i)
            if (Vek_Channel* child = GetChild(i)) child->CallChannel();
    }
    void OneTimeInitialize() override { ++initialized; }
    void DoEvent(int event, unsigned long value) override {
        events.push_back(event);
        // For window messages the value carries a pointer to a WindowMessage, which is copied out;
        // a zero value leaves lastMessage as it was.
        if (event == KRO_EVENT_WINDOWMESSAGE && value) lastMessage = *reinterpret_cast<const WindowMessage*>(value);
        if (log) log->push_back("event " + std::to_string(event));
    }
    bool Fresh() { return CheckRenderCount(); }

    int calls = 0;
    int computed = 0;
    int initialized = 0;
    std::vector<int> events;
    WindowMessage lastMessage{};
    std::vector<std::string>* log = nullptr;
};

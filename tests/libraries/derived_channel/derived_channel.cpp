// Derives from the base test library's class; its link 0 gets a base channel made automatically.
#include <cstdio>
#include <cstring>

#include "testlib/base_channel.h"

namespace {
// Derived test channel whose number is built on the number of the channel in its link 0.
class TestDerivedChannel : public TestBaseChannel {
public:
    // Link 0 expects a channel whose type and base type are both the base GUID, and autoCreate
    // lets a base channel be made for it automatically.
    TestDerivedChannel() {
        SetChannelName("Derived");
        SetChildCreationCount(0);
        ChildCreation part;
        part.expected.type = kTestBaseGuid;
        part.expected.baseType = kTestBaseGuid;
        part.linkNumber = 0;
        part.autoCreate = true;
        std::strcpy(part.label, "Part");
        SetChildCreateType(part, 0);
    }
    // One more than the child's number, so 8 with a base channel (7) in link 0 and 1 when the link
    // is empty; the cast relies on link 0 holding the base type its entry expects.
    int GetNumber() override {
        Vek_Channel* part = GetChild(0);
        return 1 + (part ? static_cast<TestBaseChannel*>(part)->GetNumber() : 0);
    }
};
}  // namespace

// The derived GUID with the base GUID as its base type, at channel version 2.
extern "C" __attribute__((visibility("default"))) ChannelType* GetType() {
    static ChannelType type = [] {
        ChannelType t;
        std::snprintf(t.name, sizeof t.name, "Test Derived");
        t.type = kTestDerivedGuid;
        t.baseType = kTestBaseGuid;
        t.channelVersion = 2;
        return t;
    }();
    return &type;
}

extern "C" __attribute__((visibility("default"))) Vek_Channel* InitDLL() { return new TestDerivedChannel; }

/*
 * Defines the base test channel, named Base with no child creation entries and a GetNumber that
 * returns 7. It also exports GetType, its type record with itself as base type, and InitDLL, which
 * returns a new instance.
 */
#include "testlib/base_channel.h"

#include <cstdio>

TestBaseChannel::TestBaseChannel() {
    SetChannelName("Base");
    SetChildCreationCount(0);
}

TestBaseChannel::~TestBaseChannel() = default;

int TestBaseChannel::GetNumber() { return 7; }

extern "C" __attribute__((visibility("default"))) ChannelType* GetType() {
    static ChannelType type = [] {
        ChannelType t;
        std::snprintf(t.name, sizeof t.name, "Test Base");
        t.type = kTestBaseGuid;
        t.baseType = kTestBaseGuid;
        return t;
    }();
    return &type;
}

extern "C" __attribute__((visibility("default"))) Vek_Channel* InitDLL() { return new TestBaseChannel; }

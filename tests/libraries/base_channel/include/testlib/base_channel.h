#pragma once
// A channel class other test libraries derive from: GetNumber is its slot 12.
#include "morvane/vek_channel.h"

inline const GUID kTestBaseGuid = win32::MakeGuid("7E570000-0000-0000-0000-00000000BA5E");
inline const GUID kTestDerivedGuid = win32::MakeGuid("7E570000-0000-0000-0000-00000000DE21");

class __attribute__((visibility("default"))) TestBaseChannel : public Vek_Channel {
public:
    TestBaseChannel();
    ~TestBaseChannel() override;
    virtual int GetNumber();
};

#pragma once
// SmartChannel: a reference to a channel that hands out the pointer only while the place it was
// taken from (group GUID, group index, channel index) still holds the same channel: the same
// address and the same creation serial, so that a channel made later at a freed address in the
// same slot is not taken for the one that was there.
#include <cstdint>

#include "morvane/api.h"
#include "win32/guid.h"

class EngineInterface;
class Vek_Channel;

class MORVANE_API SmartChannel {
public:
    SmartChannel();                              // bound to globalEngine
    explicit SmartChannel(EngineInterface* engine);
    virtual ~SmartChannel();
    // False for null (the reference is cleared) and for an ungrouped channel (kept unchecked).
    virtual bool SetChannel(Vek_Channel* channel);
    // The channel itself, or null once its place holds something else.
    virtual Vek_Channel* GetInternalChannel();
    // The channel it stands for, resolved by its interface type.
    virtual Vek_Channel* GetChannel();

private:
    GUID groupGuid = GUID_NULL;
    int32_t groupIndex = -1;
    int32_t channelIndex = -1;
    Vek_Channel* channel = nullptr;
    EngineInterface* engine;
    uint64_t serial = 0;  // the channel's creation serial
};

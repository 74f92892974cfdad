/*
 * Wraps a Vek_Channel pointer together with where it was found: its group's index and unique GUID,
 * its channel index, and its creation serial. The pointer is handed back only while the engine's
 * group at that index still has the same GUID and still holds that same channel with the same
 * serial. SetChannel records this identity. GetInternalChannel checks it, and GetChannel then
 * resolves the checked channel by its interface type. A channel that had no group when it was set
 * is returned without any check.
 */
#include "morvane/smart_channel.h"

#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/vek_channel.h"

SmartChannel::SmartChannel() : engine(globalEngine) {}
SmartChannel::SmartChannel(EngineInterface* engineInterface) : engine(engineInterface) {}
SmartChannel::~SmartChannel() = default;

bool SmartChannel::SetChannel(Vek_Channel* target) {
    // Every field is cleared first, so a failed call leaves no identity from an earlier target.
    channel = nullptr;
    groupIndex = -1;
    channelIndex = -1;
    groupGuid = GUID_NULL;
    serial = 0;
    if (!target) return false;
    channel = target;
    serial = channelInternal.GetCreationSerial(target);
    Vek_ChannelGroup* group = target->GetChannelGroup();
    // Without a group, the channel and serial are kept but groupIndex stays -1. The result is
    // false, yet GetInternalChannel returns this channel unchecked.
    if (!group) return false;
    groupGuid = group->GetUniqueGroupGuid();
    groupIndex = group->GetGroupIndex();
    channelIndex = target->GetChannelIDIndexNr();
    return true;
}

Vek_Channel* SmartChannel::GetInternalChannel() {
    if (!channel) return nullptr;
    // An engine that is null is taken from globalEngine on each use until one is found.
    if (!engine) engine = globalEngine;
    if (!engine) return nullptr;
    // A channel that was not in a table group is kept without a check.
    if (groupIndex < 0) return channel;
    Vek_ChannelGroup* group = engine->GetChannelGroup(groupIndex);
    if (!group || group->GetUniqueGroupGuid() != groupGuid) return nullptr;
    // The slot holds a live channel: its serial can be read, the stored pointer's cannot.
    Vek_Channel* present = group->GetChannel(channelIndex);
    // Both the pointer and the serial must match, so a slot refilled with a channel at the same
    // address is told apart by its serial.
    return present == channel && channelInternal.GetCreationSerial(present) == serial ? channel : nullptr;
}

Vek_Channel* SmartChannel::GetChannel() {
    Vek_Channel* target = GetInternalChannel();
    if (!target) return nullptr;
    // Normal and public channels are returned themselves. A public call resolves to its public
    // channel, the two custom-get types ask the channel, and any other type yields nullptr.
    switch (target->GetChannelInterfaceType()) {
        case KRO_NORMAL:
        case KRO_PUBLIC:
            return target;
        case KRO_PUBLICCALL:
            return channelInternal.GetPublicChannelForPublicCall(target, false);
        case KRO_CUSTOMCHANNELGET:
        case KRO_PUBLICCUSTOMCHANNELGET:
            return target->GetChannelFromChannel(nullptr, nullptr);
        default:
            return nullptr;
    }
}

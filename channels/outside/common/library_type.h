#pragma once
// The ChannelType record a channel library's GetType returns, for a class that derives directly
// from its channel interface (base type = own type).
#include <cstring>

#include "morvane/channel_type.h"

namespace outside {
inline ChannelType MakeLibraryType(const char* name, const GUID& type, int channelVersion) {
    ChannelType record;  // versions 1, 32, 1 and flag 0 from the constructor
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.name[sizeof record.name - 1] = '\0';
    record.type = type;
    record.baseType = type;
    record.channelVersion = channelVersion;
    return record;
}
}  // namespace outside

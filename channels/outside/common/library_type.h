#pragma once
// The ChannelType record a channel library's GetType returns, for a class that derives directly
// from its channel interface (base type = own type).
#include <cstring>

#include "morvane/channel_type.h"

namespace outside {
inline ChannelType MakeLibraryType(const char* name, const GUID& type, int channelVersion) {
    return MakeChannelType(name, type, type, channelVersion);
}
}  // namespace outside

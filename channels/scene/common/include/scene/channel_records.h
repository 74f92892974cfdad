#pragma once
// What the scene channel libraries share when they describe themselves and read their links: the
// type record a library's GetType returns, single link descriptions, and the type test of a
// linked child before it is used as a channel of a given class.
#include <cstdint>
#include <cstring>

#include "morvane/channel_type.h"
#include "morvane/vek_channel.h"

namespace scene {

// The type record of a channel library (versions 1 and 32, singleton flag 0 unless set).
inline ChannelType MakeChannelType(const char* name, const GUID& type, const GUID& baseType,
                                   int channelVersion = 1) {
    return ::MakeChannelType(name, type, baseType, channelVersion);
}

// A single link whose link number is `linkNumber`: the expected type is named `typeName` with the
// GUID `type` (base type the wildcard); an automatic child is made when `autoCreate`, of
// `defaultChild` (the null GUID: the expected type).
inline ChildCreation MakeSingleLink(int linkNumber, const char* label, const char* typeName, const GUID& type,
                                    bool autoCreate, const GUID& defaultChild = KRO_NULL_GUID) {
    ChildCreation link;  // expected base type the wildcard
    std::strncpy(link.expected.name, typeName, sizeof link.expected.name - 1);
    link.expected.type = type;
    link.linkNumber = linkNumber;
    link.autoCreate = autoCreate;
    std::strncpy(link.label, label, sizeof link.label - 1);
    link.defaultChildType = defaultChild;
    return link;
}

// A float with its fraction dropped, as a C cast does it; `outside` for a value no int32 holds
// (NaN included), where the cast would be undefined.
inline int32_t TruncateToInt(float value, int32_t outside) {
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : outside;
}

// True when the channel's type record names `type` as its base type.
inline bool HasBaseType(Vek_Channel* channel, const GUID& type) {
    return channel && channel->GetChannelType().baseType == type;
}

}  // namespace scene

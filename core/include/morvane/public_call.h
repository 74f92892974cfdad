#pragma once
// Records of public calls and group parameters: the target description a public-call channel
// carries, the parameter a parameter channel stands for, a group's declared parameters and a
// group's pending links.
#include <cstdint>

#include "morvane/channel_type.h"

class Vek_Channel;

struct MORVANE_API PublicCallInfo {
    char channelName[80];     // target channel name ("No Name")
    char poolName[80];        // pool of the target's group ("No Pool")
    char groupFile[260];      // file of the target's group ("No File")
    int32_t requestedPoolNr;  // pool number the target's group must have (0)
    bool autoLoad;            // load the target's group directly when missing
    int32_t dynamicAutoLoad;  // 0 or 1: have the group-loader channel load it
    ChildCreation creation;   // the one link shown while the target is missing

    PublicCallInfo();  // the defaults above; a list link accepting any type
};

struct MORVANE_API ParameterInfo {
    int32_t index = 0;  // the group parameter a parameter channel stands for
};

struct MORVANE_API ParameterInterfaceInfo {
    char name[40];    // "NoInterface" by default, rest zero
    GUID acceptedType;  // null GUID: no parameter

    ParameterInterfaceInfo();
};
static_assert(sizeof(ParameterInterfaceInfo) == 56);

// A link of a group's channel to a slot of the same group that is not loaded yet.
struct ChannelRequestInfo {
    int32_t index = -1;          // awaited channel's index in the group
    int32_t position = -1;       // link position
    Vek_Channel* requester = nullptr;
    int32_t creationIndex = -1;  // the requesting link
};

namespace records {
inline constexpr int kPublicCallInfoSize = 688;
inline constexpr int kParameterInterfaceInfoSize = 56;
MORVANE_API void PackPublicCallInfo(const PublicCallInfo& in, uint8_t out[kPublicCallInfoSize]);
MORVANE_API PublicCallInfo UnpackPublicCallInfo(const uint8_t in[kPublicCallInfoSize]);
// The first text of a packed public-call record that fills its field without an end ("channel
// name", "pool name", "group file"); null when each ends within its field. Such a text is refused:
// read up to its field, it would name another channel or file.
MORVANE_API const char* PublicCallTextWithoutEnd(const uint8_t in[kPublicCallInfoSize]);
MORVANE_API void PackParameterInterfaceInfo(const ParameterInterfaceInfo& in,
                                            uint8_t out[kParameterInterfaceInfoSize]);
MORVANE_API ParameterInterfaceInfo UnpackParameterInterfaceInfo(const uint8_t in[kParameterInterfaceInfoSize]);
}  // namespace records

#pragma once
// What the physics channel libraries share: their type GUIDs, the export of their channel
// classes, and the builders of their type records and link descriptions.
#include <cstring>

#include "morvane/channel_type.h"
#include "morvane/vek_channel.h"

// Channel classes that other libraries call by slot or derive from are exported.
#define KRO_PHYSICS_API __attribute__((visibility("default")))

inline constexpr GUID KRO_ODE_WORLD_GUID = {
    0x589743B6, 0x5C3C, 0x000C, {0x75, 0x57, 0x31, 0xF3, 0xEA, 0x2E, 0x45, 0xEC}};
inline constexpr GUID KRO_ODE_BODY_GUID = {
    0x19D6E231, 0x94FF, 0xFC66, {0xA5, 0xE4, 0x32, 0x18, 0x9F, 0xD4, 0xDD, 0x4C}};
inline constexpr GUID KRO_ODE_JOINT_GUID = {
    0xF684F19A, 0x1F01, 0x8E42, {0xB8, 0x56, 0x1B, 0xF0, 0xF2, 0x0E, 0x07, 0x82}};
inline constexpr GUID KRO_DX8_COLLISION_OBJECT_GUID = {
    0x90A61238, 0xC3B4, 0x8D6A, {0xA0, 0xA4, 0xA2, 0x50, 0xFD, 0x9D, 0x8B, 0xC5}};
inline constexpr GUID KRO_DX8_COLLISION_BOX_CHECK_GUID = {
    0x7555EFFC, 0x5CE0, 0x5DE3, {0x68, 0x85, 0x74, 0x55, 0x49, 0x17, 0x32, 0x76}};

namespace physics {

// A library's type record: versions 1 and 32, the given channel version and flag.
inline ChannelType MakeType(const char* name, const GUID& type, const GUID& baseType, int channelVersion,
                            int flag = 0) {
    return MakeChannelType(name, type, baseType, channelVersion, flag);
}

// A link description as the physics channels declare them: the expected type named and typed,
// its base type the wildcard, versions 1, 32, 1, flag 0, not auto-created, no default child type.
inline ChildCreation MakeLink(const char* label, const char* typeName, const GUID& type, int linkNumber) {
    ChildCreation link;
    std::strncpy(link.expected.name, typeName, sizeof link.expected.name - 1);
    link.expected.type = type;
    link.expected.baseType = KRO_WILDCARD_GUID;
    link.linkNumber = linkNumber;
    std::strncpy(link.label, label, sizeof link.label - 1);
    return link;
}

}  // namespace physics

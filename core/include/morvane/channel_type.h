#pragma once
// The records that cross library boundaries and reach files: ChannelType (what a library's
// GetType returns), ChildCreation (one link description) and ChildInfo (one child entry).
#include <cstdint>

#include "morvane/api.h"
#include "win32/guid.h"

class Vek_Channel;
struct ChildInfo;

// Accepts any channel type in a link description.
inline constexpr GUID KRO_WILDCARD_GUID = {0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}};
// No type.
inline constexpr GUID KRO_NULL_GUID = GUID_NULL;

// The only interface version the engine accepts from a library.
inline constexpr int KRO_INTERFACE_VERSION = 32;

struct MORVANE_API ChannelType {
    char name[80];        // display name, NUL-terminated
    GUID type;            // the library's file name is this GUID in text form plus the library suffix
    GUID baseType;        // type of the class this one derives from; equal to type for direct channels
    int32_t version;      // 1
    int32_t interfaceVersion;  // 32
    int32_t channelVersion;    // 1, each library sets its own
    int32_t flag;         // 1 for the singleton types (device, ODE world)

    // Versions 1, 32, 1, flag 0, name and GUIDs zero.
    ChannelType();
};
static_assert(sizeof(ChannelType) == 128);

struct MORVANE_API ChildCreation {
    ChannelType expected;      // the type the link expects: its type GUID is what links are tested against
    int32_t linkNumber;        // -1: a list link; any other value: a single link
    uint8_t reserved;          // 0
    bool autoCreate;           // a channel created with automatic children gets a child here
    char label[100];           // link label; also the name of an automatically created child
    GUID defaultChildType;     // type made by automatic creation; null GUID: the expected type
    ChildInfo* childInfo;      // the link's own entry, set by the engine

    // Expected type with both GUIDs the wildcard, link -1, no auto-create, empty label.
    ChildCreation();
};

struct MORVANE_API ChildInfo {
    Vek_Channel* child = nullptr;   // null: empty
    int32_t creationIndex = -1;     // the link description this entry belongs to
    bool ownEntry = false;          // made for a link description by SetChildCreateType
    bool listLink = false;          // set on a list link's own entry
    int32_t count = 0;              // own entry of a list link: number of children; list child: its position
    int32_t entryIndex = 0;         // index in the child-entry list
    int32_t reserved = 0;           // carried over when a public-call channel rebuilds its links
};

// The record a channel library's GetType returns: versions 1 and 32, the given channel version
// and flag; the name is cut to fit and always NUL-terminated.
inline ChannelType MakeChannelType(const char* name, const GUID& type, const GUID& baseType, int channelVersion = 1,
                                   int flag = 0) {
    ChannelType record;
    for (size_t i = 0; name && name[i] && i + 1 < sizeof record.name; ++i) record.name[i] = name[i];
    record.type = type;
    record.baseType = baseType;
    record.channelVersion = channelVersion;
    record.flag = flag;
    return record;
}

// True when `type` is the record's type or base type: a channel of this record can be used as a
// channel of `type` (called through that class's slots).
inline bool IsOfType(const ChannelType& record, const GUID& type) { return record.type == type || record.baseType == type; }

// Packing of the records in their 32-bit file form. Pointer fields are written as 0 and ignored
// on read; every text field is NUL-terminated on read.
namespace records {
inline constexpr int kChannelTypeSize = 128;
inline constexpr int kChildCreationSize = 256;
MORVANE_API void PackChannelType(const ChannelType& in, uint8_t out[kChannelTypeSize]);
MORVANE_API ChannelType UnpackChannelType(const uint8_t in[kChannelTypeSize]);
MORVANE_API void PackChildCreation(const ChildCreation& in, uint8_t out[kChildCreationSize]);
MORVANE_API ChildCreation UnpackChildCreation(const uint8_t in[kChildCreationSize]);
}  // namespace records

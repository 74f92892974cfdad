// Constructors with the record defaults, and packing of the records in their 32-bit file form.
#include <bit>
#include <cstring>

#include "morvane/channel_type.h"
#include "morvane/public_call.h"

// Put and Get copy bytes in host order, so the file form is little-endian only on a little-endian
// host. The assertion stops a build anywhere else.
static_assert(std::endian::native == std::endian::little, "records are packed as little-endian bytes");

ChannelType::ChannelType()
    : name{}, type(GUID_NULL), baseType(GUID_NULL), version(1), interfaceVersion(KRO_INTERFACE_VERSION),
      channelVersion(1), flag(0) {}

ChildCreation::ChildCreation()
    : linkNumber(-1), reserved(0), autoCreate(false), label{}, defaultChildType(GUID_NULL), childInfo(nullptr) {
    // The expected type keeps the ChannelType defaults except its two GUIDs, which both become the
    // wildcard.
    expected.type = KRO_WILDCARD_GUID;
    expected.baseType = KRO_WILDCARD_GUID;
}

PublicCallInfo::PublicCallInfo()
    : channelName{}, poolName{}, groupFile{}, requestedPoolNr(0), autoLoad(false), dynamicAutoLoad(0) {
    // The initialisers zero the arrays first, so the bytes after each default text stay zero and
    // are packed as zeros.
    std::strcpy(channelName, "No Name");
    std::strcpy(poolName, "No Pool");
    std::strcpy(groupFile, "No File");
}

ParameterInterfaceInfo::ParameterInterfaceInfo() : name{}, acceptedType(GUID_NULL) {
    std::strcpy(name, "NoInterface");
}

namespace {

template <typename T>
void Put(uint8_t* out, int offset, const T& value) {
    // memcpy writes at any offset without alignment rules. The caller must pick offsets where
    // sizeof(T) bytes fit inside the record.
    std::memcpy(out + offset, &value, sizeof(T));
}

template <typename T>
T Get(const uint8_t* in, int offset) {
    T value;
    std::memcpy(&value, in + offset, sizeof(T));
    return value;
}

// GetText copies the whole field, then forces its last byte to zero. A field with no zero in it
// therefore loses its last character instead of running past the field.
void GetText(const uint8_t* in, int offset, char* dst, size_t size) {
    std::memcpy(dst, in + offset, size);
    dst[size - 1] = '\0';
}

}  // namespace

namespace records {

void PackChannelType(const ChannelType& in, uint8_t out[kChannelTypeSize]) {
    // Zeroing first leaves the gaps between fields as zeros rather than stale buffer bytes. The
    // layout is the name at 0, the GUIDs at 80 and 96, and the four int32 values at 112 to 124,
    // which ends at byte 128.
    std::memset(out, 0, kChannelTypeSize);
    std::memcpy(out, in.name, sizeof in.name);
    Put(out, 80, in.type);
    Put(out, 96, in.baseType);
    Put(out, 112, in.version);
    Put(out, 116, in.interfaceVersion);
    Put(out, 120, in.channelVersion);
    Put(out, 124, in.flag);
}

ChannelType UnpackChannelType(const uint8_t in[kChannelTypeSize]) {
    ChannelType t;
    GetText(in, 0, t.name, sizeof t.name);
    t.type = Get<GUID>(in, 80);
    t.baseType = Get<GUID>(in, 96);
    t.version = Get<int32_t>(in, 112);
    t.interfaceVersion = Get<int32_t>(in, 116);
    t.channelVersion = Get<int32_t>(in, 120);
    t.flag = Get<int32_t>(in, 124);
    return t;
}

void PackChildCreation(const ChildCreation& in, uint8_t out[kChildCreationSize]) {
    std::memset(out, 0, kChildCreationSize);
    // The expected type fills bytes 0 to 127 of the same buffer, so the child fields begin at 128.
    PackChannelType(in.expected, out);
    Put(out, 128, in.linkNumber);
    out[132] = in.reserved;
    out[133] = in.autoCreate ? 1 : 0;
    std::memcpy(out + 134, in.label, sizeof in.label);
    // The GUID fills bytes 236 to 251.
    Put(out, 236, in.defaultChildType);
    // 252: the entry pointer has no meaning in a file.
}

ChildCreation UnpackChildCreation(const uint8_t in[kChildCreationSize]) {
    ChildCreation c;
    c.expected = UnpackChannelType(in);
    c.linkNumber = Get<int32_t>(in, 128);
    c.reserved = in[132];
    // Any nonzero byte reads as true, not only 1.
    c.autoCreate = in[133] != 0;
    GetText(in, 134, c.label, sizeof c.label);
    c.defaultChildType = Get<GUID>(in, 236);
    // No pointer is stored in the file, so the entry is always left null.
    c.childInfo = nullptr;
    return c;
}

void PackPublicCallInfo(const PublicCallInfo& in, uint8_t out[kPublicCallInfoSize]) {
    // The three texts sit at 0, 80 and 160, the pool number at 420, the autoLoad byte at 424 and
    // dynamicAutoLoad at 428. The child-creation record starts at 432.
    std::memset(out, 0, kPublicCallInfoSize);
    std::memcpy(out, in.channelName, sizeof in.channelName);
    std::memcpy(out + 80, in.poolName, sizeof in.poolName);
    std::memcpy(out + 160, in.groupFile, sizeof in.groupFile);
    Put(out, 420, in.requestedPoolNr);
    out[424] = in.autoLoad ? 1 : 0;
    Put(out, 428, in.dynamicAutoLoad);
    // The tail from 432 on is laid out exactly as a standalone child-creation record.
    PackChildCreation(in.creation, out + 432);
}

PublicCallInfo UnpackPublicCallInfo(const uint8_t in[kPublicCallInfoSize]) {
    PublicCallInfo p;
    GetText(in, 0, p.channelName, sizeof p.channelName);
    GetText(in, 80, p.poolName, sizeof p.poolName);
    GetText(in, 160, p.groupFile, sizeof p.groupFile);
    p.requestedPoolNr = Get<int32_t>(in, 420);
    p.autoLoad = in[424] != 0;
    // The value is normalised to 0 or 1: a stored 5 reads as 1.
    p.dynamicAutoLoad = Get<int32_t>(in, 428) != 0 ? 1 : 0;
    p.creation = UnpackChildCreation(in + 432);
    return p;
}

// Gives the label of the first text field that has no zero byte inside it, or nullptr when all
// three are terminated. This lets a caller name the field that GetText would cut. For example, if
// the pool name fills its field with no zero, the result is "pool name".
const char* PublicCallTextWithoutEnd(const uint8_t in[kPublicCallInfoSize]) {
    const struct {
        int offset;
        size_t size;
        const char* name;
    } texts[] = {{0, sizeof PublicCallInfo::channelName, "channel name"},
                 {80, sizeof PublicCallInfo::poolName, "pool name"},
                 {160, sizeof PublicCallInfo::groupFile, "group file"}};
    // The fields are checked in file order: channel name, pool name, then group file.
    for (const auto& text : texts)
        if (!std::memchr(in + text.offset, '\0', text.size)) return text.name;
    return nullptr;
}

void PackParameterInterfaceInfo(const ParameterInterfaceInfo& in, uint8_t out[kParameterInterfaceInfoSize]) {
    std::memset(out, 0, kParameterInterfaceInfoSize);
    std::memcpy(out, in.name, sizeof in.name);
    // The name starts at 0 and the accepted type at 40.
    Put(out, 40, in.acceptedType);
}

ParameterInterfaceInfo UnpackParameterInterfaceInfo(const uint8_t in[kParameterInterfaceInfoSize]) {
    ParameterInterfaceInfo p;
    GetText(in, 0, p.name, sizeof p.name);
    p.acceptedType = Get<GUID>(in, 40);
    return p;
}

}  // namespace records

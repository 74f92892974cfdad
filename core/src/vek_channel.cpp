// The channel base: construction and destruction, the base virtual operations, the per-frame
// guard, the interface type and dependency declarations. Links are in channel_links.cpp, the
// base record in channel_record.cpp.
#include "morvane/vek_channel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/public_call.h"
#include "win32/clock.h"

// Read by each DllInterface constructor at that moment, so these must be set before any channel is
// made.
HINSTANCE globalDllInstance = nullptr;
EngineInterface* globalEngine = nullptr;
int channelCallTrackers = 0;

DllInterface::DllInterface() : dllInstance(globalDllInstance), engine(globalEngine) {}
DllInterface::~DllInterface() = default;

// An entry starts with GUID_NULL and no library names.
ChannelDependency::ChannelDependency() : type(GUID_NULL) {}

ChannelDependency::~ChannelDependency() {
    // The names are the Vek_String objects AddDLLDepend allocated; the list holds them as untyped
    // pointers, so the entry deletes them here.
    for (int i = 0; i < libraries.GetItemCount(); ++i) delete static_cast<Vek_String*>(libraries.GetItem(i));
}

namespace {
// Atomic, so channels made on different threads still get distinct serials.
std::atomic<uint64_t> lastCreationSerial{0};
}  // namespace

// The pre-increment makes the first serial 1. The time stamp starts at a random value, not zero.
Vek_Channel::Vek_Channel()
    : creationSerial(++lastCreationSerial), timeStamp(static_cast<uint32_t>(win32::Rand())) {}

Vek_Channel::~Vek_Channel() {
    if (engine && engine->engine) {
        // A deleted channel must never be called again: withdraw its event registrations and
        // the public-call requests the engine holds for it.
        engine->engine->RemoveChannelFromAllEvents(this);
        // The public-call check runs both for a public-call channel and for any channel that holds
        // marks.
        if (interfaceType == KRO_PUBLICCALL || publicCallMarks) engine->engine->CheckPublicCallChannelRemoval(this);
        if (interfaceType == KRO_PUBLICCALL) engine->engine->ForgetParameterChannel(this);
    }
    // The target cache is dropped and the links released before the owned records below are
    // deleted.
    channelInternal.DropTargetCache(this);
    ReleaseLinks();
    channelInternal.ClearPendingLinks(this);
    delete parameter;
    delete publicCall;
    std::free(name);
    delete typeCache;
    delete publicCallMarks;
}

void Vek_Channel::CallChannel() {}
void Vek_Channel::OneTimeInitialize() {}
void Vek_Channel::DoEvent(int, unsigned long) {}

// The type is looked up once and cached. Without an engine or extension a default ChannelType is
// cached, and the lookup is not retried later.
ChannelType Vek_Channel::GetChannelType() {
    if (!typeCache) {
        ChannelType type;
        if (engine && engine->ext) type = engine->ext->GetDLLType(dllInstance);
        typeCache = new ChannelType(type);
    }
    return *typeCache;
}

Vek_Channel* Vek_Channel::GetChannelFromChannel(Vek_Channel*, ChildInfo*) { return nullptr; }

unsigned long Vek_Channel::GetTimeStamp() { return timeStamp; }

// Unsigned arithmetic wraps. The +1 still moves the stamp when the tick count is zero.
void Vek_Channel::SetTimeStamp() { timeStamp += GetTickCount() + 1u; }

void Vek_Channel::DoDependencyInit(Vek_List*) {}

// Copies at most kMaxNameLength bytes, cutting longer names. A null text or a failed allocation
// leaves the old name in place. A rename is reported to the group's engine.
void Vek_Channel::SetChannelName(const char* text) {
    if (!text) return;
    size_t n = strnlen(text, kMaxNameLength);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    std::free(name);
    name = copy;
    EngineInterface* owner = group ? group->GetEngineInterface() : nullptr;
    if (owner && owner->engine) owner->engine->NoteGroupChange(group);
}

int Vek_Channel::CurrentTreeCount() { return engine ? engine->GetTreeCalculateCount() : 0; }

// KRO_PUBLICCALL and KRO_PARAMETER never change. KRO_CUSTOMCHANNELGET may only become
// KRO_PUBLICCUSTOMCHANNELGET. A refused change is reported and leaves the type as it was.
void Vek_Channel::SetChannelInterfaceType(int type) {
    const char* refusal = nullptr;
    if (interfaceType == KRO_PUBLICCALL)
        refusal = "Vek_Channel::SetChannelInterfaceType interface can't be changed KRO_PUBLICCALL";
    else if (interfaceType == KRO_PARAMETER)
        refusal = "Vek_Channel::SetChannelInterfaceType interface can't be changed KRO_PARAMETER";
    else if (interfaceType == KRO_CUSTOMCHANNELGET && type != KRO_PUBLICCUSTOMCHANNELGET)
        refusal = "Vek_Channel::SetChannelInterfaceType interface can't be changed KRO_CUSTOMCHANNELGET";
    if (refusal) {
        if (engine) engine->showErrorMessage(refusal);
        return;
    }
    // A public channel turning normal is checked against its group's pool while it is still
    // public.
    if (interfaceType == KRO_PUBLIC && type == KRO_NORMAL && group && engine && engine->ext)
        engine->ext->CheckPublicChannelRemoval(this, group->GetPoolNr());

    // The new type is set before the name check or record it needs, which may depend on it.
    channelInternal.SetInterfaceTypeDirect(this, type);
    if (type == KRO_PUBLIC || type == KRO_PUBLICCUSTOMCHANNELGET)
        channelInternal.DoPublicChannelNameCheck(this);
    else if (type == KRO_PUBLICCALL)
        channelInternal.MakePublicCallRecord(this);
    else if (type == KRO_PARAMETER)
        channelInternal.MakeParameterRecord(this);
}

// Does nothing if the type is already listed. Otherwise a temporary channel of that type gives its
// dependencies to the list and is then deleted. Nothing is added when no engine is set or the type
// cannot be made.
void Vek_Channel::AddChannelGuidDepend(GUID type, Vek_List* dependencies) {
    if (!dependencies || !engine) return;
    for (int i = 0; i < dependencies->GetItemCount(); ++i) {
        auto* dep = static_cast<ChannelDependency*>(dependencies->GetItem(i));
        if (dep && dep->type == type) return;
    }
    Vek_Channel* temporary = engine->InitChannelFromType(type, nullptr, false);
    if (!temporary) return;
    channelInternal.GetChannelDepenency(temporary, dependencies);
    delete temporary;
}

// Adds the library name to the entry for this channel's own type. If no such entry is listed yet,
// nothing is recorded. The list entry owns the string.
void Vek_Channel::AddDLLDepend(const char* library, Vek_List* dependencies) {
    if (!library || !dependencies) return;
    GUID own = GetChannelType().type;
    for (int i = 0; i < dependencies->GetItemCount(); ++i) {
        auto* dep = static_cast<ChannelDependency*>(dependencies->GetItem(i));
        if (dep && dep->type == own) {
            auto* text = new Vek_String;
            text->SetString(library);
            dep->libraries.AddItem(text);
            return;
        }
    }
}

// Channel groups: the channel table, requests, public channels, parameters and the tree offset.
// The group file is read and written in group_file.cpp.
#include "morvane/channel_group.h"

#include <cstring>
#include <unordered_set>

#include "engine.h"
#include "link_requests.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/smart_channel.h"
#include "morvane/vek_channel.h"
#include "win32/compare_no_case.h"
#include "win32/message_box.h"

namespace {
// Tells the engine that the group's table or a member's name changed.
void NoteChange(EngineInterface* engine, Vek_ChannelGroup* group) {
    // The engine interface and its engine object may each be absent, for a group made without an
    // engine; then no one is told of the change.
    if (engine && engine->engine) engine->engine->NoteGroupChange(group);
}

// Only two interface types count as public here; a KRO_PUBLICCALL channel is not public and is
// handled on its own in RemoveChannel. The channel must not be null.
bool IsPublic(Vek_Channel* channel) {
    int type = channel->GetChannelInterfaceType();
    return type == KRO_PUBLIC || type == KRO_PUBLICCUSTOMCHANNELGET;
}

}  // namespace

Vek_ChannelGroup::Vek_ChannelGroup() { Construct(globalEngine); }
Vek_ChannelGroup::Vek_ChannelGroup(EngineInterface* engineInterface) { Construct(engineInterface); }

// The frame counter address is taken only when an engine object exists, so a group without one
// keeps engineTreeCount as it was. Each group gets a fresh GUID, so two groups loaded from the
// same file still differ. The four objects made here are freed by the destructor.
void Vek_ChannelGroup::Construct(EngineInterface* engineInterface) {
    engine = engineInterface;
    // The engine object lives as long as its interface: a pull reads its frame counter directly.
    if (engine && engine->engine) engineTreeCount = engine->engine->TreeCountAddress();
    fileName = new Vek_String;
    poolName = new Vek_String;
    parameterChannel = new SmartChannel(engine);
    requests = new LinkRequests;
    CoCreateGuid(&uniqueGuid);
}

// Setting dying before Release makes every RemoveChannel skip its scan of the other channels,
// since they all go too. Release still uses parameterChannel and requests, so both are deleted
// only after it.
Vek_ChannelGroup::~Vek_ChannelGroup() {
    dying = true;
    Release();
    delete parameterChannel;
    delete requests;
    delete fileName;
    delete poolName;
}

void Vek_ChannelGroup::Release() {
    // Every channel goes, so links between them need no clean-up one removal at a time; but a
    // channel's destructor may still read its links, so first every link between channels of
    // this group is emptied, in one pass.
    std::unordered_set<Vek_Channel*> going;
    // Empty slots are skipped, so the set holds just the channels actually present.
    for (int i = 0; i < channels.GetItemCount(); ++i)
        if (auto* channel = static_cast<Vek_Channel*>(channels.GetItem(i))) going.insert(channel);
    for (Vek_Channel* channel : going) channelInternal.EmptyLinksInto(channel, going);
    DropPendingRequests();  // before the channels: none of them waits for a link any more
    // Release can also run outside the destructor; dying is kept on only for this loop, where it
    // spares one scan of all channels per removal, and is then set back so later single removals
    // clear links again.
    bool wasDying = dying;
    dying = true;
    // Empty slots make RemoveChannel return false and are simply passed over.
    for (int i = 0; i < channels.GetItemCount(); ++i) RemoveChannel(i);
    channels.ReleaseItems();
    // The table is now empty, so the free-slot search restarts at 0, and IndexOf again trusts each
    // channel's own recorded index.
    firstFree = 0;
    storedBySlot = false;
    NoteChange(engine, this);
    dying = wasDying;
    // The parameter channel may have pointed at a channel just removed, so it is dropped.
    parameterChannel->SetChannel(nullptr);
    startChannel = 0;
    // The group owns its parameter records, so each is deleted before the list forgets them.
    for (int i = 0; i < parameterInterfaces.GetItemCount(); ++i)
        delete static_cast<ParameterInterfaceInfo*>(parameterInterfaces.GetItem(i));
    parameterInterfaces.ReleaseItems();
}

// Each requester's waiting links are dropped first, so no channel keeps a link that no request
// will ever complete.
void Vek_ChannelGroup::DropPendingRequests() {
    requests->ForEach([](const ChannelRequestInfo& request) { channelInternal.ClearPendingLinks(request.requester); });
    requests->Clear();
}

int Vek_ChannelGroup::GetGroupIndex() { return groupIndex; }
void Vek_ChannelGroup::SetGroupIndex(int index) { groupIndex = index; }

// Slot -1 gives no hint, so MakePendingLink later searches all of the requester's pending links.
void Vek_ChannelGroup::AddChannelRequest(ChannelRequestInfo request) { requests->Add(request, -1); }

void Vek_ChannelGroup::AddLinkRequest(ChannelRequestInfo request, int pendingSlot) {
    requests->Add(request, pendingSlot);
}

void Vek_ChannelGroup::CheckPublicChannels() {
    if (!engine || !engine->ext) return;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        auto* channel = static_cast<Vek_Channel*>(channels.GetItem(i));
        if (channel && IsPublic(channel)) engine->ext->CheckChannelRequest(this, poolNr, channel);
    }
}

// Requests waiting for this index are taken out, tried one by one, and only those not made are put
// back: three waiting with one made leaves two.
void Vek_ChannelGroup::CheckRequestListForIndex(int index) {
    std::vector<LinkRequests::Request> waiting = requests->Take(index);
    if (waiting.empty()) return;
    Vek_Channel* loaded = GetChannel(index);
    std::vector<LinkRequests::Request> left;
    for (const LinkRequests::Request& request : waiting)
        if (!channelInternal.MakePendingLink(request.info.requester, request.pendingSlot, index, request.info.position,
                                             loaded, request.info.creationIndex))
            left.push_back(request);
    requests->PutBack(index, std::move(left));
}

// The fast path uses the channel's recorded index, valid only when it names this group and that
// slot really holds it. A linear search is needed only after SetChannel, which stores a channel
// without updating its records. The channel must not be null; -1 means not in this group.
int Vek_ChannelGroup::IndexOf(Vek_Channel* channel) {
    int recorded = channel->GetChannelIDIndexNr();
    if (channel->GetChannelGroup() == this && channels.GetItem(recorded) == channel) return recorded;
    if (storedBySlot)
        for (int i = 0; i < channels.GetItemCount(); ++i)
            if (channels.GetItem(i) == channel) return i;
    return -1;
}

// A channel already present is not added twice; its index is returned.
int Vek_ChannelGroup::AddChannel(Vek_Channel* channel) {
    if (!channel) return -1;
    if (int present = IndexOf(channel); present >= 0) return present;
    // The lowest empty slot, or a new one at the end.
    while (firstFree < channels.GetItemCount() && channels.GetItem(firstFree)) ++firstFree;
    int index = firstFree;
    channels.SetItem(channel, index);
    // Reading the slot back tells whether the store worked; on failure the channel's own records
    // are left untouched.
    if (channels.GetItem(index) != channel) return -1;
    NoteChange(engine, this);
    // Recording index and group here is what lets IndexOf find the channel without a search.
    channelInternal.SetChannelIDIndexNr(channel, index);
    channelInternal.SetChannelGroup(channel, this);
    return index;
}

bool Vek_ChannelGroup::RemoveChannel(Vek_Channel* channel) {
    int index = channel ? IndexOf(channel) : -1;
    return index >= 0 && RemoveChannel(index);
}

// The order matters: public listeners are told while the channel is still in place, links to it
// are cleared, and the slot is freed before the channel is deleted.
bool Vek_ChannelGroup::RemoveChannel(int index) {
    auto* channel = static_cast<Vek_Channel*>(channels.GetItem(index));
    if (!channel) return false;
    if (engine && engine->ext) {
        if (IsPublic(channel)) engine->ext->CheckPublicChannelRemoval(channel, poolNr);
        if (channel->GetChannelInterfaceType() == KRO_PUBLICCALL) engine->ext->CheckPublicCallChannelRemoval(channel);
    }
    if (!dying) {
        for (int i = 0; i < channels.GetItemCount(); ++i) {
            auto* other = static_cast<Vek_Channel*>(channels.GetItem(i));
            // Other channels still linking to this index lose that link; skipped while dying, when
            // all of them go anyway.
            if (other && other != channel) channelInternal.CheckIndexNrRemoval(other, index);
        }
    }
    // Links this channel still waits for would call it after it is gone.
    if (!requests->Empty()) requests->DropRequester(channel);
    channels.SetItem(nullptr, index);
    SlotFreed(index);
    NoteChange(engine, this);
    // With an engine, deletion is handed to it; without one the channel is deleted at once.
    if (engine && engine->engine)
        engine->engine->DeleteChannel(channel);  // after the pull, when one runs
    else
        delete channel;
    return true;
}

// The channel is moved, not deleted: its slot is emptied without clearing others' links to it, and
// the target gives it a new index and group.
bool Vek_ChannelGroup::TransferChannel(int index, Vek_ChannelGroup* target) {
    auto* channel = static_cast<Vek_Channel*>(channels.GetItem(index));
    if (!channel || !target) return false;
    channels.SetItem(nullptr, index);
    SlotFreed(index);
    NoteChange(engine, this);
    target->AddChannel(channel);
    return true;
}

int Vek_ChannelGroup::GetChannelCount() { return channels.GetItemCount(); }

// Names compare without regard to case; the first match in slot order wins, and a null name finds
// nothing.
Vek_Channel* Vek_ChannelGroup::GetChannel(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        auto* channel = static_cast<Vek_Channel*>(channels.GetItem(i));
        if (channel && win32::EqualNoCase(channel->GetChannelName(), name)) return channel;
    }
    return nullptr;
}

Vek_Channel* Vek_ChannelGroup::GetChannel(int index) { return static_cast<Vek_Channel*>(channels.GetItem(index)); }

// The channel's own index and group are not updated here, which is why storedBySlot switches
// IndexOf to a search. A channel already in that slot is not deleted.
void Vek_ChannelGroup::SetChannel(Vek_Channel* channel, int index) {
    channels.SetItem(channel, index);
    if (index >= 0) SlotFreed(index);
    if (channel) storedBySlot = true;
    NoteChange(engine, this);
}

const char* Vek_ChannelGroup::GetChannelGroupFileName() { return fileName->GetString(); }

bool Vek_ChannelGroup::GetIfChannelInGroup(Vek_Channel* channel) { return channel && IndexOf(channel) >= 0; }

// Pool number and pool name (any case) must both match before any channel is looked at; then the
// first public channel of that name is returned.
Vek_Channel* Vek_ChannelGroup::GetPublicChannel(PublicCallInfo* info) {
    if (!info || info->requestedPoolNr != poolNr || !win32::EqualNoCase(poolName->GetString(), info->poolName))
        return nullptr;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        auto* channel = static_cast<Vek_Channel*>(channels.GetItem(i));
        if (channel && IsPublic(channel) && win32::EqualNoCase(channel->GetChannelName(), info->channelName))
            return channel;
    }
    return nullptr;
}

// Every slot of this group is passed on, empty ones included.
void Vek_ChannelGroup::CheckPublicChannelRemoval(Vek_Channel* removed, int removedPoolNr) {
    for (int i = 0; i < channels.GetItemCount(); ++i)
        channelInternal.CheckPublicChannelInstanceRemoval(static_cast<Vek_Channel*>(channels.GetItem(i)), removed,
                                                          removedPoolNr);
}

// The tree count is raised before the call, so the call sees a new count. A start channel of -1
// means slot 0.
void Vek_ChannelGroup::CallStartChannel() {
    IncreaseTreeCount();
    if (Vek_Channel* start = GetChannel(startChannel == -1 ? 0 : startChannel)) start->CallChannel();
}

void Vek_ChannelGroup::SetStartChannel(int index) { startChannel = index; }
int Vek_ChannelGroup::GetStartChannel() { return startChannel; }
int Vek_ChannelGroup::GetPoolNr() { return poolNr; }
void Vek_ChannelGroup::SetPoolNr(int number) { poolNr = number; }
const char* Vek_ChannelGroup::GetPoolName() { return poolName->GetString(); }
void Vek_ChannelGroup::SetPoolName(const char* name) { poolName->SetString(name); }

// Parameter channels are the children of the channel held by parameterChannel; null when it holds
// none.
Vek_Channel* Vek_ChannelGroup::GetParameterChannel(int index) {
    Vek_Channel* caller = parameterChannel->GetInternalChannel();
    return caller ? caller->GetChild(index) : nullptr;
}

void Vek_ChannelGroup::SetParameterChannel(Vek_Channel* channel) { parameterChannel->SetChannel(channel); }

// Only the channel currently held is forgotten; any other is ignored.
void Vek_ChannelGroup::ForgetParameterChannel(Vek_Channel* channel) {
    if (channel && parameterChannel->GetInternalChannel() == channel) parameterChannel->SetChannel(nullptr);
}

int Vek_ChannelGroup::GetParameterCount() { return parameterInterfaces.GetItemCount(); }

// A missing record yields an all-zero record rather than a failure.
ParameterInterfaceInfo Vek_ChannelGroup::GetParameterInfo(int index) {
    if (auto* info = static_cast<ParameterInterfaceInfo*>(parameterInterfaces.GetItem(index))) return *info;
    ParameterInterfaceInfo zeros;
    std::memset(static_cast<void*>(&zeros), 0, sizeof zeros);
    return zeros;
}

// The last byte of name is forced to end the text, so a stored name is always terminated.
void Vek_ChannelGroup::SetParameterInfo(ParameterInterfaceInfo info, int index) {
    info.name[sizeof info.name - 1] = '\0';
    if (auto* existing = static_cast<ParameterInterfaceInfo*>(parameterInterfaces.GetItem(index))) {
        *existing = info;
        return;
    }
    auto* record = new ParameterInterfaceInfo(info);
    parameterInterfaces.SetItem(record, index);
    // If the list did not take the new record, it is deleted here so it does not leak.
    if (parameterInterfaces.GetItem(index) != record) delete record;
}

// Returns the new index, or a negative one after freeing the record when the list refused it.
int Vek_ChannelGroup::AddParameterInfo(ParameterInterfaceInfo info) {
    info.name[sizeof info.name - 1] = '\0';
    auto* record = new ParameterInterfaceInfo(info);
    int index = parameterInterfaces.AddItemOrNULL(record);
    if (index < 0) delete record;
    return index;
}

void Vek_ChannelGroup::RemoveParameterInfo(int index) {
    auto* record = static_cast<ParameterInterfaceInfo*>(parameterInterfaces.GetItem(index));
    if (!record) return;
    delete record;
    // Only the last record shrinks the list; any other leaves a null slot so later indexes keep
    // their meaning. With three records, removing index 1 keeps the count at 3.
    if (index == parameterInterfaces.GetItemCount() - 1)
        parameterInterfaces.RemoveItem(index);
    else
        parameterInterfaces.SetItem(nullptr, index);
    if (engine && engine->ext) engine->ext->CheckInterfaceChange(poolName->GetString());
}

// True when another public channel has the same name, in any case. The channel itself need not be
// public or in this group.
bool Vek_ChannelGroup::CheckDuplicatePublicChannelName(Vek_Channel* channel) {
    if (!channel || !channel->GetChannelName()) return false;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        auto* other = static_cast<Vek_Channel*>(channels.GetItem(i));
        if (other && other != channel && IsPublic(other) &&
            win32::EqualNoCase(other->GetChannelName(), channel->GetChannelName()))
            return true;
    }
    return false;
}

// Each public-call channel whose record names the changed pool loses all its children and its
// creation count.
void Vek_ChannelGroup::CheckInterfaceChange(const char* changedPool) {
    if (!changedPool) return;
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        auto* channel = static_cast<Vek_Channel*>(channels.GetItem(i));
        if (!channel || channel->GetChannelInterfaceType() != KRO_PUBLICCALL) continue;
        PublicCallInfo* record = channelInternal.GetPublicCallRecord(channel);
        if (record && win32::EqualNoCase(record->poolName, changedPool)) {
            channel->SetChildCreationCount(0);
            channel->RemoveChildren();
        }
    }
}

GUID Vek_ChannelGroup::GetUniqueGroupGuid() { return uniqueGuid; }
void Vek_ChannelGroup::SetChannelGroupFileName(const char* file) { fileName->SetString(file); }
bool Vek_ChannelGroup::GetIfArrayGroup() { return arrayGroup; }
void Vek_ChannelGroup::SetIfArrayGroup(bool array) { arrayGroup = array; }

// A window set on the group wins over the engine's window.
HWND Vek_ChannelGroup::GetParentWindow() {
    if (parentWindow) return parentWindow;
    return engine ? engine->GetWindowHandle() : nullptr;
}

void Vek_ChannelGroup::SetParentWindow(HWND window) { parentWindow = window; }

// Without an engine this is just the offset.
int Vek_ChannelGroup::TreeCountWithoutEngine() { return (engine ? engine->GetTreeCalculateCount() : 0) + treeOffset; }

void Vek_ChannelGroup::IncreaseTreeCount() {
    // The offset stays within 0..30000: 29999 becomes 30000, and the next call returns it to 0.
    treeOffset = treeOffset >= 30000 ? 0 : treeOffset + 1;
    // A pool named Crash, in any case, writes a debug line on each increase.
    if (win32::EqualNoCase(poolName->GetString(), "Crash")) OutputDebugStringA("Increase Crash");
}

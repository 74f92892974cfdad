// ChannelInternal: operations on a channel's entries, descriptions, group, index, pending links,
// call times, tree-count flags and dependencies. Public calls are in public_call.cpp.
#include "morvane/channel_internal.h"

#include <algorithm>

#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "morvane/smart_channel.h"
#include "win32/clock.h"

// The one shared instance through which channel groups reach a channel's internal state.
ChannelInternal channelInternal;

namespace {
ChildInfo* EntryAt(const ChannelSlots& entries, int i) {
    return static_cast<ChildInfo*>(entries.GetItem(i));
}

// A pending link is two 32-bit numbers: it is kept in the slot itself (index in the high half,
// position in the low half), so waiting links cost no allocation of their own.
static_assert(sizeof(void*) >= 2 * sizeof(int32_t), "a pending link is packed into a pointer slot");

// Both halves go through uint32_t so a negative position cannot spill into the index half: index 5
// and position 2 give 0x0000000500000002, while -1 and -1 give all ones.
void* PackPendingLink(int32_t index, int32_t position) {
    const uint64_t bits = uint64_t{static_cast<uint32_t>(index)} << 32 | static_cast<uint32_t>(position);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
}

// Equal packed values mean the same index and position.
bool PendingLinkIs(void* slot, int32_t index, int32_t position) { return slot == PackPendingLink(index, position); }

// A link made leaves this in its slot, so the slots of the others stay theirs (a saved link to
// index -1 links nothing, so no pending link is this one). The array goes once the last is made.
void* const kMadeLink = PackPendingLink(-1, -1);
}  // namespace

ChannelInternal::~ChannelInternal() = default;

// Descriptions are tried in order; the first one the child fits, and which has an own entry with
// room, takes it. Returns SetChild's result, or -1 when none fits or either channel is null.
int ChannelInternal::SetChildByType(Vek_Channel* channel, Vek_Channel* child, int position) {
    if (!channel || !child) return -1;
    int n = GetChildCreationCount(channel);
    for (int k = 0; k < n; ++k) {
        ChildCreation* description = GetChildCreateType(channel, k);
        if (!description || !channel->FitsDescription(child, *description)) continue;
        ChildInfo* own = description->childInfo;
        if (!own) continue;
        if (own->listLink) {
            int at = position;
            // For a list link without a position, the first empty item is used. With own
            // entryIndex 7 and count 3 the items are entries 4 to 6; an empty entry 5 gives p = 1.
            // When none is empty, -1 is passed on.
            if (at == -1) {
                for (int p = 0; p < own->count; ++p) {
                    ChildInfo* entry = EntryAt(channel->childEntries, own->entryIndex - own->count + p);
                    if (entry && !entry->child) {
                        at = p;
                        break;
                    }
                }
            }
            return channel->SetChild(child, at, k);
        }
        // A single link that is already filled is skipped, and the next description is tried.
        if (!own->child) return channel->SetChild(child, 0, k);
    }
    return -1;
}

// An entry the channel owns stays as an empty place; an item of a list is deleted and removed,
// which moves the later entries down, so offsets are recalculated.
void ChannelInternal::RemoveChildPosition(Vek_Channel* channel, int entryIndex) {
    if (!channel) return;
    ChildInfo* entry = EntryAt(channel->childEntries, entryIndex);
    if (!entry) return;
    entry->child = nullptr;
    channel->LinksChanged();
    if (!entry->ownEntry) {
        delete entry;
        channel->childEntries.RemoveItem(entryIndex);
    }
    RecalculateNodeOffsets(channel);
}

// The four channels are stages of a pipeline, each fetching what the next stage will read: the
// record itself (its first four 64-byte lines), then its entry array, name and type cache, then
// its first four entries, then the children those entries point to. Prefetches are hints only and
// cannot fault.
void ChannelInternal::PrefetchRecords(Vek_Channel* const ahead[4]) {
    // Nothing of ahead[0] is read here: it is what is being fetched.
    if (const Vek_Channel* channel = ahead[0])
        for (int line = 0; line < 4; ++line) __builtin_prefetch(reinterpret_cast<const char*>(channel) + 64 * line);
    if (const Vek_Channel* channel = ahead[1]) {
        __builtin_prefetch(channel->childEntries.Items());
        __builtin_prefetch(channel->name);
        __builtin_prefetch(channel->typeCache);
    }
    constexpr int kEntries = 4;  // a channel's first few links
    if (const Vek_Channel* channel = ahead[2]) {
        const int n = std::min(channel->childEntries.GetItemCount(), kEntries);
        for (int i = 0; i < n; ++i) __builtin_prefetch(channel->childEntries.GetItem(i));
    }
    if (const Vek_Channel* channel = ahead[3]) {
        const int n = std::min(channel->childEntries.GetItemCount(), kEntries);
        for (int i = 0; i < n; ++i)
            if (auto* entry = static_cast<const ChildInfo*>(channel->childEntries.GetItem(i))) __builtin_prefetch(entry->child);
    }
}

// Unlike RemoveChildPosition, the entry stays in place and no offsets change.
void ChannelInternal::EmptyChildPosition(Vek_Channel* channel, int entryIndex) {
    if (!channel) return;
    ChildInfo* entry = EntryAt(channel->childEntries, entryIndex);
    if (!entry) return;
    entry->child = nullptr;
    channel->LinksChanged();
}

// An entry matches when it holds the child directly or when a SmartChannel on its child resolves
// to that child.
void ChannelInternal::RemoveChild(Vek_Channel* channel, Vek_Channel* child) {
    if (!channel || !child) return;
    for (int i = 0; i < channel->childEntries.GetItemCount(); ++i) {
        ChildInfo* entry = EntryAt(channel->childEntries, i);
        if (!entry || !entry->child) continue;
        bool match = entry->child == child;
        if (!match) {
            SmartChannel reference(channel->engine);
            reference.SetChannel(entry->child);
            match = reference.GetChannel() == child;
        }
        if (match) channel->RemoveChild(i);
    }
}

// Each entry learns its own index and its place in a list. List items come before their list's own
// entry: items count up from 0, the own entry of a list keeps how many came before it, and a
// single own entry gets 0. For [item, item, list, single] that gives counts 0, 1, 2, 0.
// SetChildByType depends on this layout.
void ChannelInternal::RecalculateNodeOffsets(Vek_Channel* channel) {
    if (!channel) return;
    channel->LinksChanged();
    int counter = 0;
    for (int i = 0; i < channel->childEntries.GetItemCount(); ++i) {
        ChildInfo* entry = EntryAt(channel->childEntries, i);
        if (!entry) continue;
        entry->entryIndex = i;
        if (entry->ownEntry && !entry->listLink) {
            entry->count = 0;
            counter = 0;
        } else if (entry->ownEntry) {
            entry->count = counter;
            counter = 0;
        } else {
            entry->count = counter++;
        }
    }
}

// Order is kept and null slots stay; [A, empty item, B] becomes [A, B] and the array is cut to
// two. When nothing went, the offsets are left as they were.
void ChannelInternal::SortChilderen(Vek_Channel* channel) {
    if (!channel) return;
    // One pass: the entries that stay move down over the empty ones, which go.
    ChannelSlots& entries = channel->childEntries;
    const int n = entries.GetItemCount();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        ChildInfo* entry = EntryAt(entries, i);
        if (entry && !entry->child && !entry->ownEntry) {
            delete entry;
            continue;
        }
        entries.SetItem(entry, kept++);
    }
    if (kept == n) return;
    entries.Allocate(kept);
    RecalculateNodeOffsets(channel);
}

// A public call has as many descriptions as its target's group has parameters: 1 when there is no
// target, and 0 when the target has no group.
int ChannelInternal::GetChildCreationCount(Vek_Channel* channel) {
    if (!channel) return 0;
    if (channel->interfaceType == KRO_PUBLICCALL) {
        Vek_Channel* target = GetPublicCallTarget(channel);
        if (!target) return 1;
        Vek_ChannelGroup* targetGroup = target->GetChannelGroup();
        return targetGroup ? targetGroup->GetParameterCount() : 0;
    }
    return channel->childCreations.GetItemCount();
}

int ChannelInternal::GetChildLinkPosition(Vek_Channel* channel, int entryIndex) {
    if (!channel) return -1;
    ChildInfo* entry = EntryAt(channel->childEntries, entryIndex);
    return entry ? entry->creationIndex : -1;
}

bool ChannelInternal::CheckChannelRequest(Vek_Channel* requester, int index, int position, Vek_Channel* loaded,
                                          int creationIndex) {
    return MakePendingLink(requester, -1, index, position, loaded, creationIndex);
}

bool ChannelInternal::MakePendingLink(Vek_Channel* requester, int slot, int index, int position, Vek_Channel* loaded,
                                      int creationIndex) {
    // The made-link marker itself cannot be a request, since it would match slots already made.
    if (!requester || PackPendingLink(index, position) == kMadeLink) return false;
    ChannelSlots& pending = requester->pendingLinks;
    // Equal records are the same link: whichever of them is found stands for it.
    int at = PendingLinkIs(pending.GetItem(slot), index, position) ? slot : -1;
    for (int i = 0; at < 0 && i < pending.GetItemCount(); ++i)
        if (PendingLinkIs(pending.GetItem(i), index, position)) at = i;
    if (at < 0) return false;
    // Its position was bounded when the record was read.
    if (creationIndex == -1)
        requester->SetChild(loaded, -1, -1);
    else
        requester->LinkChild(loaded, position, creationIndex, Vek_Channel::kNoGapBound);
    // The slot is marked made rather than removed, so the slot numbers that other requests hold
    // stay valid.
    pending.SetItem(kMadeLink, at);
    int n = pending.GetItemCount();
    while (n > 0 && pending.GetItem(n - 1) == kMadeLink) --n;
    if (n == 0)
        pending.ReleaseItems();
    else
        pending.Allocate(n);
    return true;
}

void ChannelInternal::SetChannelIDIndexNr(Vek_Channel* channel, int index) {
    if (channel) channel->indexInGroup = index;
}

// Indexes are per group, so a child must also share this channel's group to be the one that left
// the slot. The entry is emptied but kept.
void ChannelInternal::CheckIndexNrRemoval(Vek_Channel* channel, int index) {
    if (!channel) return;
    for (int i = 0; i < channel->childEntries.GetItemCount(); ++i) {
        ChildInfo* entry = EntryAt(channel->childEntries, i);
        if (!entry || !entry->child) continue;
        Vek_Channel* child = entry->child;
        int type = child->interfaceType;
        // A stored child of a public type is compared as it is; any other is compared through
        // GetChild.
        if (type < KRO_PUBLICCALL || type > KRO_PUBLICCUSTOMCHANNELGET) child = channel->GetChild(i);
        // Only a child of the same group is the channel that left the slot.
        if (child && child->indexInGroup == index && child->group == channel->group) {
            entry->child = nullptr;
            channel->LinksChanged();
        }
    }
}

void ChannelInternal::SetChannelGroup(Vek_Channel* channel, Vek_ChannelGroup* group) {
    if (channel) channel->group = group;
}

// True when the stored child's interface type lies in the public range, KRO_PUBLICCALL to
// KRO_PUBLICCUSTOMCHANNELGET.
bool ChannelInternal::GetIfExternalChild(Vek_Channel* channel, int entryIndex) {
    Vek_Channel* child = GetInternalChild(channel, entryIndex);
    return child && child->interfaceType >= KRO_PUBLICCALL && child->interfaceType <= KRO_PUBLICCUSTOMCHANNELGET;
}

ParameterInfo* ChannelInternal::GetParameterInfo(Vek_Channel* channel) { return channel ? channel->parameter : nullptr; }

void ChannelInternal::SetParameterInfo(Vek_Channel* channel, int index) {
    ParameterInfo info;
    info.index = index;
    SetParameterInfo(channel, info);
}

// Only the index is copied, and only when a parameter record exists; MakeParameterRecord makes
// one.
void ChannelInternal::SetParameterInfo(Vek_Channel* channel, ParameterInfo info) {
    if (channel && channel->parameter) channel->parameter->index = info.index;
}

// The tick count is returned cut down to int.
int ChannelInternal::GetChannelGetChildTime(Vek_Channel* channel) {
    return channel ? static_cast<int>(channel->lastCallTime) : 0;
}

void ChannelInternal::UpdateCallingTime(Vek_Channel* channel) {
    // The time is kept only for channels in a group whose index is not -1.
    if (channel && channel->group && channel->group->GetGroupIndex() != -1) channel->lastCallTime = GetTickCount();
}

bool ChannelInternal::GetIgnoreTreeCount(Vek_Channel* channel) { return channel && channel->ignoreTreeCount; }

void ChannelInternal::SetIgnoreTreeCount(Vek_Channel* channel, bool ignore) {
    if (channel) channel->ignoreTreeCount = ignore;
}

// A type already listed ends the walk, so each type appears once and the recursion stops. Base
// types follow their derived type: C based on B based on A lists C, B, A, with a temporary channel
// made and deleted for each base.
void ChannelInternal::GetChannelDepenency(Vek_Channel* channel, Vek_List* dependencies) {
    if (!channel || !dependencies) return;
    ChannelType type = channel->GetChannelType();
    for (int i = 0; i < dependencies->GetItemCount(); ++i) {
        auto* dep = static_cast<ChannelDependency*>(dependencies->GetItem(i));
        if (dep && dep->type == type.type) return;
    }
    auto* dependency = new ChannelDependency;
    dependency->type = type.type;
    dependencies->AddItem(dependency);
    if (type.baseType != type.type && channel->engine) {
        if (Vek_Channel* base = channel->engine->InitChannelFromType(type.baseType, nullptr, false)) {
            GetChannelDepenency(base, dependencies);
            delete base;
        }
    }
    // The channel sees the list only after all of its bases have been added.
    channel->DoDependencyInit(dependencies);
}

void ChannelInternal::ReleaseChilderen(Vek_Channel* channel) {
    if (channel) channel->ReleaseLinks();
}

ChildInfo* ChannelInternal::GetChildInfo(Vek_Channel* channel, int entryIndex) {
    return channel ? EntryAt(channel->childEntries, entryIndex) : nullptr;
}

Vek_Channel* ChannelInternal::GetInternalChild(Vek_Channel* channel, int entryIndex) {
    ChildInfo* entry = GetChildInfo(channel, entryIndex);
    return entry ? entry->child : nullptr;
}

void ChannelInternal::SetTreeCountMode(Vek_Channel* channel, unsigned char mode) {
    if (channel) channel->treeCountMode = mode;
}

unsigned char ChannelInternal::GetTreeCountMode(Vek_Channel* channel) { return channel ? channel->treeCountMode : 0; }

unsigned char ChannelInternal::GetTreeRecalculateCount(Vek_Channel* channel) {
    return channel ? channel->repeatCounter : 0;
}

void ChannelInternal::SetPlaceholder(Vek_Channel* channel, bool on) {
    if (channel) channel->placeholder = on;
}

bool ChannelInternal::GetPlaceholder(Vek_Channel* channel) { return channel && channel->placeholder; }

// The link goes at the end, and its slot number is returned as the hint for MakePendingLink; -1
// when refused.
int ChannelInternal::AddPendingLink(Vek_Channel* channel, int index, int position) {
    if (!channel || PackPendingLink(index, position) == kMadeLink) return -1;
    const int slot = channel->pendingLinks.GetItemCount();
    return channel->pendingLinks.InsertItem(PackPendingLink(index, position), slot) ? slot : -1;
}

// Only links into the set are cleared; the entries themselves stay, and the links are marked
// changed once.
void ChannelInternal::EmptyLinksInto(Vek_Channel* channel, const std::unordered_set<Vek_Channel*>& going) {
    if (!channel) return;
    for (int i = 0; i < channel->childEntries.GetItemCount(); ++i) {
        ChildInfo* entry = EntryAt(channel->childEntries, i);
        if (entry && entry->child && going.count(entry->child)) entry->child = nullptr;
    }
    channel->LinksChanged();
}

// Made markers go too, so the array is left empty.
void ChannelInternal::ClearPendingLinks(Vek_Channel* channel) {
    if (channel) channel->pendingLinks.ReleaseItems();
}

int ChannelInternal::GetPendingLinkCount(Vek_Channel* channel) {
    if (!channel) return 0;
    int n = 0;
    // Made markers do not count: [made, L2] gives 1.
    for (int i = 0; i < channel->pendingLinks.GetItemCount(); ++i) n += channel->pendingLinks.GetItem(i) != kMadeLink;
    return n;
}

PublicCallInfo* ChannelInternal::GetPublicCallRecord(Vek_Channel* channel) {
    return channel ? channel->publicCall : nullptr;
}

uint64_t ChannelInternal::GetCreationSerial(Vek_Channel* channel) { return channel ? channel->creationSerial : 0; }

// A new type discards both records and the target cache; a public-call channel then needs
// MakePublicCallRecord.
void ChannelInternal::SetInterfaceTypeDirect(Vek_Channel* channel, int type) {
    if (!channel) return;
    channel->interfaceType = type;
    delete channel->parameter;
    channel->parameter = nullptr;
    delete channel->publicCall;
    channel->publicCall = nullptr;
    DropTargetCache(channel);
}

// The links are released first, then any old record is replaced by a fresh one.
void ChannelInternal::MakePublicCallRecord(Vek_Channel* channel) {
    if (!channel) return;
    ReleaseChilderen(channel);
    delete channel->publicCall;
    channel->publicCall = new PublicCallInfo;
}

// Like MakePublicCallRecord, but for the parameter record.
void ChannelInternal::MakeParameterRecord(Vek_Channel* channel) {
    if (!channel) return;
    ReleaseChilderen(channel);
    delete channel->parameter;
    channel->parameter = new ParameterInfo;
}

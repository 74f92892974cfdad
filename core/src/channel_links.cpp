// The link model of the channel base: link descriptions, child entries, linking and pulling.
//
// A channel's child entries are one list. Each link description has an own entry; a single link
// keeps its child there, a list link keeps its children in the entries directly before its own
// entry, in list order. ChannelInternal::RecalculateNodeOffsets renumbers them after every change.
#include <cstring>

#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/public_call.h"
#include "morvane/vek_channel.h"

namespace {

// Empty entries a saved position may ask to be inserted ahead of a list child, at most.
constexpr int kMaxListGap = 4096;

ChildInfo* EntryAt(const ChannelSlots& entries, int index) { return static_cast<ChildInfo*>(entries.GetItem(index)); }

}  // namespace

void Vek_Channel::ReleaseLinks() {
    LinksChanged();
    for (int i = 0; i < childEntries.GetItemCount(); ++i) delete EntryAt(childEntries, i);
    childEntries.ReleaseItems();
    for (int i = 0; i < childCreations.GetItemCount(); ++i)
        delete static_cast<ChildCreation*>(childCreations.GetItem(i));
    childCreations.ReleaseItems();
    // The public-call record's description pointed into the entries just freed.
    if (publicCall) publicCall->creation.childInfo = nullptr;
}

void Vek_Channel::SetChildCreationCount(int) { ReleaseLinks(); }

void Vek_Channel::SetChildCreateType(ChildCreation description, int index) {
    for (int i = 0; i < childCreations.GetItemCount(); ++i) {
        auto* existing = static_cast<ChildCreation*>(childCreations.GetItem(i));
        if (existing && i != index && existing->linkNumber != -1 && existing->linkNumber == description.linkNumber) {
            if (engine) engine->showErrorMessage("Can't add child creation with the same request link!");
            return;
        }
    }
    if (interfaceType == KRO_PUBLICCALL || index < 0) return;

    auto* previous = static_cast<ChildCreation*>(childCreations.GetItem(index));
    ChildInfo* previousEntry = previous ? previous->childInfo : nullptr;
    if (!previousEntry) {
        // Without a description at this index the own entry goes to entry index `index`, which is
        // only right while no list child has been linked yet.
        for (int i = 0; i < childEntries.GetItemCount(); ++i) {
            ChildInfo* entry = EntryAt(childEntries, i);
            if (entry && !entry->ownEntry) {
                if (engine)
                    engine->showErrorMessage("Vek_Channel::SetChildCreateType links must be declared before children are linked");
                return;
            }
        }
    }

    auto* copy = new ChildCreation;
    copy->expected = description.expected;
    copy->linkNumber = description.linkNumber;
    copy->autoCreate = description.autoCreate;
    copy->defaultChildType = description.defaultChildType;
    std::memcpy(copy->label, description.label, sizeof copy->label);
    copy->label[sizeof copy->label - 1] = '\0';
    copy->expected.name[sizeof copy->expected.name - 1] = '\0';
    delete previous;
    childCreations.SetItem(copy, index);
    if (childCreations.GetItem(index) != copy) {  // the list could not grow
        delete copy;
        return;
    }

    auto* own = new ChildInfo;
    own->creationIndex = index;
    own->ownEntry = true;
    own->listLink = description.linkNumber == -1;
    own->entryIndex = index;
    int at = index;
    if (previousEntry) {
        for (int i = 0; i < childEntries.GetItemCount(); ++i)
            if (EntryAt(childEntries, i) == previousEntry) at = i;
    }
    delete EntryAt(childEntries, at);
    childEntries.SetItem(own, at);
    copy->childInfo = own;
    channelInternal.RecalculateNodeOffsets(this);
}

bool Vek_Channel::FitsDescription(Vek_Channel* child, const ChildCreation& description) {
    const GUID& expected = description.expected.type;
    if (expected == KRO_WILDCARD_GUID) return true;
    ChannelType type = child->GetChannelType();
    return type.baseType == expected || type.type == expected;
}

int Vek_Channel::InsertListChild(Vek_Channel* child, ChildInfo* own, int creationIndex, int position) {
    if (EntryAt(childEntries, own->entryIndex) != own) channelInternal.RecalculateNodeOffsets(this);
    auto insertBeforeOwn = [&](Vek_Channel* linked) -> int {
        auto* entry = new ChildInfo;
        entry->child = linked;
        LinksChanged();
        entry->creationIndex = creationIndex;
        int at = own->entryIndex;
        if (!childEntries.InsertItem(entry, at)) {
            delete entry;
            return -1;
        }
        // Only the new entry, the link's own entry and the entries after it change: the new one
        // is the list's last child, the own entry counts one more, the rest move up by one.
        entry->entryIndex = at;
        entry->count = own->count;
        ++own->count;
        for (int i = at + 1; i < childEntries.GetItemCount(); ++i)
            if (ChildInfo* later = EntryAt(childEntries, i)) later->entryIndex = i;
        return at;
    };
    while (own->count < position) {
        if (insertBeforeOwn(nullptr) < 0) return -1;
    }
    return insertBeforeOwn(child);
}

int Vek_Channel::SetChild(Vek_Channel* child, int targetChannel, int targetChildTypeNr) {
    return LinkChild(child, targetChannel, targetChildTypeNr, kMaxListGap);
}

int Vek_Channel::LinkChild(Vek_Channel* child, int targetChannel, int targetChildTypeNr, int maxGap) {
    if (!child || child == this) return -1;
    auto info = [&](const char* text) {
        if (engine) engine->showInfoMessage(text);
    };
    auto infoValue = [&](int value) {
        if (engine) engine->showInfoMessage(value);
    };
    if (interfaceType == KRO_PUBLICCUSTOMCHANNELGET && child->interfaceType != KRO_NORMAL &&
        child->interfaceType != KRO_PUBLIC) {
        info("Public custom channel get can only link normal and public channels");
        return -1;
    }
    int position = targetChannel, index = targetChildTypeNr;
    if (position < -1) {
        info("Vek_Channel::SetChild targetChannel<-1 is out of range");
        position = -1;
    }
    if (interfaceType == KRO_PUBLICCALL && !channelInternal.GetPublicCallTarget(this)) {
        // While the target is missing the index given is the parameter number, and the child goes
        // to that position of the placeholder list. A channel being loaded links before anything
        // asked for its link descriptions: the placeholder is made here then.
        if (!placeholder) channelInternal.GetChildCreateType(this, 0);
        if (placeholder) {
            position = index;
            index = 0;
            // The parameter number is not a saved position that a load has bounded by its
            // record: a number far beyond the placeholder list is refused as from any caller.
            maxGap = kMaxListGap;
        }
    }
    if (index < -1 || index >= channelInternal.GetChildCreationCount(this)) {
        info("Vek_Channel::SetChild targetChildTypeNr is out of range");
        if (engine) engine->showInfoMessage(child->GetChannelName());
        infoValue(position);
        infoValue(index);
        infoValue(GetChildCount());
        info("Relinking");
        return channelInternal.SetChildByType(this, child, -1);
    }
    if (index == -1) return channelInternal.SetChildByType(this, child, position);

    ChildCreation* description = channelInternal.GetChildCreateType(this, index);
    if (!description) {
        info("Vek_Channel::SetChild childCreation==NULL for this target type");
        return -1;
    }
    if (!FitsDescription(child, *description)) {
        ChannelType type = child->GetChannelType();
        info("Vek_Channel::SetChild child can't link at this position");
        if (engine) {
            engine->showInfoMessage("channeL :", GetChannelName());
            engine->showInfoMessage("channeL link :", child->GetChannelName());
            engine->showInfoMessage("targetChildTypeNr :", index);
            engine->showInfoMessage(description->expected.type);
            engine->showInfoMessage(type.baseType);
            engine->showInfoMessage(type.type);
        }
        return -1;
    }
    ChildInfo* own = description->childInfo;
    // The own entry is where its index says (kept by every change of the entries); a full search
    // only when it is not.
    bool ownIsOurs = own && EntryAt(childEntries, own->entryIndex) == own;
    for (int i = 0; own && i < childEntries.GetItemCount() && !ownIsOurs; ++i) ownIsOurs = EntryAt(childEntries, i) == own;
    if (!ownIsOurs) {
        info("Vek_Channel::SetChild childCreation->childInfo==NULL group not found?");
        return -1;
    }
    if (!own->listLink) {
        own->child = child;
        LinksChanged();
        return index;
    }
    if (position >= 0 && position < own->count) {
        int at = own->entryIndex - own->count + position;
        ChildInfo* entry = EntryAt(childEntries, at);
        if (!entry) {
            info("Vek_Channel::SetChild invalid targetChannel");
            if (engine) engine->showInfoMessage(child->GetChannelName());
            infoValue(position);
            infoValue(index);
            infoValue(GetChildCount());
            if (engine) engine->showInfoMessage(GetChannelName());
            return -1;
        }
        entry->child = child;
        LinksChanged();
        return at;
    }
    if (maxGap != kNoGapBound && position > own->count && position - own->count > maxGap) {
        info("Vek_Channel::SetChild targetChannel is too far beyond the end of the list");
        return -1;
    }
    return InsertListChild(child, own, index, position);
}

void Vek_Channel::RebuildChildTable() {
    int n = childEntries.GetItemCount();
    if (!childTable.Allocate(n)) return;  // stays invalid: pulls read the entries themselves
    for (int i = 0; i < n; ++i) {
        ChildInfo* entry = EntryAt(childEntries, i);
        childTable.SetItem(entry ? entry->child : nullptr, i);
    }
    childTableValid = true;
}

Vek_Channel* Vek_Channel::PullChild(int entryIndex) {
    if (!childTableValid) RebuildChildTable();
    Vek_Channel* child;
    if (childTableValid) {
        child = static_cast<Vek_Channel*>(childTable.GetItem(entryIndex));
    } else {
        ChildInfo* entry = EntryAt(childEntries, entryIndex);
        child = entry ? entry->child : nullptr;
    }
    if (engine && engine->ext && engine->ext->GetIfTrackChannelCalling()) {
        channelInternal.UpdateCallingTime(this);
        if (!child) return nullptr;
        channelInternal.UpdateCallingTime(child);
        Vek_Channel* resolved = ResolveChild(child, entryIndex);
        if (resolved) channelInternal.UpdateCallingTime(resolved);
        return resolved;
    }
    if (!child) return nullptr;
    // Normal and public children stand for themselves: the common case costs no more than this.
    if (child->interfaceType < KRO_PUBLICCALL || child->interfaceType > KRO_PUBLICCUSTOMCHANNELGET) return child;
    return ResolveChild(child, entryIndex);
}

Vek_Channel* Vek_Channel::ResolveChild(Vek_Channel* child, int entryIndex) {
    switch (child->interfaceType) {
        case KRO_PUBLICCALL:
            return channelInternal.GetPublicChannelForPublicCall(child, true);
        case KRO_PARAMETER: {
            if (!group || !child->parameter) return nullptr;
            Vek_Channel* parameterChannel = group->GetParameterChannel(child->parameter->index);
            if (!parameterChannel) return nullptr;
            ChannelType want = child->GetChannelType();
            GUID base = parameterChannel->GetChannelType().baseType;
            if (base == want.type || base == want.baseType || want.type == KRO_WILDCARD_GUID) return parameterChannel;
            return nullptr;
        }
        case KRO_CUSTOMCHANNELGET:
        case KRO_PUBLICCUSTOMCHANNELGET:
            return child->GetChannelFromChannel(this, EntryAt(childEntries, entryIndex));
        default:
            return child;
    }
}

Vek_Channel* Vek_Channel::GetChildFromLinkPosition(int creationIndex, int position) {
    auto* description = static_cast<ChildCreation*>(childCreations.GetItem(creationIndex));
    if (!description || !description->childInfo || position < 0) return nullptr;
    ChildInfo* own = description->childInfo;
    if (position > own->count) return nullptr;
    return GetChild(own->entryIndex - own->count + position);
}

int Vek_Channel::GetChildLinkPositionCount(int creationIndex) {
    auto* description = static_cast<ChildCreation*>(childCreations.GetItem(creationIndex));
    if (!description || !description->childInfo) return 0;
    return description->childInfo->count;
}

namespace {
bool HasType(Vek_Channel* child, const GUID& type) {
    ChannelType t = child->GetChannelType();
    return t.type == type || t.baseType == type;
}
}  // namespace

Vek_Channel* Vek_Channel::GetChildFromLinkGuid(GUID type, int n) {
    for (int i = 0; i < childEntries.GetItemCount(); ++i) {
        ChildInfo* entry = EntryAt(childEntries, i);
        if (entry && entry->child && HasType(entry->child, type) && n-- == 0) return ChannelOfType(GetChild(i), type);
    }
    return nullptr;
}

int Vek_Channel::GetChildTypeCount(GUID type) {
    int n = 0;
    for (int i = 0; i < childEntries.GetItemCount(); ++i) {
        ChildInfo* entry = EntryAt(childEntries, i);
        if (entry && entry->child && HasType(entry->child, type)) ++n;
    }
    return n;
}

void Vek_Channel::RemoveChild(int entryIndex) {
    if (ChildInfo* entry = EntryAt(childEntries, entryIndex)) entry->child = nullptr;
    LinksChanged();
}

void Vek_Channel::RemoveChildren() {
    for (int i = childEntries.GetItemCount() - 1; i >= 0; --i) {
        ChildInfo* entry = EntryAt(childEntries, i);
        if (!entry) continue;
        entry->child = nullptr;
        if (!entry->ownEntry) {
            delete entry;
            childEntries.RemoveItem(i);
        }
    }
    channelInternal.RecalculateNodeOffsets(this);
}

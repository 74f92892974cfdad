// Public calls: a public-call channel stands for a public channel of another group, found by
// pool name, pool number and channel name, loaded on demand, and handed its children as the
// target group's parameters. Also the link descriptions a public-call channel shows, and unique
// public names.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/file_path_find.h"
#include "morvane/outside/group_loader_channel.h"
#include "morvane/outside/types.h"
#include "morvane/smart_channel.h"
#include "public_call_cache.h"
#include "win32/compare_no_case.h"

namespace {

// A public name is made unique in at most this many steps.
constexpr int kMaxNameChecks = 1000;

using publiccall::ValidPoolNr;

// Both public interface types count: the plain one and the one with a custom channel get.
bool IsPublic(Vek_Channel* channel) {
    int type = channel->GetChannelInterfaceType();
    return type == KRO_PUBLIC || type == KRO_PUBLICCUSTOMCHANNELGET;
}

// Without an engine there is no lookup. The result is cast without a check, so the unique channel
// with that GUID must be a GroupLoaderChannel.
GroupLoaderChannel* GroupLoader(EngineInterface* engine) {
    Vek_Channel* channel = engine ? engine->GetUniqueChannel(KRO_GROUPLOADER_GUID, nullptr) : nullptr;
    return static_cast<GroupLoaderChannel*>(channel);
}

}  // namespace

// Deletes every reference in the target list and then the list itself. It then asks the engine to
// forget the caller, undoing the tracking that AcceptTarget started.
void ChannelInternal::DropTargetCache(Vek_Channel* channel) {
    Vek_List* targets = channel ? channel->publicCallTargets : nullptr;
    if (!targets) return;
    for (int i = 0; i < targets->GetItemCount(); ++i) delete static_cast<SmartChannel*>(targets->GetItem(i));
    delete targets;
    channel->publicCallTargets = nullptr;
    if (channel->engine && channel->engine->engine) channel->engine->engine->ForgetTargetCache(channel);
}

// Marks are indexed by pool number, and the caller itself is stored as the non-null mark. An
// existing mark returns true at once; a new one is set only after the extension accepted the
// request.
bool ChannelInternal::RegisterRequest(Vek_Channel* channel, int poolNr) {
    if (channel->publicCallMarks && channel->publicCallMarks->GetItem(poolNr)) return true;
    if (!channel->engine || !channel->engine->ext) return false;
    if (!channel->engine->ext->AddChannelRequest(poolNr, channel)) return false;
    if (!channel->publicCallMarks) channel->publicCallMarks = new Vek_List;
    channel->publicCallMarks->SetItem(channel, poolNr);
    return true;
}

// A target of another base type is refused before anything is created. An existing reference for
// the pool number is reused and pointed at the new target.
bool ChannelInternal::AcceptTarget(Vek_Channel* channel, Vek_Channel* target, int poolNr) {
    if (target->GetChannelType().baseType != channel->GetChannelType().baseType) return false;
    if (!channel->publicCallTargets) channel->publicCallTargets = new Vek_List;
    // A target's removal is told to the groups in the table; a caller outside them is told by
    // the engine, which keeps every caller with a target cache.
    if (channel->engine && channel->engine->engine) channel->engine->engine->TrackTargetCache(channel);
    auto* reference = static_cast<SmartChannel*>(channel->publicCallTargets->GetItem(poolNr));
    if (!reference) {
        reference = new SmartChannel(channel->engine);
        channel->publicCallTargets->SetItem(reference, poolNr);
        // Reading the slot back shows whether SetItem stored the reference; if it did not, the
        // reference is deleted rather than left without an owner.
        if (channel->publicCallTargets->GetItem(poolNr) != reference) {
            delete reference;
            return false;
        }
    }
    reference->SetChannel(target);
    return true;
}

// Gives the cached target for a pool number only while it still passes the checks below. Otherwise
// it deletes the reference and clears the slot.
Vek_Channel* ChannelInternal::CachedTarget(Vek_Channel* channel, int poolNr) {
    if (!channel->publicCallTargets) return nullptr;
    auto* reference = static_cast<SmartChannel*>(channel->publicCallTargets->GetItem(poolNr));
    if (!reference) return nullptr;
    // Still the channel that was found, still public and still of the caller's base type: a
    // target made normal in place, or one whose reference cannot be checked, is not trusted.
    Vek_Channel* target = reference->GetInternalChannel();
    if (target && IsPublic(target) && target->GetChannelType().baseType == channel->GetChannelType().baseType)
        return target;
    // The target's place holds something else now, or the target changed: look it up again.
    delete reference;
    channel->publicCallTargets->SetItem(nullptr, poolNr);
    return nullptr;
}

// The group file is resolved against the file of the caller's own group. A caller in a group
// without a file name gets nothing, and a caller without a group resolves with no source path.
bool ChannelInternal::CompleteGroupFile(Vek_Channel* channel, std::string* out) {
    FilePathFind finder;
    finder.engine = channel->engine;
    if (Vek_ChannelGroup* group = channel->group) {
        const char* own = group->GetChannelGroupFileName();
        if (!own) return false;
        finder.SetSourcePath(own);
    }
    const char* completed = finder.GetCompleteFilePath(channel->publicCall->groupFile);
    if (!completed) return false;
    *out = completed;
    return true;
}

// Writes the caller, its own group and the target it asked for as a series of separate error
// messages.
void ChannelInternal::ReportMissingPublicTarget(Vek_Channel* channel) {
    EngineInterface* engine = channel->engine;
    PublicCallInfo* p = channel->publicCall;
    engine->showErrorMessage("Vek_Channel::GetPublicChannelForPublicCall error looking for channel");
    engine->showErrorMessage(channel->GetChannelName() ? channel->GetChannelName() : "", " : is a public channel looking for a non existing channel");
    if (Vek_ChannelGroup* group = channel->group) {
        if (group->GetPoolName()) engine->showErrorMessage("Original Poolname : ", group->GetPoolName());
        if (group->GetChannelGroupFileName())
            engine->showErrorMessage("Original Filename : ", ReportPath(group->GetChannelGroupFileName()));
    }
    engine->showErrorMessage("Target Filename : ", ReportPath(p->groupFile));
    engine->showErrorMessage("Non existing channel : ", p->channelName);
    engine->showErrorMessage("Target Poolname : ", p->poolName);
    engine->showErrorMessage("Target Filename : ", ReportPath(p->groupFile));
    engine->showErrorMessage("Autoload turned off");
}

// Clearing autoLoadAttempt lets a later failed lookup try a dynamic load again.
Vek_Channel* ChannelInternal::ResolvePublicTarget(Vek_Channel* channel, Vek_Channel* target, bool call) {
    channel->autoLoadAttempt = false;
    Vek_ChannelGroup* targetGroup = target->group;
    bool hasChildren = channel->GetChildCount() > 0;
    bool customGet = target->interfaceType == KRO_PUBLICCUSTOMCHANNELGET;
    if (targetGroup && call) {
        // Any treeCountMode above 2 is read as 1. Mode 2 always raises the target group's tree
        // count, mode 1 only when the caller has children, and mode 0 never.
        int mode = channel->treeCountMode > 2 ? 1 : channel->treeCountMode;
        if (mode == 2 || (mode == 1 && hasChildren)) targetGroup->IncreaseTreeCount();
        // The caller becomes the target group's parameter channel only when it has children;
        // otherwise that parameter channel is cleared.
        targetGroup->SetParameterChannel(hasChildren ? channel : nullptr);
    }
    // A custom-get target answers with the channel that its GetChannelFromChannel gives, not with
    // itself.
    return customGet ? target->GetChannelFromChannel(nullptr, nullptr) : target;
}

Vek_Channel* ChannelInternal::GetPublicChannelForPublicCall(Vek_Channel* channel, bool call) {
    Vek_Channel* target = GetPublicCallTarget(channel);
    return target ? ResolvePublicTarget(channel, target, call) : nullptr;
}

// The lookup order is: the cache, then a pending request mark (which answers null without
// searching), then the extension's search, then a load of the group file. Every success goes
// through AcceptTarget so the cache holds it next time.
Vek_Channel* ChannelInternal::GetPublicCallTarget(Vek_Channel* channel) {
    if (!channel || !channel->publicCall || !channel->engine || !channel->engine->ext) return nullptr;
    PublicCallInfo* p = channel->publicCall;
    int n = p->requestedPoolNr;
    if (!ValidPoolNr(n)) return nullptr;
    if (!channel->publicCallTargets) channel->publicCallTargets = new Vek_List;
    if (Vek_Channel* cached = CachedTarget(channel, n)) {
        channel->autoLoadAttempt = false;
        return cached;
    }
    // A pending request waits for CheckPublicChannelRequest to hand it a target; no search or load
    // is repeated meanwhile.
    if (channel->publicCallMarks && channel->publicCallMarks->GetItem(n)) return nullptr;

    EngineInterface* engine = channel->engine;
    EngineInterfaceExt* ext = engine->ext;
    auto accept = [&](Vek_Channel* found, int poolNr) -> Vek_Channel* {
        if (!AcceptTarget(channel, found, poolNr)) return nullptr;
        channel->autoLoadAttempt = false;
        return found;
    };
    if (Vek_Channel* found = ext->GetPublicChannel(p)) return accept(found, n);

    // Without autoLoad, a failed search leaves a request mark, so the target can still arrive
    // later when its channel appears.
    if (!p->autoLoad) RegisterRequest(channel, n);

    // While a group file is being read nothing is loaded: groups that refer to each other would
    // load one file twice, or without end. The first pull after the load tries again.
    bool loading = engine->engine && engine->engine->IsLoadingGroup();

    // Automatic loading applies only to pool number 0. A pending mark or a group file name shorter
    // than two characters stops it.
    if (p->autoLoad && n == 0) {
        if (loading) return nullptr;
        if (channel->publicCallMarks && channel->publicCallMarks->GetItem(0)) return nullptr;
        if (std::strlen(p->groupFile) < 2) return nullptr;
        std::string completed;
        if (!CompleteGroupFile(channel, &completed)) return nullptr;
        // A pool group of that name already exists, yet the channel was not found: loading again
        // cannot help, so autoLoad is switched off after the report.
        if (engine->GetPoolGroup(p->poolName, 0)) {
            ReportMissingPublicTarget(channel);
            p->autoLoad = false;
            return nullptr;
        }
        if (GroupLoaderChannel* loader = GroupLoader(engine)) loader->FindPoolGroup(p->poolName);
        if (!engine->LoadChannelGroup(completed.c_str(), p->poolName)) {
            engine->showErrorMessage("Couldn't autoload group");
            engine->showErrorMessage(ReportPath(p->groupFile));
            engine->showErrorMessage(ReportPath(channel->group && channel->group->GetChannelGroupFileName()
                                                    ? channel->group->GetChannelGroupFileName()
                                                    : ""));
            engine->showErrorMessage(ReportPath(completed.c_str()));
            // After a failed load autoLoad is switched off, so later pulls do not retry the same
            // file.
            p->autoLoad = false;
            ext->GetPublicChannel(p);
            return nullptr;
        }
        if (Vek_Channel* found = ext->GetPublicChannel(p)) return accept(found, 0);
        // The group loaded but still lacks the channel; a request mark lets the channel be
        // accepted if it appears later.
        RegisterRequest(channel, n);
        return nullptr;
    }

    // Dynamic loading also serves only pool 0. It starts at most once until autoLoadAttempt is
    // cleared by a success or by SetPublicCallInfo.
    if (!p->dynamicAutoLoad || n != 0 || channel->autoLoadAttempt || std::strlen(p->groupFile) < 2 || loading)
        return nullptr;
    std::string completed;
    if (!CompleteGroupFile(channel, &completed)) return nullptr;
    // As with autoLoad, a pool group that already exists without the channel switches dynamic
    // loading off for good.
    if (engine->GetPoolGroup(p->poolName, 0)) {
        engine->showErrorMessage("Error channel not found dissabeling dynamic loading");
        p->dynamicAutoLoad = 0;
        return nullptr;
    }
    GroupLoaderChannel* loader = GroupLoader(engine);
    if (!loader) return nullptr;
    channel->autoLoadAttempt = true;
    // The load is only handed to the group loader, so this call still returns null. The target is
    // picked up by a later pull or through a request.
    loader->LoadGroup(completed.c_str(), p->poolName);
    return nullptr;
}

// Called with a candidate public channel. It accepts the candidate only for a requester that has a
// pending mark for the pool number and no valid cached target.
bool ChannelInternal::CheckPublicChannelRequest(Vek_Channel* requester, Vek_Channel* candidate, int poolNr,
                                                const char* poolName) {
    if (!requester || !candidate || !poolName || !requester->publicCall || !requester->publicCallMarks) return false;
    if (!ValidPoolNr(poolNr)) return false;
    if (CachedTarget(requester, poolNr)) return false;
    if (!requester->publicCallMarks->GetItem(poolNr)) return false;
    PublicCallInfo* p = requester->publicCall;
    // Both the pool name and the channel name must match the requester's record under
    // EqualNoCaseAfterFirst.
    if (!win32::EqualNoCaseAfterFirst(poolName, p->poolName) ||
        !win32::EqualNoCaseAfterFirst(candidate->GetChannelName(), p->channelName))
        return false;
    if (!AcceptTarget(requester, candidate, poolNr)) return false;
    // The mark is cleared only after the target was accepted, so a refused candidate leaves the
    // request open.
    requester->publicCallMarks->SetItem(nullptr, poolNr);
    return true;
}

void ChannelInternal::CheckPublicChannelInstanceRemoval(Vek_Channel* channel, Vek_Channel* removed, int poolNr) {
    if (!channel || channel->interfaceType != KRO_PUBLICCALL || !channel->publicCallTargets) return;
    auto* reference = static_cast<SmartChannel*>(channel->publicCallTargets->GetItem(poolNr));
    if (!reference) return;
    Vek_Channel* cached = reference->GetInternalChannel();
    // The reference is kept only while it still points at a channel other than the removed one. An
    // empty reference is dropped as well.
    if (cached && cached != removed) return;
    delete reference;
    channel->publicCallTargets->SetItem(nullptr, poolNr);
}

void ChannelInternal::ClearPublicCallRequestMark(Vek_Channel* channel, int poolNr) {
    if (channel && channel->publicCallMarks) channel->publicCallMarks->SetItem(nullptr, poolNr);
}

// Only the three texts, the pool number and autoLoad are copied; every other field keeps the
// default of a new PublicCallInfo.
PublicCallInfo ChannelInternal::GetPublicCallInfo(Vek_Channel* channel) {
    PublicCallInfo info;
    if (!channel || !channel->publicCall) return info;
    const PublicCallInfo& p = *channel->publicCall;
    std::memcpy(info.channelName, p.channelName, sizeof info.channelName);
    std::memcpy(info.poolName, p.poolName, sizeof info.poolName);
    std::memcpy(info.groupFile, p.groupFile, sizeof info.groupFile);
    info.requestedPoolNr = p.requestedPoolNr;
    info.autoLoad = p.autoLoad;
    return info;
}

bool ChannelInternal::SetPublicCallInfo(Vek_Channel* channel, PublicCallInfo info) {
    if (!channel || !channel->publicCall) return false;
    // The entry pointer is cleared; GetChildCreateType later sets it again to one of the channel's
    // own entries.
    info.creation.childInfo = nullptr;  // never trust an entry pointer from outside
    // A text that fills its field without an end was cut before it came: refused, never read as
    // another name or file.
    uint8_t packed[records::kPublicCallInfoSize];
    // The record is packed only so that each text field can be checked for its end; the packed
    // bytes are not kept.
    records::PackPublicCallInfo(info, packed);
    if (const char* field = records::PublicCallTextWithoutEnd(packed)) {
        if (channel->engine)
            channel->engine->showErrorMessage(
                "ChannelInternal::SetPublicCallInfo: its text has no end within its field:", field);
        return false;
    }
    *channel->publicCall = info;
    // Once the record is replaced, the extension is told first, then the cached targets and
    // request marks are dropped, because they belong to the old names and pool number.
    if (channel->engine && channel->engine->ext) channel->engine->ext->CheckPublicCallChannelRemoval(channel);
    DropTargetCache(channel);
    delete channel->publicCallMarks;
    channel->publicCallMarks = nullptr;
    channel->autoLoadAttempt = false;  // a load asked for under the old record does not count
    return true;
}

// Turning autoLoad on switches dynamic loading off; the two modes are never both on through these
// setters.
void ChannelInternal::SetAutoLoadGroup(Vek_Channel* channel, bool on) {
    if (!channel || !channel->publicCall) return;
    channel->publicCall->autoLoad = on;
    if (on) channel->publicCall->dynamicAutoLoad = 0;
}

// The reverse holds as well: turning dynamic loading on switches autoLoad off.
void ChannelInternal::SetDynamicAutoLoadGroup(Vek_Channel* channel, bool on) {
    if (!channel || !channel->publicCall) return;
    channel->publicCall->dynamicAutoLoad = on ? 1 : 0;
    if (on) channel->publicCall->autoLoad = false;
}

bool ChannelInternal::GetAutoLoadGroup(Vek_Channel* channel) {
    return channel && channel->publicCall && channel->publicCall->autoLoad;
}

bool ChannelInternal::GetDynamicAutoLoadGroup(Vek_Channel* channel) {
    return channel && channel->publicCall && channel->publicCall->dynamicAutoLoad != 0;
}

// An out-of-range number is reported and refused, and the previous number is kept.
void ChannelInternal::SetRequestedPublicChannelNr(Vek_Channel* channel, int poolNr) {
    if (!channel || !channel->publicCall) return;
    if (!ValidPoolNr(poolNr)) {
        if (channel->engine) channel->engine->showErrorMessage("Requested pool number out of range :", poolNr);
        return;
    }
    channel->publicCall->requestedPoolNr = poolNr;
}

// Only public-call channels build their creation descriptions from the target group's parameters.
// Every other channel answers from its own creation list.
ChildCreation* ChannelInternal::GetChildCreateType(Vek_Channel* channel, int creationIndex) {
    if (!channel) return nullptr;
    if (channel->interfaceType != KRO_PUBLICCALL)
        return static_cast<ChildCreation*>(channel->childCreations.GetItem(creationIndex));
    PublicCallInfo* p = channel->publicCall;
    if (!p) return nullptr;

    Vek_Channel* target = GetPublicCallTarget(channel);
    if (!target) {
        // One placeholder list link that accepts any channel until the target is known.
        if (!channel->childEntries.GetItem(0)) {
            auto* own = new ChildInfo;
            own->creationIndex = 0;
            own->ownEntry = true;
            own->listLink = true;
            channel->childEntries.SetItem(own, 0);
            channel->placeholder = true;
            p->creation.childInfo = own;
            RecalculateNodeOffsets(channel);
        }
        // The description's entry pointer is only ever one of our own entries. After the record
        // was replaced it is null; the placeholder's own entry (the last one) takes it back.
        int count = channel->childEntries.GetItemCount();
        bool ours = false;
        // Looks for the description's entry pointer among the channel's own entries. If it is not
        // found, only a placeholder's own last entry may replace it; otherwise it stays null.
        for (int i = 0; i < count && !ours; ++i) ours = channel->childEntries.GetItem(i) == p->creation.childInfo;
        if (!ours) {
            p->creation.childInfo = nullptr;
            auto* last = static_cast<ChildInfo*>(channel->childEntries.GetItem(count - 1));
            if (channel->placeholder && last && last->ownEntry && last->listLink && last->creationIndex == 0)
                p->creation.childInfo = last;
        }
        return &p->creation;
    }

    if (channel->placeholder) {
        // The target is known now: the children on the placeholder list become parameters 0, 1, 2, ...
        channel->placeholder = false;
        struct Noted {
            Vek_Channel* child;
            int32_t reserved;
        };
        std::vector<Noted> noted;
        // The condition `i + 1 < count` leaves out the last entry, which is the placeholder's own
        // list entry.
        for (int i = 0; i + 1 < channel->childEntries.GetItemCount(); ++i) {
            auto* entry = static_cast<ChildInfo*>(channel->childEntries.GetItem(i));
            noted.push_back({entry ? entry->child : nullptr, entry ? entry->reserved : 0});
        }
        ReleaseChilderen(channel);
        for (int k = 0; k < static_cast<int>(noted.size()); ++k) {
            if (!noted[k].child) continue;
            // A child keeps its position as its parameter number, and a gap keeps its number too.
            // Entries [A, empty, B, placeholder] make A parameter 0 and B parameter 2, each with
            // its reserved value.
            int at = channel->SetChild(noted[k].child, k, k);
            if (auto* entry = static_cast<ChildInfo*>(at >= 0 ? channel->childEntries.GetItem(at) : nullptr))
                entry->reserved = noted[k].reserved;
        }
    }

    // A description made earlier for this index is returned as it is.
    if (auto* existing = static_cast<ChildCreation*>(channel->childCreations.GetItem(creationIndex))) return existing;
    Vek_ChannelGroup* targetGroup = target->group;
    if (!targetGroup || creationIndex < 0) return nullptr;
    ParameterInterfaceInfo parameter = targetGroup->GetParameterInfo(creationIndex);
    // A null accepted type means the target group has no parameter at that index.
    if (parameter.acceptedType == GUID_NULL) return nullptr;

    auto* description = new ChildCreation;
    // The parameter name is cut to 39 characters for both the expected name and the label.
    std::snprintf(description->expected.name, sizeof description->expected.name, "%.39s", parameter.name);
    std::snprintf(description->label, sizeof description->label, "%.39s", parameter.name);
    description->expected.type = parameter.acceptedType;
    description->expected.baseType = parameter.acceptedType;
    description->linkNumber = creationIndex;
    // An own entry made earlier for this index is reused; a new one moves the node offsets, so
    // they are recalculated.
    auto* own = static_cast<ChildInfo*>(channel->childEntries.GetItem(creationIndex));
    if (!own) {
        own = new ChildInfo;
        own->creationIndex = creationIndex;
        own->ownEntry = true;
        own->entryIndex = creationIndex;
        channel->childEntries.SetItem(own, creationIndex);
        RecalculateNodeOffsets(channel);
    }
    description->childInfo = own;
    channel->childCreations.SetItem(description, creationIndex);
    // Reading the slot back shows whether SetItem stored the description; if it did not, the
    // description is deleted and null is returned.
    if (channel->childCreations.GetItem(creationIndex) != description) {
        delete description;
        return nullptr;
    }
    return description;
}

// Only public channels inside a group are renamed. The loop runs until the group finds no
// duplicate, with at most kMaxNameChecks renames before it reports and gives up.
void ChannelInternal::DoPublicChannelNameCheck(Vek_Channel* channel) {
    if (!channel || !channel->group) return;
    if (channel->interfaceType != KRO_PUBLIC && channel->interfaceType != KRO_PUBLICCUSTOMCHANNELGET) return;
    for (int step = 0; channel->group->CheckDuplicatePublicChannelName(channel); ++step) {
        if (step == kMaxNameChecks) {
            if (channel->engine) channel->engine->showErrorMessage("Couldn't make the public channel name unique :", channel->GetChannelName());
            return;
        }
        std::string name = channel->GetChannelName() ? channel->GetChannelName() : "";
        size_t len = name.size();
        // A name counts as numbered when it ends in "(" two digits ")", e.g. "Pump(07)" gives k =
        // 7.
        bool numbered = len >= 4 && name[len - 4] == '(' && name[len - 1] == ')' && std::isdigit(static_cast<unsigned char>(name[len - 3])) &&
                        std::isdigit(static_cast<unsigned char>(name[len - 2]));
        int k = numbered ? (name[len - 3] - '0') * 10 + (name[len - 2] - '0') : 0;
        std::string base = name, suffix = "(02)";
        // "Pump" becomes "Pump(02)" and "Pump(07)" becomes "Pump(08)". "Pump(50)" would pass 50,
        // so it becomes "Pump(50)(02)".
        if (numbered && k + 1 <= 50) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "(%02d)", k + 1);
            base = name.substr(0, len - 4);
            suffix = digits;
        }
        // Keep the suffix whole within the name limit.
        if (base.size() + suffix.size() > static_cast<size_t>(Vek_Channel::kMaxNameLength))
            base.resize(Vek_Channel::kMaxNameLength - suffix.size());
        // The new name goes back through SetChannelName, and the next loop step checks it for
        // duplicates again.
        channel->SetChannelName((base + suffix).c_str());
    }
}

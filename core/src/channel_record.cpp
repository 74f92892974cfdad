// The channel base record: the ignore flag, name, interface type with its public-call or
// parameter data, and the child links as indices of channels in the same group.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/file_path_find.h"
#include "morvane/public_call.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "public_call_cache.h"
#include "win32/paths.h"

bool Vek_Channel::SaveChannel(VekFileSaver& saver) {
    if (interfaceType == KRO_PUBLICCALL && publicCall && (publicCall->autoLoad || publicCall->dynamicAutoLoad)) {
        // Store the target's group file relative to our own group file.
        Vek_Channel* target = channelInternal.GetPublicCallTarget(this);
        Vek_ChannelGroup* targetGroup = target ? target->GetChannelGroup() : nullptr;
        if (targetGroup && targetGroup->GetChannelGroupFileName()) {
            FilePathFind finder;
            finder.engine = engine;
            if (group && group->GetChannelGroupFileName()) finder.SetSourcePath(group->GetChannelGroupFileName());
            const char* relative = finder.GetValidRelativeDir(targetGroup->GetChannelGroupFileName());
            const std::string tooLong = relative ? win32::PathTooLong(relative, sizeof publicCall->groupFile) : "";
            if (relative && tooLong.empty())
                std::strcpy(publicCall->groupFile, relative);
            else if (relative && engine)
                engine->showErrorMessage("Group file path too long to store :", ReportPath(relative, tooLong));
        }
    }

    uint8_t ignore = ignoreTreeCount ? 1 : 0;
    saver.SaveTagBlock("CHIC", &ignore, 1);
    saver.SaveTagString("CHNA", name ? name : " ");
    saver.SaveTagInt("CHIT", interfaceType);
    if (interfaceType == KRO_PUBLICCALL && publicCall) {
        uint8_t packed[records::kPublicCallInfoSize];
        records::PackPublicCallInfo(*publicCall, packed);
        saver.SaveTagBlock("CHES", packed, sizeof packed);
        saver.SaveTagBlock("CHTM", &treeCountMode, 1);
    }
    if (interfaceType == KRO_PARAMETER && parameter) saver.SaveTagInt("CEXI", parameter->index);

    int n = childEntries.GetItemCount();
    if (placeholder && n > 0) --n;  // the placeholder's own entry is not stored
    saver.SaveTagInt("CHLC", n);
    for (int i = 0; i < n; ++i) {
        auto* entry = static_cast<ChildInfo*>(childEntries.GetItem(i));
        if (!entry) {
            saver.SaveTagInt("CHLI", -1);
        } else if (entry->child) {
            saver.SaveTagInt("CHLI", entry->child->GetChannelIDIndexNr());
            saver.SaveTagInt("CHUL", placeholder ? i : entry->creationIndex);
            saver.SaveTagInt("CHRP", placeholder ? 0 : entry->count);
        } else {
            saver.SaveTagInt("CHLI", -1);
            saver.SaveTagInt("CHUL", entry->creationIndex);
        }
    }
    return true;
}

bool Vek_Channel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* loadGroup) {
    // Whatever this channel asked for under its old record is withdrawn with it.
    if ((interfaceType == KRO_PUBLICCALL || publicCallMarks) && engine && engine->ext)
        engine->ext->CheckPublicCallChannelRemoval(this);
    delete publicCallMarks;
    publicCallMarks = nullptr;
    channelInternal.DropTargetCache(this);
    autoLoadAttempt = false;
    placeholder = false;
    delete publicCall;
    publicCall = nullptr;
    delete parameter;
    parameter = nullptr;
    auto error = [&](const char* text) {
        if (engine) engine->showErrorMessage(text);
    };
    if (!loadGroup) {
        error("Group is NULL");
        return false;
    }
    if (loader.NextTag("CHIC")) {
        uint8_t flag = 0;
        loader.ReadBlock(&flag, 1);
        ignoreTreeCount = flag != 0;
    }
    if (!loader.NextTag("CHNA")) {
        error("Couldn't find channel name header");
        return false;
    }
    std::string text = loader.ReadString(kMaxNameLength);
    if (!text.empty()) SetChannelName(text.c_str());
    int32_t type;
    if (loader.ReadTagInt("CHIT", &type)) interfaceType = type;

    if (interfaceType == KRO_PUBLICCALL) {
        ReleaseLinks();
        publicCall = new PublicCallInfo;
        if (loader.NextTag("CHES")) {
            uint8_t packed[records::kPublicCallInfoSize];
            if (!loader.ReadExact(packed, sizeof packed)) {
                error("Public call record of the wrong size ignored");
            } else if (const char* field = records::PublicCallTextWithoutEnd(packed)) {
                if (engine)
                    engine->showErrorMessage("Public call record ignored: its text has no end within its field:",
                                             field);
            } else {
                *publicCall = records::UnpackPublicCallInfo(packed);
            }
        }
        // Kept as read, but such a public call never looks anything up.
        if (!publiccall::ValidPoolNr(publicCall->requestedPoolNr) && engine)
            engine->showErrorMessage("Requested pool number out of range :", static_cast<int>(publicCall->requestedPoolNr));
        uint8_t mode = 1;
        if (loader.NextTag("CHTM") && !loader.ReadExact(&mode, 1)) {
            error("Tree count mode of the wrong size ignored");
            mode = 1;
        }
        treeCountMode = mode > 2 ? 1 : mode;  // unknown modes count as 1
    } else if (interfaceType == KRO_PARAMETER) {
        ReleaseLinks();
        parameter = new ParameterInfo;
        int32_t index;
        if (loader.NextTag("CEXI")) {
            if (loader.ReadExact(&index, sizeof index))
                parameter->index = index;
            else
                error("Parameter record of the wrong size ignored");
        }
    }

    int32_t n = 0;
    if (!loader.ReadTagInt("CHLC", &n)) {
        error("Couldn't find channel linkcount header");
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t childIndex;
        if (!loader.ReadTagInt("CHLI", &childIndex)) {
            error("Couldn't find channel links header");
            if (engine) {
                engine->showErrorMessage(static_cast<int>(n));
                engine->showErrorMessage(GetChannelName());
            }
            return false;
        }
        int32_t c = -1, saved;
        loader.ReadTagInt("CHUL", &c);
        // Without "CHRP" the position is the entry's number less its creation index.
        const int64_t p = loader.ReadTagInt("CHRP", &saved) ? saved : int64_t{i} - c;
        if (childIndex == -1) continue;
        // A list's children are written before its own entry, so a saved position is at most
        // the entry's number in this record (one more for a link by type without "CHRP"): a
        // list of any width comes back whole, and a list grows no longer than its record.
        if (p > int64_t{i} + 1) {
            if (engine)
                engine->showErrorMessage("Saved link position out of range :",
                                         static_cast<int>(std::min<int64_t>(p, INT32_MAX)));
            continue;
        }
        const int position = static_cast<int>(p);
        if (Vek_Channel* child = loadGroup->GetChannel(childIndex)) {
            LinkChild(child, position, c, kNoGapBound);
        } else {
            const int slot = channelInternal.AddPendingLink(this, childIndex, position);
            loadGroup->AddLinkRequest(ChannelRequestInfo{childIndex, position, this, c}, slot);
        }
    }
    return true;
}

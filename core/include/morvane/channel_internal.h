#pragma once
// ChannelInternal: the privileged operations on a channel's links, group and index, public-call
// state, call times and tree-count flags. The engine library holds one object, channelInternal.
// Every operation does nothing, or returns false, 0 or null, for a null channel.
#include <string>
#include <unordered_set>

#include "morvane/api.h"
#include "morvane/public_call.h"
#include "morvane/vek_channel.h"

class MORVANE_API ChannelInternal {
public:
    virtual ~ChannelInternal();
    // Links the child to the first link whose expected type fits it; the entry index, or -1.
    virtual int SetChildByType(Vek_Channel* channel, Vek_Channel* child, int position);
    // Empties entry i; deletes it when it is not an own entry.
    virtual void RemoveChildPosition(Vek_Channel* channel, int entryIndex);
    // Empties every entry holding the child, or a channel standing for it.
    virtual void RemoveChild(Vek_Channel* channel, Vek_Channel* child);
    virtual void RecalculateNodeOffsets(Vek_Channel* channel);
    // Removes every empty entry that is not an own entry.
    virtual void SortChilderen(Vek_Channel* channel);
    virtual int GetChildCreationCount(Vek_Channel* channel);
    // The creation index of entry i; -1 when there is none.
    virtual int GetChildLinkPosition(Vek_Channel* channel, int entryIndex);
    // Makes a pending link of `requester` to the channel now loaded at `index`.
    virtual bool CheckChannelRequest(Vek_Channel* requester, int index, int position, Vek_Channel* loaded,
                                     int creationIndex);
    virtual void SetChannelIDIndexNr(Vek_Channel* channel, int index);
    // Empties the entries whose child (of the same group) has this index in group.
    virtual void CheckIndexNrRemoval(Vek_Channel* channel, int index);
    virtual void SetChannelGroup(Vek_Channel* channel, Vek_ChannelGroup* group);
    virtual bool GetIfExternalChild(Vek_Channel* channel, int entryIndex);
    // False, with a report, for a record whose name or group file fills its field without an end.
    virtual bool SetPublicCallInfo(Vek_Channel* channel, PublicCallInfo info);
    virtual PublicCallInfo GetPublicCallInfo(Vek_Channel* channel);
    virtual void SetAutoLoadGroup(Vek_Channel* channel, bool on);
    virtual void SetDynamicAutoLoadGroup(Vek_Channel* channel, bool on);
    virtual bool GetAutoLoadGroup(Vek_Channel* channel);
    virtual bool GetDynamicAutoLoadGroup(Vek_Channel* channel);
    virtual void CheckPublicChannelInstanceRemoval(Vek_Channel* channel, Vek_Channel* removed, int poolNr);
    virtual bool CheckPublicChannelRequest(Vek_Channel* requester, Vek_Channel* candidate, int poolNr,
                                           const char* poolName);
    virtual void SetRequestedPublicChannelNr(Vek_Channel* channel, int poolNr);
    virtual void DoPublicChannelNameCheck(Vek_Channel* channel);
    virtual ParameterInfo* GetParameterInfo(Vek_Channel* channel);
    virtual void SetParameterInfo(Vek_Channel* channel, int index);
    virtual void SetParameterInfo(Vek_Channel* channel, ParameterInfo info);
    virtual int GetChannelGetChildTime(Vek_Channel* channel);
    virtual void UpdateCallingTime(Vek_Channel* channel);
    virtual bool GetIgnoreTreeCount(Vek_Channel* channel);
    virtual void SetIgnoreTreeCount(Vek_Channel* channel, bool ignore);
    // Appends the channel's type (and its base types) with their libraries to the list.
    virtual void GetChannelDepenency(Vek_Channel* channel, Vek_List* dependencies);
    // Deletes every child entry and all link descriptions.
    virtual void ReleaseChilderen(Vek_Channel* channel);

    ChildInfo* GetChildInfo(Vek_Channel* channel, int entryIndex);
    // Asks the processor to fetch the parts of four channels' base records that saving reads
    // next, one stage each: of ahead[0] the channel itself, of ahead[1] its entry array, name
    // and type, of ahead[2] its entries, of ahead[3] their children. A walk over many channels
    // passes the channels 16, 12, 8 and 4 places on, so each stage comes once the one before
    // had time to arrive. Reads only pointers the earlier stages fetched; null ones are passed over.
    void PrefetchRecords(Vek_Channel* const ahead[4]);
    // Empties entry i (its child becomes null) and keeps the entry: constant time, for channels
    // that unlink many children and compact later with SortChilderen.
    void EmptyChildPosition(Vek_Channel* channel, int entryIndex);
    // A number that changes with every change of the channel's entries (linking, emptying,
    // compacting, by anyone): a channel keeping its own record of some entries compares it to
    // know whether anything else touched them since.
    uint32_t GetLinkChanges(Vek_Channel* channel) { return channel ? channel->linkChanges : 0; }
    ChildCreation* GetChildCreateType(Vek_Channel* channel, int creationIndex);
    Vek_Channel* GetInternalChild(Vek_Channel* channel, int entryIndex);
    // The target of a public-call channel, or null while it cannot be had; `call` raises the
    // target group's tree count and sets its parameter channel.
    Vek_Channel* GetPublicChannelForPublicCall(Vek_Channel* channel, bool call);
    // The public channel a public-call channel stands for (not a custom-get answer), found or
    // loaded as GetPublicChannelForPublicCall does, without raising tree counts or setting the
    // target group's parameter channel; null while it cannot be had.
    Vek_Channel* GetPublicCallTarget(Vek_Channel* channel);
    // Deletes the public-call target cache; the engine stops telling the channel of removals.
    void DropTargetCache(Vek_Channel* channel);
    // Forgets the request mark at a pool number (the engine dropped that request).
    void ClearPublicCallRequestMark(Vek_Channel* channel, int poolNr);
    void SetTreeCountMode(Vek_Channel* channel, unsigned char mode);
    unsigned char GetTreeCountMode(Vek_Channel* channel);
    unsigned char GetTreeRecalculateCount(Vek_Channel* channel);

    // Engine-side helpers for the channel base record and the groups.
    void SetPlaceholder(Vek_Channel* channel, bool on);
    bool GetPlaceholder(Vek_Channel* channel);
    // Keeps a {index, position} record of a link that waits for its target (made on first use);
    // the record's slot, which stays its own until it is made (-1 when none was kept).
    int AddPendingLink(Vek_Channel* channel, int index, int position);
    // CheckChannelRequest that looks at the slot AddPendingLink gave first (any slot, or -1,
    // falls back to the search).
    bool MakePendingLink(Vek_Channel* requester, int slot, int index, int position, Vek_Channel* loaded,
                         int creationIndex);
    // Empties every entry whose child is one of `going`, without reading the children (some may
    // be gone already); a group about to delete all its channels calls it for each of them.
    void EmptyLinksInto(Vek_Channel* channel, const std::unordered_set<Vek_Channel*>& going);
    // Drops all of the channel's pending link records.
    void ClearPendingLinks(Vek_Channel* channel);
    int GetPendingLinkCount(Vek_Channel* channel);
    PublicCallInfo* GetPublicCallRecord(Vek_Channel* channel);
    // The channel's creation serial: no two channels of the process share one (0 for null).
    uint64_t GetCreationSerial(Vek_Channel* channel);
    // Sets the interface type without the checks of SetChannelInterfaceType, deleting the
    // public-call and parameter records (as a saved record restores it).
    void SetInterfaceTypeDirect(Vek_Channel* channel, int type);
    // Makes a fresh default public-call record or parameter record (releasing all links first).
    void MakePublicCallRecord(Vek_Channel* channel);
    void MakeParameterRecord(Vek_Channel* channel);

private:
    Vek_Channel* ResolvePublicTarget(Vek_Channel* channel, Vek_Channel* target, bool call);
    bool AcceptTarget(Vek_Channel* channel, Vek_Channel* target, int poolNr);
    Vek_Channel* CachedTarget(Vek_Channel* channel, int poolNr);
    bool RegisterRequest(Vek_Channel* channel, int poolNr);
    void ReportMissingPublicTarget(Vek_Channel* channel);
    bool CompleteGroupFile(Vek_Channel* channel, std::string* out);
};

extern MORVANE_API ChannelInternal channelInternal;

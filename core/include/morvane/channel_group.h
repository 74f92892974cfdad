#pragma once
// Vek_ChannelGroup: a container of channels loaded from and saved to one channel-group file.
// A group owns its channels; the index of a channel in the channel table is its index in group.
// Groups carry a pool name and number (an array pool holds several instances of one group), a
// start channel, declared parameters, a unique GUID and their own tree-count offset.
#include <cstdint>

#include "morvane/api.h"
#include "morvane/public_call.h"
#include "morvane/vek_list.h"
#include "morvane/vek_string.h"
#include "win32/guid.h"

class EngineInterface;
class LinkRequests;
class Vek_Channel;
class VekIntakor;
class SmartChannel;

class MORVANE_API Vek_ChannelGroup {
public:
    // The largest channel table a group file may declare.
    static constexpr int kMaxSlots = 1 << 20;

    Vek_ChannelGroup();                          // bound to globalEngine
    explicit Vek_ChannelGroup(EngineInterface* engine);
    virtual ~Vek_ChannelGroup();
    Vek_ChannelGroup(const Vek_ChannelGroup&) = delete;
    Vek_ChannelGroup& operator=(const Vek_ChannelGroup&) = delete;

    // Deletes every channel, request and parameter interface.
    virtual void Release();
    virtual bool SaveChannelGroup(const char* file);
    virtual bool LoadChannelGroupFromFile(const char* file, bool takePoolName);
    virtual bool LoadChannelGroupFromBuffer(const char* file, int size, char* buffer, bool takePoolName);
    virtual bool LoadChannelGroup(VekIntakor& loader, bool takePoolName);
    virtual int GetGroupIndex();
    virtual void SetGroupIndex(int index);
    virtual void AddChannelRequest(ChannelRequestInfo request);
    // Lets waiting public-call channels find this group's public channels.
    virtual void CheckPublicChannels();
    // Makes the pending links to the channel now at `index`.
    virtual void CheckRequestListForIndex(int index);
    // The channel's index (already present, lowest empty slot, or appended).
    virtual int AddChannel(Vek_Channel* channel);
    virtual bool RemoveChannel(Vek_Channel* channel);
    virtual bool RemoveChannel(int index);
    // Moves the channel to `target` without touching links.
    virtual bool TransferChannel(int index, Vek_ChannelGroup* target);
    virtual int GetChannelCount();
    virtual Vek_Channel* GetChannel(const char* name);
    virtual Vek_Channel* GetChannel(int index);
    virtual void SetChannel(Vek_Channel* channel, int index);
    virtual const char* GetChannelGroupFileName();
    virtual bool GetIfChannelInGroup(Vek_Channel* channel);
    virtual Vek_Channel* GetPublicChannel(PublicCallInfo* info);
    virtual void CheckPublicChannelRemoval(Vek_Channel* removed, int poolNr);
    // Raises the group's tree count and calls its start channel.
    virtual void CallStartChannel();
    virtual void SetStartChannel(int index);
    virtual int GetStartChannel();
    virtual int GetPoolNr();
    virtual void SetPoolNr(int poolNr);
    virtual const char* GetPoolName();
    virtual void SetPoolName(const char* name);
    virtual Vek_Channel* GetParameterChannel(int index);
    virtual void SetParameterChannel(Vek_Channel* channel);
    virtual int GetParameterCount();
    virtual ParameterInterfaceInfo GetParameterInfo(int index);
    virtual void SetParameterInfo(ParameterInterfaceInfo info, int index);
    virtual int AddParameterInfo(ParameterInterfaceInfo info);
    virtual void RemoveParameterInfo(int index);
    virtual bool CheckDuplicatePublicChannelName(Vek_Channel* channel);
    virtual void CheckInterfaceChange(const char* poolName);
    virtual GUID GetUniqueGroupGuid();
    virtual void SetChannelGroupFileName(const char* file);
    virtual bool GetIfArrayGroup();
    virtual void SetIfArrayGroup(bool array);
    virtual HWND GetParentWindow();
    virtual void SetParentWindow(HWND window);

    // The engine's tree count plus this group's offset (read on every pull).
    int GetTreeCalculateCount() { return engineTreeCount ? *engineTreeCount + treeOffset : TreeCountWithoutEngine(); }
    // Raises the offset (0 after 30,000).
    void IncreaseTreeCount();
    EngineInterface* GetEngineInterface() { return engine; }
    // Clears the parameter channel when it is this channel (which is going away).
    void ForgetParameterChannel(Vek_Channel* channel);
    // AddChannelRequest for a link whose requester keeps its record in `pendingSlot`
    // (ChannelInternal::AddPendingLink).
    void AddLinkRequest(ChannelRequestInfo request, int pendingSlot);

private:
    void Construct(EngineInterface* engineInterface);
    bool ReadSlots(VekIntakor& loader, int slots);
    void ReadTrailer(VekIntakor& loader, bool takePoolName);
    void DropPendingRequests();
    int TreeCountWithoutEngine();
    // The channel's slot in the table, or -1: its own record names the slot, so only a pointer
    // stored with SetChannel is looked for slot by slot.
    int IndexOf(Vek_Channel* channel);
    // Notes that a slot became empty (or may have: SetChannel).
    void SlotFreed(int index) { firstFree = index < firstFree ? index : firstFree; }

    Vek_List channels;        // of Vek_Channel*
    int32_t firstFree = 0;    // every slot below it holds a channel
    bool storedBySlot = false;  // SetChannel stored a pointer: a channel may lack its record
    LinkRequests* requests;   // by the slot they wait for
    Vek_String* fileName;
    Vek_String* poolName;
    int32_t groupIndex = -1;
    int32_t startChannel = 0;
    int32_t poolNr = -1;
    SmartChannel* parameterChannel;
    Vek_List parameterInterfaces;  // of ParameterInterfaceInfo*
    int32_t treeOffset = -1;
    GUID uniqueGuid;
    bool arrayGroup = false;
    bool dying = false;
    EngineInterface* engine;
    HWND parentWindow = nullptr;
    const int* engineTreeCount = nullptr;  // the engine's frame counter, while the group has an engine
};

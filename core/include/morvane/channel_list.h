#pragma once
// The channel-type registry: every channel library installed under the install folder's
// "channels" folder, cached in "channel.lst" so that a start-up loads only new libraries.
#include <cstdint>

#include "morvane/api.h"
#include "morvane/channel_type.h"
#include "morvane/vek_list.h"
#include "morvane/vek_string.h"
#include "win32/types.h"

class EngineInterface;
class Vek_Channel;

class MORVANE_API ChannelListItem {
public:
    int32_t index = 0;
    ChannelType type;
    Vek_String path;         // the library file, as the scan built it
    bool onDisk = false;
    bool typeLoaded = false;
    HINSTANCE module = nullptr;  // kept once a channel of the type has been made
};

class MORVANE_API ChannelList {
public:
    // Cache entries with an index beyond this are dropped.
    static constexpr int kMaxCacheIndex = 100000;

    explicit ChannelList(EngineInterface* engine);
    virtual ~ChannelList();  // saves channel.lst
    ChannelList(const ChannelList&) = delete;
    ChannelList& operator=(const ChannelList&) = delete;

    // Reads channel.lst, then scans the channels folder for libraries it does not know.
    virtual bool CreateChannelList();
    virtual bool SaveChannelList();
    virtual bool LoadChannelList();
    virtual void SortChannelList();
    virtual void Release();
    virtual void AddDirectory(char* folder, int depth);
    // False when the type is registered already; else stored in the first empty slot.
    virtual bool AddItem(ChannelListItem* item);
    virtual ChannelListItem* AddItemFromFile(char* path);
    virtual ChannelListItem* GetItem(GUID type);
    virtual ChannelListItem* GetItem(int index);
    virtual int GetItemCount();
    virtual bool GetOnDisk(GUID type);
    // A copy of the item's type, or the default record (versions 1, 32, 1).
    virtual ChannelType GetChannelType(GUID type);
    virtual unsigned long Char2Hex(char c, int power);
    virtual void SetChannelDir(char* folder);
    // Corrects the cached type of a library replaced by another version.
    virtual void CheckChannelUpdate(Vek_Channel* channel);
    // Sets version, interface version and channel version of the item's type.
    virtual void SetVersionInfo(GUID type, int* const versions);

    const char* GetChannelDir() const { return channelDir.GetString(); }

private:
    Vek_List items;  // of ChannelListItem*
    Vek_String channelDir;
    EngineInterface* engine;
};

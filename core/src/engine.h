#pragma once
// Engine: the internal object behind the facades. It owns the group table, the unique group,
// the channel-type registry, the event registrations, the worker threads and the library
// handles, and runs the frame counter. The facades forward to it; nothing outside the engine
// library sees this class.
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/channel_type.h"
#include "morvane/engine_control.h"
#include "morvane/nested_pull.h"
#include "morvane/vek_list.h"
#include "win32/critical_section.h"
#include "win32/types.h"
#include "unique_index.h"

class ChannelList;
class DllInterface;
class EngineInterface;
class Vek_Channel;
class Vek_ChannelGroup;
class Vek_Tread;
struct PublicCallInfo;

class Engine {
public:
    // The tree count runs 0 .. kTreeCountWrap and then starts over at 0.
    static constexpr int kTreeCountWrap = 30000;
    // Automatic children and channels created from constructors nest at most this deep.
    static constexpr int kMaxCreationDepth = 32;
    // Current event once release has begun.
    static constexpr int kEventReleased = -3;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Makes the unique group and the channel-type registry for its facade.
    void Init(EngineInterface* owner);
    bool InitEngine(HINSTANCE module, const char* className);
    bool IsInitialized() const { return initialized; }
    // Releases everything, in the shutdown order (see engine.cpp).
    void Release();

    // Identity and configuration.
    const char* GetInstallDir() const { return installDir.c_str(); }
    void SetInstallDir(const char* folder);
    const char* GetRegKey() const { return regKey.c_str(); }
    void SetRegKey(const char* key);
    const char* GetClassName() const { return className.c_str(); }
    HINSTANCE GetModule() const { return module; }
    HWND GetWindowHandle() const { return window; }
    void SetWindowHandle(HWND handle);
    ChannelList* GetChannelList() const { return channelList; }
    Vek_ChannelGroup* GetUniqueGroup() const { return uniqueGroup; }
    EngineInterface* GetInterface() const { return owner; }
    // Notes a change of a group's channel table or of a member's name (the index of unique channels
    // follows the unique group's).
    void NoteGroupChange(Vek_ChannelGroup* group) {
        if (group == uniqueGroup) ++uniqueGroupChanges;
    }

    // Frame counter (engine.cpp).
    int GetTreeCount() const { return treeCount; }
    const int* TreeCountAddress() const { return &treeCount; }
    void SetTreeCount(int count) { treeCount = count; }
    void IncreaseTreeCount();
    void UpdateChannelTree();
    // True for the first pull of a frame that was refused for lack of stack (nested_pull.cpp).
    bool NoteDeepPullReport() {
        if (deepPullReported) return false;
        deepPullReported = true;
        return true;
    }
    // Counts a computation of a channel that ignores the tree count; false past the frame's bound
    // (nested_pull.cpp). The next, true once per frame for the first refused one.
    bool NoteRepeatedPull() { return ++repeatedPulls <= morvane::kRepeatedPullsPerFrame; }
    bool NoteRepeatedPullReport() {
        if (repeatedPullReported) return false;
        repeatedPullReported = true;
        return true;
    }
    void SetStartGroup(int groupIndex) { startGroup = groupIndex; }
    int GetStartGroup() const { return startGroup; }

    // Group table (engine_groups.cpp).
    Vek_ChannelGroup* CreateNewGroup(const char* poolName, bool array, int poolNr);
    Vek_ChannelGroup* GetChannelGroup(const char* fileName, int poolNr);
    Vek_ChannelGroup* GetChannelGroup(int groupIndex);
    Vek_ChannelGroup* GetPoolGroup(const char* poolName, int poolNr);
    Vek_ChannelGroup* LoadChannelGroup(const char* file, const char* poolName);
    int GetHighInstance(const char* poolName);
    void DeleteChannelGroup(int groupIndex);
    int GetChannelGroupCount();
    void ReleaseGroups();
    bool IsLoadingGroup() const { return loadingGroups > 0; }
    // Public-call requests of the engine: {requesting channel, requested pool number}.
    void CheckPublicChannelRemoval(Vek_Channel* channel, int poolNr);
    void CheckPublicCallChannelRemoval(Vek_Channel* channel);
    void CheckInterfaceChange(const char* poolName);
    // A caller that goes is no group's parameter channel any more.
    void ForgetParameterChannel(Vek_Channel* channel);
    // Public-call channels holding a target cache: those outside the group table are told of
    // removals here (the groups tell their own).
    void TrackTargetCache(Vek_Channel* channel) { targetCaches.insert(channel); }
    void ForgetTargetCache(Vek_Channel* channel) { targetCaches.erase(channel); }
    Vek_Channel* GetPublicChannel(PublicCallInfo* info);
    bool AddChannelRequest(int poolNr, Vek_Channel* channel);
    void CheckChannelRequest(Vek_ChannelGroup* group, int poolNr, Vek_Channel* publicChannel);
    int GetChannelRequestCount();

    // Pulls (engine_groups.cpp). A frame, an update of the channel tree and an event pass run
    // channel code whose callers are still on the stack: a channel or group deleted while one
    // runs is taken out of every table and link at once, and destroyed once the outermost of
    // them has returned.
    class Pull {
    public:
        explicit Pull(Engine* engine) : engine(engine) { ++engine->pullDepth; }
        ~Pull() {
            if (--engine->pullDepth == 0) engine->DestroyRetired();
        }
        Pull(const Pull&) = delete;
        Pull& operator=(const Pull&) = delete;

    private:
        Engine* engine;
    };
    // Deletes a channel a group has let go, or retires it while a pull runs.
    void DeleteChannel(Vek_Channel* channel);

    // Events (engine_events.cpp).
    void AddChannelToEvent(Vek_Channel* channel, int event);
    void RemoveChannelFromEvent(Vek_Channel* channel, int event);
    void RemoveChannelFromAllEvents(Vek_Channel* channel);
    void DoEvent(int event, unsigned long value);
    int GetCurrentEvent() const { return currentEvent; }
    void ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam);

    // Libraries and channel creation (engine_creation.cpp).
    // Puts the install folder's library folders on PATH; Release takes them off again.
    void SetupSearchPath();
    DllInterface* GetDLLInstance(const char* path);
    Vek_Channel* CreateChannelFromDLL(const char* path, Vek_ChannelGroup* group, bool makeChildren);
    Vek_Channel* InitChannelFromType(GUID type, Vek_ChannelGroup* group, bool makeChildren);
    Vek_Channel* GetUniqueChannel(GUID type, const char* name);
    int GetUniqueChannelCount();
    ChannelType GetDLLType(const char* path);
    ChannelType GetDLLType(HINSTANCE module);
    int GetLibraryHandleCount() const { return libraries.GetItemCount(); }

    // Worker threads.
    Vek_Tread* GetNewTread();
    void KillTread(Vek_Tread* thread);
    Vek_Tread* GetTreadFromID(int id);

private:
    struct EventRegistration {
        Vek_Channel* channel;
        int event;
    };
    // The entry points of a library the engine keeps loaded, looked up once.
    struct EntryPoints {
        void* initDll = nullptr;
        void* getType = nullptr;
    };
    const EntryPoints* KeptEntryPoints(HINSTANCE module);
    ChannelType ReadType(void* getType);

    struct ChannelRequest {
        Vek_Channel* channel;
        int poolNr;
    };

    // The process-wide creation lock exists while any engine object does.
    static void RetainCreationLock();
    static void DropCreationLock();
    int AddGroupToTable(Vek_ChannelGroup* group);
    Vek_Channel* CreateFromModule(HINSTANCE module);
    Vek_Channel* FinishCreation(Vek_Channel* channel, Vek_ChannelGroup* group, bool makeChildren);
    void MakeAutomaticChildren(Vek_Channel* channel, Vek_ChannelGroup* group);
    void DeleteChannelRequests();
    void DestroyRetired();
    void ReleaseThreads();
    void RebuildUniqueIndex();
    void EnterUniqueChannel(Vek_Channel* channel, bool late);

    Vek_ChannelGroup* uniqueGroup = nullptr;
    Vek_List groups;  // of Vek_ChannelGroup*, index = group index
    int treeCount = 0;
    bool deepPullReported = false;  // this frame's refused pull is reported
    int repeatedPulls = 0;          // this frame's computations of channels ignoring the tree count
    bool repeatedPullReported = false;
    ChannelList* channelList = nullptr;
    HWND window = nullptr;
    Vek_List requests;  // of ChannelRequest*
    std::string className;
    HINSTANCE module = nullptr;
    std::string installDir;
    std::string regKey;
    EngineInterface* owner = nullptr;
    bool initialized = false;
    Vek_List threads;    // of Vek_Tread*
    Vek_List libraries;  // of HMODULE, in load order
    std::vector<EventRegistration> events;
    int currentEvent = -1;
    WindowMessage lastMessage{};
    int startGroup = 0;

    int eventPassDepth = 0;     // > 0 while DoEvent runs; removals then only null the channel
    bool eventsRemoved = false;
    int creationDepth = 0;
    std::set<std::string> uniqueTypesInCreation;
    int loadingGroups = 0;
    int pullDepth = 0;
    std::vector<Vek_Channel*> retiredChannels;     // deleted during a pull, destroyed after it
    std::vector<Vek_ChannelGroup*> retiredGroups;  // likewise, after their channels
    std::unordered_set<Vek_Channel*> targetCaches;
    bool released = false;
    std::unordered_map<HINSTANCE, EntryPoints> keptLibraries;  // every module in `libraries`
    // The unique group's channels by type and by type and lower-case name (the first in table
    // order), valid while uniqueGroupChanges is uniqueIndexStamp.
    UniqueIndex uniqueIndex;
    uint32_t uniqueGroupChanges = 0;  // changes of the unique group's table or names
    uint32_t uniqueIndexStamp = 0;
    bool uniqueIndexValid = false;
    std::vector<std::string> searchEntries;                    // the PATH entries this engine holds
};

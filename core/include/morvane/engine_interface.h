#pragma once
// The engine's facades. EngineInterface is what every channel holds: its virtual operations are
// called by slot from separately built channel libraries, and its first members are the output
// objects everything reports through. EngineInterfaceExt is the extended interface used by the
// engine control, the host and the engine library itself.
#include "morvane/api.h"
#include "morvane/channel_type.h"
#include "morvane/output.h"
#include "win32/types.h"

class Engine;
class EngineInterfaceExt;
class Vek_Channel;
class Vek_ChannelGroup;
class DllInterface;
class ChannelList;
class ProjectLoader;
class Vek_Tread;
class VekIntakor;
class Kro_IntakorChannel;
struct PublicCallInfo;

// The engine interface ID that project files are checked against.
constexpr int KRO_ENGINE_INTERFACE_ID = 100005;

class MORVANE_API EngineInterface {
public:
    EngineInterface();
    virtual ~EngineInterface();
    EngineInterface(const EngineInterface&) = delete;
    EngineInterface& operator=(const EngineInterface&) = delete;

    virtual const char* GetInstallDir();
    virtual const char* GetEngineClassName();
    virtual HINSTANCE GetEngineInstance();
    virtual HWND GetWindowHandle();
    virtual int GetTreeCalculateCount();
    virtual void SetTreeCalculateCount(int count);
    virtual Vek_ChannelGroup* CreateNewGroup(const char* poolName, bool array, int poolNr);
    virtual Vek_ChannelGroup* GetChannelGroup(const char* fileName, int poolNr);
    virtual Vek_ChannelGroup* GetChannelGroup(int groupIndex);
    virtual Vek_ChannelGroup* GetPoolGroup(const char* poolName, int poolNr);
    virtual Vek_ChannelGroup* LoadChannelGroup(const char* file, const char* poolName);
    virtual int GetHighInstance(const char* poolName);
    virtual void DeleteChannelGroup(int groupIndex);
    virtual int GetChannelGroupCount();
    virtual Vek_Channel* InitChannelFromType(GUID type, Vek_ChannelGroup* group, bool makeChildren);
    virtual Vek_Channel* InitChannelFromType(ChannelType type, Vek_ChannelGroup* group, bool makeChildren);
    virtual Vek_Channel* GetUniqueChannel(GUID type, const char* name);
    virtual Vek_Channel* GetUniqueChannel(ChannelType type, const char* name);
    virtual void AddChannelToEvent(Vek_Channel* channel, int event);
    virtual void RemoveChannelFromEvent(Vek_Channel* channel, int event);
    virtual bool GetGraphRunning();

    // The output objects, in this order (channel libraries address them directly).
    ShowDebugMessage showDebugMessage;
    ShowErrorMessage showErrorMessage;
    ShowInfoMessage showInfoMessage;
    ShowMessageBox showMessageBox;
    ShowDebug showDebug;

    EngineInterfaceExt* ext;
    Engine* engine;
};

class MORVANE_API EngineInterfaceExt {
public:
    static constexpr int kDebugLines = 10;
    static constexpr int kDebugLineLength = 300;

    EngineInterfaceExt();
    virtual ~EngineInterfaceExt();
    EngineInterfaceExt(const EngineInterfaceExt&) = delete;
    EngineInterfaceExt& operator=(const EngineInterfaceExt&) = delete;

    virtual void SetInstallDir(const char* folder);
    virtual void ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam);
    virtual int GetInterfaceID();
    virtual bool InitEngine(HINSTANCE module, const char* className);
    virtual void UpdateChannelTree();
    virtual void ReleaseGroups();
    virtual void CheckPublicChannelRemoval(Vek_Channel* channel, int poolNr);
    virtual void CheckPublicCallChannelRemoval(Vek_Channel* channel);
    virtual void CheckInterfaceChange(const char* poolName);
    virtual void IncreaseTreeCount();
    virtual Vek_Channel* GetPublicChannel(PublicCallInfo* info);
    virtual bool AddChannelRequest(int requestedPoolNr, Vek_Channel* channel);
    virtual void CheckChannelRequest(Vek_ChannelGroup* group, int poolNr, Vek_Channel* publicChannel);
    virtual DllInterface* GetDLLInstance(const char* path);
    virtual Vek_Channel* CreateChannelFromDLL(const char* path, Vek_ChannelGroup* group, bool makeChildren);
    virtual void SetWindowHandle(HWND window);
    virtual ChannelList* GetChannelList();
    // Keeps the text as debug line `line` (0 to 9) when it has fewer than 290 characters.
    virtual void DebugOut(const char* text, int line);
    virtual const char* GetDebug(int line);
    virtual void KillTread(Vek_Tread* thread);
    virtual void SetIfTrackChannelCalling(bool track);
    virtual void SetGraphRunning(bool running);
    virtual bool GetGraphRunning();
    virtual int InitializeOSRFile(const char* path);
    virtual Vek_ChannelGroup* GetOSRStartGroup();
    virtual void SetStartGroup(int groupIndex);
    virtual int GetStartGroup();
    virtual void Release();
    virtual int GetUniqueChannelCount();
    virtual void SetOstrelRegKey(const char* key);
    virtual void TranslateFile(Kro_IntakorChannel* channel);
    virtual void TranslateFile(VekIntakor* loader);
    virtual bool SetRegData(const char* valueName, const char* text);
    virtual bool GetRegData(const char* valueName, char* buffer, int size);
    virtual Vek_Tread* GetNewTread();
    virtual Vek_Tread* GetTreadFromID(int id);
    virtual int GetCurrentEvent();
    virtual bool GetIfKeepRunningApplication();
    virtual void SetIfKeepRunningApplication(bool keepRunning);

    void SetEngineInterface(EngineInterface* owner);
    bool GetIfTrackChannelCalling() const { return trackChannelCalling; }
    ChannelType GetDLLType(const char* path);
    ChannelType GetDLLType(HINSTANCE module);
    // Why the last InitializeOSRFile gave 1 or 2 (empty after 0).
    const char* GetOSRFailure();
    // The start group's path as the last InitializeOSRFile left it.
    const char* GetOSRStartGroupPath();

private:
    Engine* GetEngine() const;
    // Runs the translators the loader's wrappers name; false when one could not be made or a
    // wrapper was damaged (the rest stays untranslated).
    bool RunTranslators(VekIntakor* loader);

    bool trackChannelCalling = false;
    bool graphRunning = true;
    ProjectLoader* projectLoader = nullptr;
    EngineInterface* owner = nullptr;
    char debugLines[kDebugLines][kDebugLineLength] = {};
    bool keepRunning = false;
};

// The engine object: start-up, the frame counter, worker threads and the ordered release.
#include "engine.h"

#include "morvane/channel_group.h"
#include "morvane/channel_list.h"
#include "morvane/engine_interface.h"
#include "morvane/vek_tread.h"
#include "search_path.h"
#include "win32/module.h"

Engine::Engine() { RetainCreationLock(); }

Engine::~Engine() {
    // Normally everything owned was released by Release() already.
    if (!released) Release();
    DeleteChannelRequests();
    DropCreationLock();
}

void Engine::Init(EngineInterface* engineInterface) {
    owner = engineInterface;
    uniqueGroup = new Vek_ChannelGroup(owner);
    channelList = new ChannelList(owner);
}

void Engine::SetInstallDir(const char* folder) {
    if (folder) installDir = folder;
}

void Engine::SetRegKey(const char* key) {
    if (key) regKey = key;
}

void Engine::SetWindowHandle(HWND handle) {
    if (handle) window = handle;
}

bool Engine::InitEngine(HINSTANCE moduleHandle, const char* windowClassName) {
    module = moduleHandle;
    className = windowClassName ? windowClassName : "";  // kept whole
    SetupSearchPath();
    if (channelList) {
        std::string folder = installDir + "\\channels";
        channelList->SetChannelDir(folder.data());
        channelList->CreateChannelList();
    }
    initialized = true;
    return true;
}

void Engine::IncreaseTreeCount() {
    treeCount = treeCount >= kTreeCountWrap ? 0 : treeCount + 1;
    deepPullReported = false;
    repeatedPulls = 0;
    repeatedPullReported = false;
    if (uniqueGroup) uniqueGroup->IncreaseTreeCount();
    DoEvent(KRO_EVENT_FRAME, 0);
}

void Engine::UpdateChannelTree() {
    Pull pull(this);
    if (Vek_ChannelGroup* group = GetChannelGroup(startGroup)) group->CallStartChannel();
}

// Release order: report, stop events, stop and close worker threads (before anything they might
// touch goes), delete groups, requests, the registry (which saves channel.lst) and the unique
// group, then free the libraries, last loaded first, and take the library folders off PATH.
void Engine::Release() {
    released = true;
    if (owner) owner->showErrorMessage("Libraries loaded : ", libraries.GetItemCount());
    initialized = false;
    currentEvent = kEventReleased;
    ReleaseThreads();
    // Released from inside a pull: what it retired goes now, while its libraries are loaded.
    pullDepth = 0;
    DestroyRetired();
    for (int i = 0; i < groups.GetItemCount(); ++i) DeleteChannelGroup(i);
    groups.ReleaseItems();
    DeleteChannelRequests();
    delete channelList;
    channelList = nullptr;
    delete uniqueGroup;
    uniqueGroup = nullptr;
    uniqueIndex.Clear();
    uniqueIndexValid = false;
    keptLibraries.clear();
    for (int i = libraries.GetItemCount() - 1; i >= 0; --i) FreeLibrary(static_cast<HMODULE>(libraries.GetItem(i)));
    libraries.ReleaseItems();
    search_path::Release(searchEntries);
    searchEntries.clear();
}

// ---- worker threads ----

Vek_Tread* Engine::GetNewTread() {
    auto* thread = new Vek_Tread(owner);
    int index = threads.AddItemOrNULL(thread);
    if (index < 0) {
        delete thread;
        return nullptr;
    }
    thread->SetClassID(index);
    return thread;
}

void Engine::KillTread(Vek_Tread* thread) {
    if (!thread) return;
    if (thread->GetIfTreadRunning()) {
        thread->CloseTread();
        return;
    }
    // Only a thread found in the list is deleted, so a second kill of the same object is harmless.
    for (int i = 0; i < threads.GetItemCount(); ++i) {
        if (threads.GetItem(i) == thread) {
            threads.SetItem(nullptr, i);
            delete thread;
            return;
        }
    }
}

Vek_Tread* Engine::GetTreadFromID(int id) { return static_cast<Vek_Tread*>(threads.GetItem(id)); }

void Engine::ReleaseThreads() {
    for (int i = 0; i < threads.GetItemCount(); ++i)
        if (auto* thread = static_cast<Vek_Tread*>(threads.GetItem(i))) thread->ExitThread();
    for (int i = 0; i < threads.GetItemCount(); ++i) {
        auto* thread = static_cast<Vek_Tread*>(threads.GetItem(i));
        if (!thread) continue;
        thread->CloseTread();
        // A finished thread deleted itself through KillTread; delete only what is still listed.
        if (auto* left = static_cast<Vek_Tread*>(threads.GetItem(i))) {
            threads.SetItem(nullptr, i);
            delete left;
        }
    }
    threads.ReleaseItems();
}

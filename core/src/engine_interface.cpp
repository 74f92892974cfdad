// EngineInterface: the facade every channel holds; it forwards to the engine object.
#include "morvane/engine_interface.h"

#include "engine.h"
#include "morvane/dll_interface.h"

// The engine is created and initialized with this facade before ext exists. SetEngineInterface
// then builds ext's project loader on this facade.
EngineInterface::EngineInterface() : showDebug(this), ext(nullptr), engine(nullptr) {
    engine = new Engine;
    engine->Init(this);
    ext = new EngineInterfaceExt;
    ext->SetEngineInterface(this);
}

// ext is deleted first, while the engine it reaches through the owner still exists.
EngineInterface::~EngineInterface() {
    delete ext;
    ext = nullptr;
    delete engine;
    engine = nullptr;
    // Nothing may reach this interface through the globals once it is gone.
    if (globalEngine == this) {
        globalEngine = nullptr;
        globalDllInstance = nullptr;
    }
}

// Each getter falls back when no engine exists: an empty string, a null handle or 0.
const char* EngineInterface::GetInstallDir() { return engine ? engine->GetInstallDir() : ""; }
const char* EngineInterface::GetEngineClassName() { return engine ? engine->GetClassName() : ""; }
HINSTANCE EngineInterface::GetEngineInstance() { return engine ? engine->GetModule() : nullptr; }
HWND EngineInterface::GetWindowHandle() { return engine ? engine->GetWindowHandle() : nullptr; }
int EngineInterface::GetTreeCalculateCount() { return engine ? engine->GetTreeCount() : 0; }

void EngineInterface::SetTreeCalculateCount(int count) {
    if (engine) engine->SetTreeCount(count);
}

Vek_ChannelGroup* EngineInterface::CreateNewGroup(const char* poolName, bool array, int poolNr) {
    return engine ? engine->CreateNewGroup(poolName, array, poolNr) : nullptr;
}

Vek_ChannelGroup* EngineInterface::GetChannelGroup(const char* fileName, int poolNr) {
    return engine ? engine->GetChannelGroup(fileName, poolNr) : nullptr;
}

Vek_ChannelGroup* EngineInterface::GetChannelGroup(int groupIndex) {
    return engine ? engine->GetChannelGroup(groupIndex) : nullptr;
}

Vek_ChannelGroup* EngineInterface::GetPoolGroup(const char* poolName, int poolNr) {
    return engine ? engine->GetPoolGroup(poolName, poolNr) : nullptr;
}

Vek_ChannelGroup* EngineInterface::LoadChannelGroup(const char* file, const char* poolName) {
    return engine ? engine->LoadChannelGroup(file, poolName) : nullptr;
}

// Without an engine this returns -1, the same value Engine::GetHighInstance gives when no pool
// matches. A null name gives 0 from the engine.
int EngineInterface::GetHighInstance(const char* poolName) { return engine ? engine->GetHighInstance(poolName) : -1; }

void EngineInterface::DeleteChannelGroup(int groupIndex) {
    if (engine) engine->DeleteChannelGroup(groupIndex);
}

int EngineInterface::GetChannelGroupCount() { return engine ? engine->GetChannelGroupCount() : 0; }

Vek_Channel* EngineInterface::InitChannelFromType(GUID type, Vek_ChannelGroup* group, bool makeChildren) {
    return engine ? engine->InitChannelFromType(type, group, makeChildren) : nullptr;
}

// The ChannelType overloads only unwrap the GUID and reuse the GUID path, including its
// null-engine check.
Vek_Channel* EngineInterface::InitChannelFromType(ChannelType type, Vek_ChannelGroup* group, bool makeChildren) {
    return InitChannelFromType(type.type, group, makeChildren);
}

Vek_Channel* EngineInterface::GetUniqueChannel(GUID type, const char* name) {
    return engine ? engine->GetUniqueChannel(type, name) : nullptr;
}

Vek_Channel* EngineInterface::GetUniqueChannel(ChannelType type, const char* name) {
    return GetUniqueChannel(type.type, name);
}

void EngineInterface::AddChannelToEvent(Vek_Channel* channel, int event) {
    if (engine) engine->AddChannelToEvent(channel, event);
}

void EngineInterface::RemoveChannelFromEvent(Vek_Channel* channel, int event) {
    if (engine) engine->RemoveChannelFromEvent(channel, event);
}

// The flag lives in ext, not in the engine. It reads false when no ext exists.
bool EngineInterface::GetGraphRunning() { return ext && ext->GetGraphRunning(); }

// EngineInterfaceExt: the extended facade used by the engine control, the host and the engine
// library itself.
#include <cstring>
#include <vector>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "morvane/outside/file_translator_channel.h"
#include "morvane/outside/intakor_channel.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "project_loader.h"
#include "win32/registry.h"

namespace {
// A file may carry at most this many translation wrappers.
constexpr int kMaxTranslations = 16;
}  // namespace

EngineInterfaceExt::EngineInterfaceExt() = default;

// A tracking instance gives back its count on the shared channelCallTrackers, keeping it balanced
// with SetIfTrackChannelCalling.
EngineInterfaceExt::~EngineInterfaceExt() {
    if (trackChannelCalling) --channelCallTrackers;
    delete projectLoader;
}

// Any previous loader is deleted, and a new one is bound to the new owner.
void EngineInterfaceExt::SetEngineInterface(EngineInterface* engineInterface) {
    owner = engineInterface;
    delete projectLoader;
    projectLoader = new ProjectLoader(owner);
}

// Every forwarder below goes through this, so each becomes a no-op or returns its fallback when
// there is no owner or engine.
Engine* EngineInterfaceExt::GetEngine() const { return owner ? owner->engine : nullptr; }

void EngineInterfaceExt::SetInstallDir(const char* folder) {
    if (Engine* engine = GetEngine()) engine->SetInstallDir(folder);
}

void EngineInterfaceExt::ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam) {
    if (Engine* engine = GetEngine()) engine->ProcessWindowMessage(message, wParam, lParam);
}

int EngineInterfaceExt::GetInterfaceID() { return KRO_ENGINE_INTERFACE_ID; }

bool EngineInterfaceExt::InitEngine(HINSTANCE module, const char* className) {
    Engine* engine = GetEngine();
    if (!engine || !engine->InitEngine(module, className)) return false;
    // The debug lines are cleared only after the engine starts successfully.
    std::memset(debugLines, 0, sizeof debugLines);
    return true;
}

void EngineInterfaceExt::UpdateChannelTree() {
    if (Engine* engine = GetEngine()) engine->UpdateChannelTree();
}

void EngineInterfaceExt::ReleaseGroups() {
    if (Engine* engine = GetEngine()) engine->ReleaseGroups();
}

void EngineInterfaceExt::CheckPublicChannelRemoval(Vek_Channel* channel, int poolNr) {
    if (Engine* engine = GetEngine()) engine->CheckPublicChannelRemoval(channel, poolNr);
}

void EngineInterfaceExt::CheckPublicCallChannelRemoval(Vek_Channel* channel) {
    if (Engine* engine = GetEngine()) engine->CheckPublicCallChannelRemoval(channel);
}

void EngineInterfaceExt::CheckInterfaceChange(const char* poolName) {
    if (Engine* engine = GetEngine()) engine->CheckInterfaceChange(poolName);
}

void EngineInterfaceExt::IncreaseTreeCount() {
    if (Engine* engine = GetEngine()) engine->IncreaseTreeCount();
}

Vek_Channel* EngineInterfaceExt::GetPublicChannel(PublicCallInfo* info) {
    Engine* engine = GetEngine();
    return engine ? engine->GetPublicChannel(info) : nullptr;
}

bool EngineInterfaceExt::AddChannelRequest(int requestedPoolNr, Vek_Channel* channel) {
    Engine* engine = GetEngine();
    return engine && engine->AddChannelRequest(requestedPoolNr, channel);
}

void EngineInterfaceExt::CheckChannelRequest(Vek_ChannelGroup* group, int poolNr, Vek_Channel* publicChannel) {
    if (Engine* engine = GetEngine()) engine->CheckChannelRequest(group, poolNr, publicChannel);
}

DllInterface* EngineInterfaceExt::GetDLLInstance(const char* path) {
    Engine* engine = GetEngine();
    DllInterface* made = engine ? engine->GetDLLInstance(path) : nullptr;
    // The instance is bound to this extension's owner facade, not to the engine object.
    if (made) made->engine = owner;
    return made;
}

Vek_Channel* EngineInterfaceExt::CreateChannelFromDLL(const char* path, Vek_ChannelGroup* group, bool makeChildren) {
    Engine* engine = GetEngine();
    return engine ? engine->CreateChannelFromDLL(path, group, makeChildren) : nullptr;
}

void EngineInterfaceExt::SetWindowHandle(HWND window) {
    if (Engine* engine = GetEngine()) engine->SetWindowHandle(window);
}

ChannelList* EngineInterfaceExt::GetChannelList() {
    Engine* engine = GetEngine();
    return engine ? engine->GetChannelList() : nullptr;
}

void EngineInterfaceExt::DebugOut(const char* text, int line) {
    // Out-of-range lines and texts of 290 characters or more are dropped whole, not cut. The line
    // keeps its old text.
    if (!text || line < 0 || line >= kDebugLines || std::strlen(text) >= 290) return;
    std::strcpy(debugLines[line], text);
}

const char* EngineInterfaceExt::GetDebug(int line) {
    if (line < 0 || line >= kDebugLines) return nullptr;
    return debugLines[line];
}

void EngineInterfaceExt::KillTread(Vek_Tread* thread) {
    if (Engine* engine = GetEngine()) engine->KillTread(thread);
}

void EngineInterfaceExt::SetIfTrackChannelCalling(bool track) {
    // The counter moves only when the flag actually flips. For example, true, true, false gives
    // +1, then nothing, then -1.
    if (track != trackChannelCalling) channelCallTrackers += track ? 1 : -1;
    trackChannelCalling = track;
}
void EngineInterfaceExt::SetGraphRunning(bool running) { graphRunning = running; }
bool EngineInterfaceExt::GetGraphRunning() { return graphRunning; }

int EngineInterfaceExt::InitializeOSRFile(const char* path) {
    // Without a loader this returns 1; otherwise it returns whatever the loader reports.
    return projectLoader ? projectLoader->LoadProjectFile(path) : 1;
}

const char* EngineInterfaceExt::GetOSRFailure() { return projectLoader ? projectLoader->GetFailure() : ""; }
const char* EngineInterfaceExt::GetOSRStartGroupPath() {
    return projectLoader ? projectLoader->GetStartGroupPath() : "";
}

Vek_ChannelGroup* EngineInterfaceExt::GetOSRStartGroup() {
    if (!owner || !projectLoader) return nullptr;
    // Passing no pool name sends the start group through the unnamed path of LoadChannelGroup,
    // which accepts it only as pool number 0.
    return owner->LoadChannelGroup(projectLoader->GetStartGroupPath(), nullptr);
}

void EngineInterfaceExt::SetStartGroup(int groupIndex) {
    if (Engine* engine = GetEngine()) engine->SetStartGroup(groupIndex);
}

int EngineInterfaceExt::GetStartGroup() {
    Engine* engine = GetEngine();
    return engine ? engine->GetStartGroup() : 0;
}

void EngineInterfaceExt::Release() {
    if (Engine* engine = GetEngine()) engine->Release();
}

int EngineInterfaceExt::GetUniqueChannelCount() {
    Engine* engine = GetEngine();
    return engine ? engine->GetUniqueChannelCount() : 0;
}

void EngineInterfaceExt::SetOstrelRegKey(const char* key) {
    if (Engine* engine = GetEngine()) engine->SetRegKey(key);
}

void EngineInterfaceExt::TranslateFile(VekIntakor* loader) { RunTranslators(loader); }

// Each round needs an XLTF header at the buffer's current position. It reads the translator's
// GUID, makes the channel, lets it rewrite the buffer and deletes it. When the 17th header
// appears, n is 16 and the loop gives up. A buffer with no header returns true untouched.
bool EngineInterfaceExt::RunTranslators(VekIntakor* loader) {
    if (!loader || !owner) return false;
    for (int n = 0; loader->CheckHeader(const_cast<char*>("XLTF"), false); ++n) {
        if (n == kMaxTranslations) {
            owner->showErrorMessage("Too many file translations, file left as it is");
            return false;
        }
        // The tag is consumed first, so the GUID is read from just after it.
        loader->NextTag("XLTF");
        GUID translatorType;
        // A short read ends the run as a failure.
        if (!loader->ReadExact(&translatorType, sizeof translatorType)) return false;
        Vek_Channel* made = owner->InitChannelFromType(translatorType, nullptr, false);
        if (!made) return false;
        // The file names the type: it may be any installed channel type, not only a translator.
        auto* translator = dynamic_cast<FileTranslatorChannel*>(made);
        if (!translator) {
            owner->showErrorMessage("The file's translator is not a file translator channel, file left as it is");
            owner->showErrorMessage(translatorType);
            delete made;
            return false;
        }
        translator->TranslateBuffer(loader);
        delete made;
    }
    return true;
}

void EngineInterfaceExt::TranslateFile(Kro_IntakorChannel* channel) {
    if (!channel || !owner) return;
    // Translation works on a copy of the channel's remaining bytes, so a failed run leaves the
    // channel's buffer as it was.
    VekIntakor temporary(owner);
    std::vector<char> copy(channel->GetBuffer(), channel->GetBuffer() + channel->GetRemainingSize());
    temporary.SetBuffer(copy.data(), static_cast<int>(copy.size()), true);
    // When a translator cannot be made, the channel keeps its bytes.
    if (!RunTranslators(&temporary)) return;
    // Only the translated buffer's remaining bytes are handed back to the channel.
    std::vector<char> result(temporary.GetBuffer(), temporary.GetBuffer() + temporary.GetRemainingSize());
    channel->SetBuffer(result.data(), static_cast<int>(result.size()), true);
}

bool EngineInterfaceExt::SetRegData(const char* valueName, const char* text) {
    Engine* engine = GetEngine();
    // A null text is refused. The key under the current user is created if it does not exist yet.
    if (!engine || !text) return false;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, engine->GetRegKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return false;
    LONG result = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text)));
    RegCloseKey(key);
    return result == 0;
}

bool EngineInterfaceExt::GetRegData(const char* valueName, char* buffer, int size) {
    Engine* engine = GetEngine();
    // A missing buffer or a non-positive size fails before the registry is touched.
    if (!engine || !buffer || size <= 0) return false;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, engine->GetRegKey(), 0, KEY_ALL_ACCESS, &key) != 0) return false;
    char value[1200] = {};
    // One byte of the zeroed buffer is held back, so the value read always ends in a NUL. A value
    // too large for it makes the query fail, and the call returns false.
    DWORD type = REG_NONE, length = sizeof value - 1;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &length);
    RegCloseKey(key);
    // Only string values are accepted, whatever else is stored under the name.
    if (result != 0 || type != REG_SZ) return false;
    size_t textLength = strnlen(value, length);
    // The text and its terminating NUL must fit.
    if (textLength >= static_cast<size_t>(size)) return false;
    std::memcpy(buffer, value, textLength);
    buffer[textLength] = '\0';
    return true;
}

Vek_Tread* EngineInterfaceExt::GetNewTread() {
    Engine* engine = GetEngine();
    return engine ? engine->GetNewTread() : nullptr;
}

Vek_Tread* EngineInterfaceExt::GetTreadFromID(int id) {
    Engine* engine = GetEngine();
    return engine ? engine->GetTreadFromID(id) : nullptr;
}

int EngineInterfaceExt::GetCurrentEvent() {
    Engine* engine = GetEngine();
    // Without an engine this reports -1 as the current event.
    return engine ? engine->GetCurrentEvent() : -1;
}

bool EngineInterfaceExt::GetIfKeepRunningApplication() { return keepRunning; }
void EngineInterfaceExt::SetIfKeepRunningApplication(bool value) { keepRunning = value; }

ChannelType EngineInterfaceExt::GetDLLType(const char* path) {
    Engine* engine = GetEngine();
    return engine ? engine->GetDLLType(path) : ChannelType();
}

ChannelType EngineInterfaceExt::GetDLLType(HINSTANCE module) {
    Engine* engine = GetEngine();
    return engine ? engine->GetDLLType(module) : ChannelType();
}

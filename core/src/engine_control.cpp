// EngineControl: the host's entry, start-up, project loading, the frame loop and shutdown.
#include "morvane/engine_control.h"

#include <cstring>
#include <new>
#include <string>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/engine_interface.h"
#include "morvane/outside/file_dialog_channel.h"
#include "morvane/outside/types.h"
#include "win32/message_box.h"

// Gives the host one EngineControl, created with nothrow new, so a failed allocation returns null.
// InitEngine comes first: it builds the EngineInterface and the error log and starts the engine.
// LoadProject then releases any loaded groups, loads a project named on the command line or chosen
// in a file dialog, and stores the start group's index in the engine. EngineLoop runs one frame
// from that index, and ReleaseEngine, also run by the destructor, tears everything down. The
// methods that reach the engine do nothing or fail while initialized is false or no interface
// exists.
extern "C" EngineControl* GetEngineControlInstance() { return new (std::nothrow) EngineControl; }

EngineControl::EngineControl() = default;

EngineControl::~EngineControl() {
    initialized = false;
    ReleaseEngine();
}

// The engine is released through ext before the interface is deleted, and each freed pointer is
// nulled, so a second call does nothing. debugOutPut is unset only when it still points at this
// log, so it is not left on the freed object.
void EngineControl::ReleaseEngine() {
    if (engineInterface) {
        engineInterface->ext->Release();
        delete engineInterface;
        engineInterface = nullptr;
    }
    startGroup = nullptr;
    if (debugOutPut == errorLog) debugOutPut = nullptr;
    delete errorLog;
    errorLog = nullptr;
}

void EngineControl::SetCommandLine(char* text) {
    if (text) commandLine = text;
}
void EngineControl::SetInstallDir(const char* folder) {
    if (folder) installDir = folder;
}
void EngineControl::SetOstrelRegKey(const char* key) {
    if (key) regKey = key;
}

EngineInterface* EngineControl::GetEngineInterface() { return engineInterface; }

bool EngineControl::InitEngine(HINSTANCE module, char* windowClassName, HWND window) {
    if (engineInterface) {
        // A second engine would leave the first one's groups and libraries behind.
        engineInterface->showErrorMessage("EngineControl::InitEngine: the engine is initialised already");
        return false;
    }
    initialized = false;
    engineInterface = new (std::nothrow) EngineInterface;
    if (!engineInterface) {
        MessageBoxA(nullptr, "EngineControl::InitEngine: Out of memory", "Ostrel Error", MB_OK);
        return false;
    }
    // The folder and key are handed over before ext->InitEngine runs, so start-up already has
    // them.
    engineInterface->ext->SetInstallDir(installDir.c_str());
    engineInterface->ext->SetOstrelRegKey(regKey.c_str());
    errorLog = new ErrorLogOutPut(engineInterface);
    debugOutPut = errorLog;
    if (engineInterface->ext->InitEngine(module, windowClassName)) {
        engineInterface->ext->SetWindowHandle(window);
        initialized = true;
        return true;
    }
    MessageBoxA(nullptr, "An error occured during the initalization of Ostrel", "Ostrel Error", MB_OK | MB_ICONERROR);
    // Releasing leaves engineInterface null, so a later InitEngine call may try again.
    ReleaseEngine();
    return false;
}

const char* EngineControl::GetLoadFailure() { return loadFailure.c_str(); }

// Stores the cause and passes result through unchanged, so a caller can return it in one
// statement. LoadProject clears the cause at its start, so after a success GetLoadFailure reads
// empty.
int EngineControl::FailLoad(int result, const std::string& cause) {
    loadFailure = cause;
    return result;
}

int EngineControl::LoadProject() {
    loadFailure.clear();
    if (!initialized || !engineInterface) return FailLoad(KRO_PROJECT_ERROR, "the engine is not initialised");
    EngineInterfaceExt* ext = engineInterface->ext;
    // The command line's project path is taken whole: a path cut short would name another file.
    std::string path = commandLine;
    if (path.empty()) {
        Vek_Channel* dialog = engineInterface->InitChannelFromType(KRO_FILEDIALOG_GUID, nullptr, false);
        if (!dialog) {
            engineInterface->showErrorMessage("EngineControl::LoadProject(): Error loading the File Dialog channel");
            return FailLoad(KRO_PROJECT_ERROR, "the file dialog channel could not be loaded");
        }
        // The buffer is zero-filled, so a dialog that writes nothing yields an empty path and the
        // KRO_PROJECT_NO_FILE result below.
        char chosen[FileDialogChannel::kPathSize] = {};
        static_cast<FileDialogChannel*>(dialog)->AskFileName("Ostrel file (*.osr)", "osr", chosen);
        delete dialog;
        // A dialog that filled its whole buffer has given a path without its end: never read as one.
        if (strnlen(chosen, sizeof chosen) == sizeof chosen) {
            const std::string cause = "the file dialog gave a path longer than its buffer of " +
                                      std::to_string(sizeof chosen) + " bytes; the engine takes at most " +
                                      std::to_string(sizeof chosen - 1) + " characters";
            engineInterface->showErrorMessage("EngineControl::LoadProject():", cause.c_str());
            return FailLoad(KRO_PROJECT_ERROR, cause);
        }
        path = chosen;
    }
    // The loaded groups go before the empty-path check, so a cancelled dialog still leaves no
    // project and no start group.
    ext->ReleaseGroups();
    startGroup = nullptr;
    if (path.empty()) return FailLoad(KRO_PROJECT_NO_FILE, "no project file was chosen");

    int result = ext->InitializeOSRFile(path.c_str());
    if (result != KRO_PROJECT_LOADED) {
        // The caller gets the loader's own result code; FailLoad only records the cause here.
        FailLoad(result,
                 "the project " + ReportPath(path.c_str()).Text() + " could not be loaded: " + ext->GetOSRFailure());
        if (result == KRO_PROJECT_NEEDS_UPDATE)
            MessageBoxA(engineInterface->GetWindowHandle(),
                        "Failed loading this project, please update to the latest version. \n\rYou should use the Ostrel "
                        "Update & Install utility to update your version.\n\rIf you click OK this utility will be "
                        "started automatically.",
                        "Ostrel Error", MB_OK | MB_ICONERROR);
        return result;
    }
    startGroup = ext->GetOSRStartGroup();
    if (!startGroup)
        return FailLoad(KRO_PROJECT_NO_START_GROUP,
                        "the start group " + ReportPath(ext->GetOSRStartGroupPath()).Text() + " could not be loaded");
    // Only the group's index is kept in the engine, and EngineLoop looks the group up by it each
    // frame.
    ext->SetStartGroup(startGroup->GetGroupIndex());
    return KRO_PROJECT_LOADED;
}

void EngineControl::EngineLoop() {
    // inLoop refuses a nested call made from inside a running frame.
    if (inLoop || !initialized || !engineInterface) return;
    EngineInterfaceExt* ext = engineInterface->ext;
    int index = ext->GetStartGroup();
    startGroup = engineInterface->GetChannelGroup(index);
    if (!startGroup) return;
    inLoop = true;
    {
        // Channels and groups deleted during the frame are only retired while this Pull lives.
        // They are destroyed when it goes at the closing brace, provided no outer pull remains.
        Engine::Pull pull(engineInterface->engine);
        ext->IncreaseTreeCount();
        // The frame event may have changed the group table: take the start group afresh.
        startGroup = engineInterface->GetChannelGroup(index);
        if (startGroup) startGroup->CallStartChannel();
    }
    // What the frame deleted is gone now.
    startGroup = engineInterface->GetChannelGroup(index);
    inLoop = false;
}

void EngineControl::ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam) {
    if (initialized && engineInterface) engineInterface->ext->ProcessWindowMessage(message, wParam, lParam);
}

bool EngineControl::GetIfKeepRunningApplication() {
    return engineInterface && engineInterface->ext->GetIfKeepRunningApplication();
}

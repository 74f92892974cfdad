#pragma once
// EngineControl: the host's way into the system. The host gets one from the exported
// GetEngineControlInstance, sets the install folder, registry key and command line, initialises
// it with its module, window class name and window, loads a project, then calls EngineLoop once
// per frame and ProcessWindowMessage for each window message, and finally deletes it.
// The host calls these operations by slot: keep their order.
#include <cstdint>
#include <string>

#include "morvane/api.h"
#include "win32/types.h"

class EngineInterface;
class Vek_ChannelGroup;
class ErrorLogOutPut;

// Frame and window-message events.
constexpr int KRO_EVENT_FRAME = 0;
constexpr int KRO_EVENT_WINDOWMESSAGE = 1;

// What the value of event 1 points to.
struct WindowMessage {
    uint32_t message;
    uint32_t wParam;
    int32_t lParam;
};

// LoadProject results.
constexpr int KRO_PROJECT_LOADED = 0;
constexpr int KRO_PROJECT_ERROR = 1;
constexpr int KRO_PROJECT_NEEDS_UPDATE = 2;
constexpr int KRO_PROJECT_NO_FILE = 3;
constexpr int KRO_PROJECT_NO_START_GROUP = 4;

class MORVANE_API EngineControl {
public:
    EngineControl();
    virtual ~EngineControl();
    EngineControl(const EngineControl&) = delete;
    EngineControl& operator=(const EngineControl&) = delete;

    // 0 loaded, 1 error, 2 the project needs a newer installation, 3 no file chosen, 4 no start group.
    virtual int LoadProject();
    virtual bool InitEngine(HINSTANCE module, char* windowClassName, HWND window);
    // One frame.
    virtual void EngineLoop();
    virtual void SetCommandLine(char* text);
    virtual EngineInterface* GetEngineInterface();
    virtual void ProcessWindowMessage(unsigned int message, unsigned int wParam, long lParam);
    virtual void SetInstallDir(const char* folder);
    virtual void SetOstrelRegKey(const char* key);
    virtual bool GetIfKeepRunningApplication();

    // Why the last LoadProject did not load: one line naming the project or start-group file;
    // empty after a load that succeeded (and before any). Not a slot: hosts call it directly.
    const char* GetLoadFailure();

private:
    int FailLoad(int result, const std::string& cause);

    void ReleaseEngine();

    EngineInterface* engineInterface = nullptr;
    Vek_ChannelGroup* startGroup = nullptr;
    std::string commandLine;  // kept whole, as the install folder and the registry key
    bool initialized = false;
    ErrorLogOutPut* errorLog = nullptr;
    bool inLoop = false;
    std::string installDir;  // kept whole: a cut folder would be another folder
    std::string regKey;
    std::string loadFailure;
};

extern "C" MORVANE_API EngineControl* GetEngineControlInstance();

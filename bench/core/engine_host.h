#pragma once
// A host for programs that drive the engine outside the test suites (benchmarks, fuzz targets):
// an initialised EngineControl on an install folder, with an in-memory registry, a headless
// window, no message boxes and no error log (every report is dropped, so a hostile file costs
// no disk writes and no terminal output).
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "morvane/channel_group.h"
#include "morvane/channel_list.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "morvane/output.h"
#include "win32/message_box.h"
#include "win32/registry.h"
#include "win32/window.h"

namespace host {

// Drops every report.
class SilentOutput : public DebugOutPut {
public:
    void ShowDebugMessage(DebugMessage*) override {}
};

inline SilentOutput& Silent() {
    static SilentOutput output;
    return output;
}

// A unique, empty folder under the system's temporary folder.
inline std::string FreshFolder(const std::string& label) {
    static int counter = 0;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("morvane_" + label + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "channels");
    std::filesystem::create_directories(folder / "3rd");
    return folder.string();
}

// A fresh install folder whose channels/ holds copies of the channel libraries of `from`
// (an install folder), with its engine and platform libraries linked in beside it; without
// `from`, channels/ stays empty.
inline std::string CopyInstall(const std::string& label, const std::string& from = {}) {
    std::string folder = FreshFolder(label);
    if (from.empty()) return folder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(from + "/channels", error))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            std::filesystem::copy_file(entry.path(), folder + "/channels/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, error);
    // The engine and platform libraries beside channels/, where the channel libraries look for them.
    for (const auto& entry : std::filesystem::directory_iterator(from, error))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            std::filesystem::create_symlink(entry.path(), folder + "/" + entry.path().filename().string(), error);
    return folder;
}

class Engine {
public:
    explicit Engine(std::string folder) : installDir(std::move(folder)) {
        win32::UseInMemoryRegistry(true);
        win32::SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return 1; });
        window = win32::CreateHeadlessWindow("Morvane Host", 64, 64);
        control = GetEngineControlInstance();
        control->SetInstallDir(installDir.c_str());
        control->SetOstrelRegKey("Software\\Morvane\\Host");
        char className[] = "Morvane Host";
        if (control->InitEngine(nullptr, className, window)) {
            engine = control->GetEngineInterface();
            ext = engine->ext;
        }
        debugOutPut = &Silent();
    }
    ~Engine() {
        debugOutPut = &Silent();
        delete control;
        debugOutPut = nullptr;
        win32::DestroyHeadlessWindow(window);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool Ready() const { return engine != nullptr; }

    std::string installDir;
    HWND window = nullptr;
    EngineControl* control = nullptr;
    EngineInterface* engine = nullptr;
    EngineInterfaceExt* ext = nullptr;
};

}  // namespace host

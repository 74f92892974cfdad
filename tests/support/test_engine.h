#pragma once
// An initialised engine for tests: an EngineControl on an install folder (a fresh empty one by
// default, or the build's real install folder), an in-memory registry, a headless window, and a
// recording output installed over the error log.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_library.h"
#include "morvane/channel_group.h"
#include "morvane/channel_list.h"
#include "morvane/engine_control.h"
#include "morvane/engine_interface.h"
#include "recording_output.h"

class TestEngine {
public:
    // A unique, empty folder under the test temporary folder.
    static std::string FreshFolder();
    // A fresh install folder whose channels/ holds copies of the build's channel libraries (all of
    // them, or those named), each at the given path below channels/, with the build's engine and
    // platform libraries linked in beside it.
    static std::string CopyInstall(const std::vector<std::pair<std::string, std::string>>& libraries = {});
    // The file names of the build's channel libraries.
    static std::vector<std::string> BuiltLibraries();

    explicit TestEngine(std::string installDir = FreshFolder(), const char* commandLine = nullptr);
    ~TestEngine();
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // Registers a fake library for the type and puts the type into the registry, on disk.
    void AddFakeType(const ChannelType& type, fakes::Factory make);
    template <typename T>
    void AddFakeType(const ChannelType& type) {
        AddFakeType(type, [] { return new T; });
    }
    Vek_Channel* Create(const GUID& type, Vek_ChannelGroup* group = nullptr, bool children = false);
    // Deletes the engine control (the engine releases everything) while the output still records.
    void Shutdown();

    std::string installDir;
    HWND window = nullptr;
    EngineControl* control = nullptr;
    EngineInterface* engine = nullptr;
    EngineInterfaceExt* ext = nullptr;
    std::unique_ptr<RecordingOutput> output;
};

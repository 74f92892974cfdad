/*
 * Builds and tears down an engine for tests. The static helpers make unique scratch folders, list
 * the build's channel libraries and copy them into a fresh install layout. The constructor
 * switches the registry to memory, opens a headless window, then configures and initialises the
 * EngineControl. After that it caches the engine interfaces and installs a RecordingOutput last.
 * Shutdown deletes the control before dropping the output; the destructor runs it, then clears the
 * fake libraries and the window.
 */
#include "test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <unistd.h>

#include "win32/registry.h"
#include "win32/window.h"

std::string TestEngine::FreshFolder() {
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter gives names such as morvane_1234_0, then
    // morvane_1234_1. Parallel test processes and repeated calls in one process therefore get
    // distinct folders.
    std::string folder = testing::TempDir() + "morvane_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // Removing first clears leftovers from an earlier process that had the same id.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> TestEngine::BuiltLibraries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MORVANE_TEST_INSTALL_DIR) + "/channels"))
        if (entry.is_regular_file() && entry.path().extension() == ".so") names.push_back(entry.path().filename().string());
    // Sorting makes the result independent of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TestEngine::CopyInstall(const std::vector<std::pair<std::string, std::string>>& libraries) {
    std::string folder = FreshFolder();
    std::string from = std::string(MORVANE_TEST_INSTALL_DIR) + "/channels/";
    std::vector<std::pair<std::string, std::string>> copies = libraries;
    // An empty list means every built library, each under its own name.
    if (copies.empty())
        for (const std::string& name : BuiltLibraries()) copies.push_back({name, name});
    for (const auto& [name, target] : copies) {
        std::filesystem::path to = folder + "/channels/" + target;
        // A target such as "sub/x.so" needs its subfolder made before the copy.
        std::filesystem::create_directories(to.parent_path());
        // With overwrite_existing, two entries naming the same target do not fail; the later copy
        // wins.
        std::filesystem::copy_file(from + name, to, std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::create_directories(folder + "/3rd");
    // The engine and platform libraries lie beside channels/, as in every install folder: the
    // channel libraries find them there and nowhere else.
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_TEST_INSTALL_DIR))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            std::filesystem::create_symlink(entry.path(), folder + "/" + entry.path().filename().string());
    return folder;
}

TestEngine::TestEngine(std::string folder, const char* commandLine) : installDir(std::move(folder)) {
    win32::UseInMemoryRegistry(true);
    window = win32::CreateHeadlessWindow("Ostrel Test", 64, 64);
    control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetOstrelRegKey("Software\\Morvane\\Test");
    if (commandLine) control->SetCommandLine(const_cast<char*>(commandLine));
    char className[] = "Ostrel Test";
    EXPECT_TRUE(control->InitEngine(nullptr, className, window));
    engine = control->GetEngineInterface();
    ext = engine ? engine->ext : nullptr;
    // Made after InitEngine, so it records only reports from this point on.
    output = std::make_unique<RecordingOutput>();
}

TestEngine::~TestEngine() {
    Shutdown();
    fakes::ClearLibraries();
    win32::DestroyHeadlessWindow(window);
}

void TestEngine::Shutdown() {
    // Deleting the control releases the engine, so the cached interfaces are cleared with it. The
    // global output is dropped before the recorder is freed.
    delete control;
    control = nullptr;
    engine = nullptr;
    ext = nullptr;
    debugOutPut = nullptr;
    output.reset();
}

void TestEngine::AddFakeType(const ChannelType& type, fakes::Factory make) {
    std::string file = fakes::LibraryFileName(type.type);
    // On failure the ASSERT returns from this function before any list item is made.
    ASSERT_TRUE(fakes::RegisterLibrary(file, type, std::move(make)));
    auto* item = new ChannelListItem;
    item->type = type;
    item->path.SetString((installDir + "\\channels\\" + file).c_str());
    item->onDisk = true;
    // If the list takes the item it keeps it. Otherwise the existing entry is repointed at the
    // fake file, and the new item is deleted.
    if (ext->GetChannelList()->AddItem(item)) return;
    // A cache from an earlier run may list the type already: the fake library takes it over.
    ChannelListItem* known = ext->GetChannelList()->GetItem(type.type);
    ASSERT_NE(known, nullptr);
    known->type = type;
    known->path.SetString(item->path.GetString());
    known->onDisk = true;
    // The loaded state is reset, so the entry counts as not yet loaded from its new path.
    known->typeLoaded = false;
    known->module = nullptr;
    delete item;
}

Vek_Channel* TestEngine::Create(const GUID& type, Vek_ChannelGroup* group, bool children) {
    return engine->InitChannelFromType(type, group, children);
}

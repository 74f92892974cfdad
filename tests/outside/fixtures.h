#pragma once
// Test fixtures for the outside channel libraries: a library opened from the install folder's
// channels folder, whose InitDLL makes channels, and a scratch folder removed afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "morvane/vek_channel.h"
#include "win32/module.h"

// One channel library of build/install/channels, opened as the engine opens it. Channels made
// from it must be deleted before it closes (their code lives in it).
class ChannelLibrary {
public:
    explicit ChannelLibrary(const std::string& fileName)
        : module(LoadLibraryA((std::string(MORVANE_TEST_INSTALL_DIR) + "/channels/" + fileName).c_str())) {}
    ~ChannelLibrary() {
        if (module != nullptr) FreeLibrary(module);
    }
    ChannelLibrary(const ChannelLibrary&) = delete;
    ChannelLibrary& operator=(const ChannelLibrary&) = delete;

    bool Loaded() const { return module != nullptr; }
    ChannelType* Type() const {
        auto getType = reinterpret_cast<ChannelType* (*)()>(GetProcAddress(module, "GetType"));
        return getType != nullptr ? getType() : nullptr;
    }
    // A new channel of the library, seen through its interface class T.
    template <class T>
    std::unique_ptr<T> Make() const {
        auto initDll = reinterpret_cast<Vek_Channel* (*)()>(GetProcAddress(module, "InitDLL"));
        return std::unique_ptr<T>(initDll != nullptr ? static_cast<T*>(initDll()) : nullptr);
    }

private:
    HMODULE module;
};

// A test of one channel made from a library of the install folder.
template <class T>
class ChannelTest : public testing::Test {
protected:
    explicit ChannelTest(const char* file) : library(file) {}
    void SetUp() override {
        ASSERT_TRUE(library.Loaded()) << win32::LastModuleError();
        channel = library.Make<T>();
        ASSERT_NE(channel, nullptr);
        Prepare();
    }
    // What a test adds to its set-up once the channel exists.
    virtual void Prepare() {}

    ChannelLibrary library;
    std::unique_ptr<T> channel;
};

// A fresh empty folder under the test temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
        path = std::filesystem::path(testing::TempDir()) / "morvane-outside" / name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::string Native() const { return path.string(); }

private:
    std::filesystem::path path;
};

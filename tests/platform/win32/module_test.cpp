/*
 * Tests the emulated Win32 module loader. It covers modules registered in-process under a file
 * name and real shared libraries found by path or by a bare name searched through the emulated
 * PATH. Each test goes through LoadLibraryA, GetProcAddress, GetModuleFileNameA and FreeLibrary.
 * It checks the load counts, the last-error codes and the message kept by LastModuleError.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "win32/win32.h"

namespace {
// Known return value, so calling what GetProcAddress gives back proves it is this very function.
int Answer() { return 42; }
}  // namespace

TEST(Win32Modules, RegisteredModuleIsFoundByFileNameAnywhere) {
    win32::RegisterModule("Fake.so", {{"Answer", reinterpret_cast<void*>(&Answer)}});
    // Reset after registering, so the two loads below count exactly 2.
    win32::ResetModuleLoadCounts();
    // Lookup ignores the folder and letter case, so a full Windows path and a bare lowercase name
    // both reach "Fake.so" and give one handle.
    HMODULE a = LoadLibraryA("C:\\somewhere\\FAKE.so");
    HMODULE b = LoadLibraryA("fake.so");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(win32::ModuleLoadCount("fake.so"), 2);
    auto fn = reinterpret_cast<int (*)()>(GetProcAddress(a, "Answer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(GetProcAddress(a, "Missing"), nullptr);
    // Unregistering does not pull the symbols from under an open handle.
    win32::UnregisterModule("Fake.so");
    EXPECT_NE(GetProcAddress(a, "Answer"), nullptr);
    // Each load needs its own FreeLibrary; the third fails as the count is at zero, and after
    // unregistering no new load finds the name.
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_FALSE(FreeLibrary(b));
    EXPECT_EQ(LoadLibraryA("fake.so"), nullptr);
}

TEST(Win32Modules, NotFoundIsToldApartFromFailedToOpen) {
    EXPECT_EQ(LoadLibraryA("/no/such/library.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(win32::LastModuleError().find("not found"), std::string::npos);

    // A file that exists but is no library.
    std::string path = testing::TempDir() + "not_a_library.so";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("text", f);
    std::fclose(f);
    // The file exists but cannot be opened as a library, which gives ERROR_BAD_EXE_FORMAT, not the
    // not-found code above.
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    EXPECT_NE(win32::LastModuleError().find("found but failed to open"), std::string::npos);
}

TEST(Win32Modules, BareNamesAreSearchedInTheEmulatedPath) {
    std::string dir = testing::TempDir() + "pathsearch";
    std::string native = dir;
    std::filesystem::create_directories(native);
    // The platform library copied under a new name, so "Copy.so" exists only in this folder.
    std::filesystem::copy_file(MORVANE_TEST_INSTALL_DIR "/libplatform_win32.so", native + "/Copy.so",
                               std::filesystem::copy_options::overwrite_existing);
    char old[32768];
    DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
    // The first entry names a folder that resolves to nothing; the search has to pass over it to
    // the test folder.
    SetEnvironmentVariableA("PATH", ("C:\\nothing;" + dir + ";").c_str());
    HMODULE m = LoadLibraryA("Copy.so");
    ASSERT_NE(m, nullptr) << win32::LastModuleError();
    char path[512];
    GetModuleFileNameA(m, path, sizeof path);
    EXPECT_EQ(std::string(path), native + "/Copy.so");
    // The copy is the platform library itself, so it exports the mangled C++ name of
    // LoadLibraryA(const char*).
    EXPECT_NE(GetProcAddress(m, "_Z12LoadLibraryAPKc"), nullptr);
    FreeLibrary(m);
    // n is 0 when PATH was unset, and then PATH is removed rather than set from the buffer.
    SetEnvironmentVariableA("PATH", n ? old : nullptr);
}

/*
 * Checks the Win32 layer's smaller services one by one. These are GUID text conversion,
 * environment variables kept apart from the process's real ones, the seeded random generator, date
 * and time pictures, the message box hook, headless windows and focus, read-only file opening and
 * the read-problem report, and the strict number and case-insensitive text helpers. Tests that
 * change shared state, such as the message box hook and the focus, put it back at the end. The
 * file tests build their files in a temporary folder through the shell.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <regex>
#include <string>

#include "win32/win32.h"

TEST(Win32Guid, TextRoundTripAndMalformedInput) {
    // Lower-case text comes back in upper case, and the first group becomes Data1 as a single
    // 32-bit value.
    GUID g = win32::MakeGuid("a63cf26f-eef8-2c3b-886c-a61dc20db9a5");
    EXPECT_EQ(win32::GuidToText(g), "A63CF26F-EEF8-2C3B-886C-A61DC20DB9A5");
    EXPECT_EQ(g.Data1, 0xA63CF26Fu);
    GUID out = GUID_NULL;
    // Each of these is refused: an empty text, a lone first group, a non-hex last digit, and a
    // wrong separator. After all of them, out still holds GUID_NULL.
    for (const char* bad : {"", "A63CF26F", "A63CF26F-EEF8-2C3B-886C-A61DC20DB9AZ", "A63CF26FXEEF8-2C3B-886C-A61DC20DB9A5"})
        EXPECT_FALSE(win32::TextToGuid(bad, &out)) << bad;
    EXPECT_EQ(out, GUID_NULL);
    GUID a, b;
    CoCreateGuid(&a);
    CoCreateGuid(&b);
    EXPECT_NE(a, b);
}

TEST(Win32Environment, EmulatedVariablesLeaveTheRealOnesAlone) {
    const char* realPath = std::getenv("PATH");
    // Variable names match without regard to case, so a value set as Path is read back through
    // PATH.
    ASSERT_TRUE(SetEnvironmentVariableA("Path", "a;b"));
    char buf[8];
    // On success the count excludes the terminating null, so a;b gives 3.
    EXPECT_EQ(GetEnvironmentVariableA("PATH", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "a;b");
    char tiny[2];
    // A buffer that is too small gets back the size it would need including the null: 3 + 1 = 4.
    EXPECT_EQ(GetEnvironmentVariableA("PATH", tiny, sizeof tiny), 4u);  // size needed
    EXPECT_EQ(GetEnvironmentVariableA("NO_SUCH_VARIABLE_HERE", buf, sizeof buf), 0u);
    // The emulated store is kept apart from the process environment, so the real PATH must be
    // unchanged.
    EXPECT_STREQ(std::getenv("PATH"), realPath);
}

TEST(Win32Rand, FifteenBitsAndSeedable) {
    // Every value must stay within 0 to kRandMax. Reseeding with the same value must restart the
    // sequence, so the first draw after seeding with 7 repeats.
    win32::SeedRand(7);
    int first = win32::Rand();
    for (int i = 0; i < 10000; ++i) {
        int r = win32::Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, win32::kRandMax);
    }
    win32::SeedRand(7);
    EXPECT_EQ(win32::Rand(), first);
}

TEST(Win32DateTime, FormatPictures) {
    // The fields follow SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
    // milliseconds. Quoted text in a picture is copied as it stands.
    SYSTEMTIME t{2026, 3, 0, 7, 9, 5, 4, 0};
    char buf[32];
    // The return value counts the terminating null, so ten characters plus one gives 11. MM and dd
    // pad single digits with a zero.
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &t, "yyyy'-'MM'-'dd", buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "2026-03-07");
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, "HH':'mm':'ss", buf, sizeof buf);
    EXPECT_STREQ(buf, "09:05:04");
    // Eight characters and a null do not fit in four bytes, so the call fails and returns 0.
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, "HH':'mm':'ss", buf, 4), 0);
}

TEST(Win32MessageBox, HookSeesTheBoxAndAnswers) {
    std::string seen;
    // The hook takes the place of the dialog: it receives the text and caption, and its return
    // value becomes MessageBoxA's result. SetMessageBoxHook returns the previous hook, which is
    // restored at the end so later tests see the box as before.
    auto old = win32::SetMessageBoxHook([&](HWND, const char* text, const char* caption, UINT) {
        seen = std::string(caption) + ":" + text;
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", MB_OK), IDCANCEL);
    EXPECT_EQ(seen, "Caption:text");
    win32::SetMessageBoxHook(old);
}

TEST(Win32Window, HeadlessWindowKeepsItsAttributes) {
    HWND w = win32::CreateHeadlessWindow("Ostrel Editor", 640, 480);
    RECT r;
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    char name[8];
    // The buffer holds 7 characters plus the null, so the name passed at creation comes back cut
    // to 7 characters, and the count excludes the null.
    EXPECT_EQ(GetClassNameA(w, name, sizeof name), 7);
    EXPECT_STREQ(name, "Ostrel ");
    // Moving the window to (10, 20) moves the client origin there too, so client point (1, 1) maps
    // to screen (11, 21).
    win32::SetWindowPosition(w, 10, 20);
    POINT p{1, 1};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 21);
    // No frame exists until one is presented. The frame presented here has rgba bytes 1, 2, 3 and
    // 4, so index 2 reads 3.
    EXPECT_EQ(win32::GetWindowFrame(w), nullptr);
    win32::PresentWindowFrame(w, {1, 1, {1, 2, 3, 4}});
    ASSERT_NE(win32::GetWindowFrame(w), nullptr);
    EXPECT_EQ(win32::GetWindowFrame(w)->rgba[2], 3);
    win32::DestroyHeadlessWindow(w);
    EXPECT_FALSE(IsWindow(w));
}

TEST(Win32Window, AnotherApplicationInFrontLeavesTheFocusApart) {
    HWND ours = win32::CreateHeadlessWindow("Ours", 8, 8);
    HWND other = win32::CreateHeadlessWindow("Other", 8, 8);
    // SetFocus returns the previous focus, which is restored at the end so other tests start from
    // the same state.
    HWND oldFocus = SetFocus(ours);
    EXPECT_EQ(GetForegroundWindow(), GetFocus());
    // A window marked as another application's takes the foreground but does not take the keyboard
    // focus.
    win32::SetForeignForegroundWindow(other);
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(GetFocus(), ours);
    win32::DestroyHeadlessWindow(other);  // a window that goes gives the front back
    EXPECT_EQ(GetForegroundWindow(), ours);
    SetFocus(oldFocus);
    win32::DestroyHeadlessWindow(ours);
}

TEST(Win32Files, OpenExistingFilesForReadingOnly) {
    std::string folder = testing::TempDir() + "win32_files";
    std::string file = folder + "/five.bin";
    std::string pipe = folder + "/pipe";  // a named pipe with no writer
    // Creates the folder, a five-byte file with no newline, and a named pipe. Any pipe left by an
    // earlier run is removed first, since mkfifo fails on an existing path.
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && printf 12345 > '" + file + "' && rm -f '" + pipe + "' && mkfifo '" +
                      pipe + "'")
                         .c_str()),
              0);

    // Every slash becomes a backslash, the separator Windows paths use, to check that such paths
    // are accepted.
    std::string stored = file;  // as the system writes it
    for (char& c : stored)
        if (c == '/') c = '\\';
    HANDLE h = CreateFileA(stored.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // high starts nonzero so the test can see GetFileSize write 0 into it for a 5-byte file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(CloseHandle(h));
    // Closing the same handle a second time fails, and so does asking a closed handle for its
    // size.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);

    struct Refused {
        std::string path;
        DWORD access, creation;
    };
    // Besides the marked cases, a creation mode other than OPEN_EXISTING and an empty name are
    // also refused.
    const Refused refused[] = {
        {folder + "/missing", GENERIC_READ, OPEN_EXISTING},
        {folder, GENERIC_READ, OPEN_EXISTING},       // a folder
        {pipe, GENERIC_READ, OPEN_EXISTING},         // never waits for a writer
        {"/dev/zero", GENERIC_READ, OPEN_EXISTING},  // a device
        {file, 0x40000000u, OPEN_EXISTING},          // writing
        {file, GENERIC_READ, 2},
        {"", GENERIC_READ, OPEN_EXISTING},
    };
    for (const Refused& r : refused) {
        // SCOPED_TRACE adds the path to any failure reported in this iteration.
        SCOPED_TRACE(r.path);
        EXPECT_EQ(CreateFileA(r.path.c_str(), r.access, 0, nullptr, r.creation, 0, nullptr), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// The cause a report gives for a file that cannot be read, in the system's words.
TEST(Win32Files, ReadProblemNamesTheCause) {
    std::string folder = testing::TempDir() + "win32_read_problem";
    std::string file = folder + "/five.bin";
    std::string pipe = folder + "/pipe";
    // Removing the folder first gives every run a new file and pipe.
    ASSERT_EQ(system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "' && printf 12345 > '" + file +
                      "' && mkfifo '" + pipe + "'")
                         .c_str()),
              0);
    std::string stored = file;
    for (char& c : stored)
        if (c == '/') c = '\\';
    // An empty cause means the file can be read whole. The size limit is inclusive: the 5-byte
    // file passes at 5 and fails at 4, with both numbers in the message. Causes that come from the
    // system use its error text; for example, a path that goes through a regular file gives Not a
    // directory.
    const struct {
        std::string path;
        unsigned long long maxBytes;
        std::string cause;
    } cases[] = {
        {file, win32::kMaxWholeFileBytes, ""},
        {stored, 5, ""},  // as the system writes it, and just small enough
        {file, 4, "it is too large (5 bytes, at most 4)"},
        {folder + "/missing", win32::kMaxWholeFileBytes, "No such file or directory"},
        {file + "/below", win32::kMaxWholeFileBytes, "Not a directory"},
        {folder, win32::kMaxWholeFileBytes, "it is a folder"},
        {pipe, win32::kMaxWholeFileBytes, "it is not a regular file"},  // never waits for a writer
        {"/dev/zero", win32::kMaxWholeFileBytes, "it is not a regular file"},
        {"", win32::kMaxWholeFileBytes, "no file name"},
    };
    for (const auto& c : cases) EXPECT_EQ(win32::ReadProblem(c.path.c_str(), c.maxBytes), c.cause) << c.path;
    // Clearing every permission bit stops reading only for a user without override rights. When
    // access still succeeds, as it does for a superuser, the check is skipped.
    chmod(file.c_str(), 0);
    if (access(file.c_str(), R_OK) != 0) {
        EXPECT_EQ(win32::ReadProblem(file.c_str()), "Permission denied");
    }
}

// Numbers in decimal digits only: what the run-time library would also read is refused.
TEST(Win32Text, OneRuleForEveryNumber) {
    // Accepted forms are an optional sign, digits with the point before, after or without a
    // fraction, and an exponent with an optional sign. Refused are hex forms, surrounding spaces,
    // inf and nan, a lone point, an exponent without digits, a value beyond double range, and a
    // comma.
    const struct {
        const char* text;
        bool ok;
        double value;
    } reals[] = {
        {"16", true, 16},     {"-2.5", true, -2.5}, {"+.5", true, 0.5},  {"5.", true, 5},     {"1e-3", true, 0.001},
        {"2E+2", true, 200},  {"0x10", false, 0},   {"0x1p4", false, 0}, {" 5", false, 0},    {"5 ", false, 0},
        {"inf", false, 0},    {"nan", false, 0},    {"", false, 0},      {".", false, 0},     {"1e", false, 0},
        {"1e999", false, 0},  {"--1", false, 0},    {"1,5", false, 0},
    };
    for (const auto& c : reals) {
        // value starts at -7 so the test can see that a failed parse leaves it unchanged and a
        // successful one overwrites it.
        double value = -7;
        EXPECT_EQ(win32::ParseDecimal(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
    // Whole values use the same grammar, but only a result that is whole and fits in long is
    // accepted. So 1.0 and 1e2 pass, 2.5 and 1e-1 fail, and 1e19 and 9.3e18 fail for exceeding
    // LONG_MAX, which is about 9.22e18.
    const struct {
        const char* text;
        bool ok;
        long value;
    } wholes[] = {
        // The forms of every number, whole in value.
        {"0", true, 0}, {"250", true, 250}, {"007", true, 7}, {"+1", true, 1}, {"-1", true, -1}, {"1.0", true, 1},
        {"5.", true, 5}, {"1e2", true, 100}, {"2.5E+1", true, 25}, {"-0", true, 0},
        {"9223372036854775807", true, LONG_MAX}, {"-9223372036854775808", true, LONG_MIN},
        {"2.5", false, 0}, {".5", false, 0}, {"1e-1", false, 0}, {"1e19", false, 0}, {"9.3e18", false, 0},
        {"-9.3e18", false, 0}, {"99999999999999999999", false, 0}, {"1e999", false, 0},
        {"0x10", false, 0}, {" 1", false, 0}, {"", false, 0}, {"nan", false, 0}, {"inf", false, 0},
    };
    for (const auto& c : wholes) {
        long value = -7;
        EXPECT_EQ(win32::ParseWholeDecimal(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
}

TEST(Win32Text, EqualWithoutRegardToCase) {
    struct Case {
        const char *a, *b;
        bool equal, equalAfterFirst;
    } cases[] = {{"Level", "LEVEL", true, true}, {"Level", "level", true, false},  {"abc", "abcd", false, false},
                 {"", "", true, true},           {"a\xC4", "A\xE4", false, false}, {nullptr, "a", false, false},
                 {"a", nullptr, false, false},   {nullptr, nullptr, false, false}};
    // EqualNoCase does not fold these non-ASCII bytes, so a\xC4 and A\xE4 differ, and a null on
    // either side, or on both, is never equal. EqualNoCaseAfterFirst needs the first character to
    // match exactly and ignores case in the rest, so Level equals LEVEL but not level.
    for (const Case& c : cases) {
        EXPECT_EQ(win32::EqualNoCase(c.a, c.b), c.equal) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
        EXPECT_EQ(win32::EqualNoCaseAfterFirst(c.a, c.b), c.equalAfterFirst) << (c.a ? c.a : "null");
    }
}

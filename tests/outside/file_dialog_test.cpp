// The file-dialog library: it asks only when standard input is a terminal, and never writes past
// the caller's 260 bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures.h"
#include "morvane/outside/file_dialog_channel.h"

namespace {

// Puts another file behind standard input while it lives.
class StandardInput {
public:
    explicit StandardInput(int fd) : saved(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInput() {
        dup2(saved, STDIN_FILENO);
        close(saved);
    }

private:
    int saved;
};

// A pseudo-terminal: its slave side is a terminal to read from, its master side types into it.
class Terminal {
public:
    Terminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave >= 0 && tcgetattr(slave, &mode) == 0) {
            mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(slave, TCSANOW, &mode);
        }
    }
    ~Terminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    bool Open() const { return slave >= 0; }
    int Slave() const { return slave; }
    void Type(const std::string& text) const { ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size())); }
    // Ends the input as Ctrl-D at the start of a line does.
    void EndInput() const { Type("\x04"); }

private:
    int master = -1;
    int slave = -1;
};

class FileDialogTest : public ChannelTest<FileDialogChannel> {
protected:
    FileDialogTest() : ChannelTest("A1497090-00B0-D1B5-C7A9-4205FD565B28.so") {}
    void Prepare() override {
        std::memset(path, 'Z', sizeof path);
    }
    // Bytes beyond the 260 the dialog may use stay untouched.
    bool GuardIntact() const {
        return std::string(path + FileDialogChannel::kPathSize, kGuard) == std::string(kGuard, 'Z');
    }

    static constexpr int kGuard = 16;
    std::unique_ptr<FileDialogChannel>& dialog = channel;
    char path[FileDialogChannel::kPathSize + kGuard];
};

TEST_F(FileDialogTest, WithoutTerminalNoFileIsChosenAndNothingRead) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "a.osr\n", 6), 6);
    {
        StandardInput input(pipeEnds[0]);
        EXPECT_FALSE(dialog->AskFileName("Projects", "osr", path));
    }
    EXPECT_EQ(path[0], '\0');
    EXPECT_EQ(dialog->GetSelectedCount(), 0);
    char left[8] = {};
    EXPECT_EQ(read(pipeEnds[0], left, sizeof left), 6);  // the answer is still there
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_FALSE(dialog->AskFileName("Projects", "osr", nullptr));
}

TEST_F(FileDialogTest, ReadsOneLineFromTheTerminal) {
    Terminal terminal;
    if (!terminal.Open()) GTEST_SKIP() << "no pseudo-terminal here";
    struct Case {
        std::string typed;
        const char* extension;
        bool chosen;
        std::string expected;
        const char* told = nullptr;  // on stderr after the prompt
    };
    const std::string longest(FileDialogChannel::kPathSize - 1, 'n');
    const Case cases[] = {
        {"  project  \n", "osr", true, "project.osr"},  // trimmed, extension added
        {"dir.v2\\start.osr\n", "*.osr", true, "dir.v2\\start.osr"},
        {"dir.v2/start\n", ".osr", true, "dir.v2/start.osr"},
        {"plain\n", nullptr, true, "plain"},
        {longest + "\n", "osr", true, longest},  // fits only without the extension
        {"\n", "osr", false, ""},
        // Refused with its whole length, never cut.
        {std::string(FileDialogChannel::kPathSize, 'n') + "\n", "osr", false, "",
         "the path is 260 characters long; the engine takes at most 259; no file chosen"},
        {std::string(1000, 'n') + "\n", "osr", false, "",
         "the path is 1000 characters long; the engine takes at most 259; no file chosen"},
    };
    StandardInput input(terminal.Slave());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        std::memset(path, 'Z', sizeof path);
        terminal.Type(c.typed);
        testing::internal::CaptureStderr();
        bool chosen = dialog->AskFileName("Project files (*.osr)", c.extension, path);
        std::string prompt = testing::internal::GetCapturedStderr();
        EXPECT_NE(prompt.find("Project files (*.osr)"), std::string::npos);
        if (c.told) {
            EXPECT_NE(prompt.find(c.told), std::string::npos) << prompt;
        }
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(std::string(path), c.expected);
        EXPECT_TRUE(GuardIntact());
        EXPECT_EQ(dialog->GetSelectedCount(), c.chosen ? 1 : 0);
    }
    EXPECT_STREQ(dialog->GetLastFileName(), longest.c_str());

    // The end of input chooses nothing.
    terminal.EndInput();
    EXPECT_FALSE(dialog->AskFileName("Project files", "osr", path));
    EXPECT_EQ(path[0], '\0');
}

}  // namespace

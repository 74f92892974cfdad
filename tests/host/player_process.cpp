/*
 * Runs the installed player as a child process for the host tests. Scratch makes a new folder
 * under /tmp with work and meta subfolders and removes the whole tree when it is destroyed.
 * PlayerProcess spawns the player with the caller's arguments, a registry variable naming the
 * run's own file, stdin from /dev/null, and stdout and stderr caught in files under meta. Wait,
 * Signal, Stop and Catches then act on the child's pid. Wait reaps the child and sets pid to -1,
 * after which Signal and Stop do nothing. The free functions prepare folders and record what is in
 * them.
 */
#include "player_process.h"

#include "../support/writer_checks.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace player_test {

namespace fs = std::filesystem;

Scratch::Scratch() {
    char pattern[] = "/tmp/player-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in `pattern` in place and creates the folder, so each Scratch
    // gets one no other run uses.
    root = mkdtemp(pattern);
    work = root + "/work";
    meta = root + "/meta";
    registry = meta + "/registry";
    fs::create_directories(work);
    fs::create_directories(meta);
}

Scratch::~Scratch() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(root, ec);
}

PlayerProcess::PlayerProcess(const Scratch& scratch, const std::vector<std::string>& args)
    : outPath(scratch.meta + "/stdout"), errPath(scratch.meta + "/stderr") {
    // argv points into `words`, so `words` must live until posix_spawn has run; argv[0] is the
    // player's path.
    std::vector<std::string> words = {MORVANE_PLAYER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // The run's registry goes first and every inherited MORVANE_REGISTRY_FILE is dropped, so the
    // child sees only this one; rfind at 0 is a prefix test.
    std::vector<std::string> environment = {"MORVANE_REGISTRY_FILE=" + scratch.registry};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("MORVANE_REGISTRY_FILE=", 0) != 0) environment.push_back(*e);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The player starts as it would from a shell: the signals it is tested with at their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // With POSIX_SPAWN_SETSIGDEF these three start at their defaults even if the test process
    // ignores them.
    for (int number : {SIGINT, SIGTERM, SIGXFSZ}) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // The child takes the limit over from this process, which has it only while it spawns.
    std::optional<writer_checks::FileSizeLimit> limit;
    if (scratch.fileSizeLimit > 0) limit.emplace(static_cast<rlim_t>(scratch.fileSizeLimit));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, (scratch.cwd.empty() ? scratch.work : scratch.cwd).c_str());
    // A failed spawn leaves pid at -1, which every method checks before using it.
    if (posix_spawn(&pid, MORVANE_PLAYER, &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

PlayerProcess::~PlayerProcess() {
    // A zero limit checks once, then kills and reaps a child that still runs, so none is left
    // behind.
    if (pid > 0) Wait(std::chrono::milliseconds(0));
}

int PlayerProcess::Wait(std::chrono::milliseconds limit) {
    if (pid <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // WNOHANG returns 0 while the child runs; it is polled every 10 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    // A shell-style status: e.g. SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void PlayerProcess::Signal(int number) {
    if (pid > 0) kill(pid, number);
}

bool PlayerProcess::Catches(int number) const {
    // SigCgt in Linux's /proc status is a hex mask of caught signals, with signal n at bit n-1:
    // SIGINT (2) is bit 1. If the file cannot be read, the answer is false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    return false;
}

bool PlayerProcess::Stop() {
    if (pid <= 0 || kill(pid, SIGSTOP) != 0) return false;
    int status = 0;
    // WUNTRACED makes waitpid report the stop; the child is not reaped, so Wait still works later.
    return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
}

std::string PlayerProcess::Stdout() const { return ReadFile(outPath); }
std::string PlayerProcess::Stderr() const { return ReadFile(errPath); }

std::map<std::string, Entry> Snapshot(const std::string& folder) {
    std::map<std::string, Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat status;
        // lstat records a link as a link, not as its target; entries that vanish are skipped.
        if (lstat(item.path().c_str(), &status) != 0) continue;
        char kind = S_ISREG(status.st_mode) ? 'f' : S_ISDIR(status.st_mode) ? 'd' : S_ISLNK(status.st_mode) ? 'l'
                    : S_ISFIFO(status.st_mode) ? 'p' : '?';
        // Keyed by path relative to `folder`; the inode tells a replaced file from one written in
        // place.
        entries[fs::relative(item.path(), folder).string()] =
            Entry{kind, static_cast<long long>(status.st_size), static_cast<unsigned long long>(status.st_ino)};
    }
    return entries;
}

void LinkInstall(const std::string& folder) {
    const fs::path player = fs::path(MORVANE_PLAYER).parent_path();
    fs::create_directories(folder);
    for (const char* name : {"channels", "3rd"}) fs::create_symlink(player / name, fs::path(folder) / name);
}

bool MakeUnreadable(const std::string& path) {
    // Whether the mode bites is found by trying to open the file; O_NONBLOCK keeps that open from
    // hanging if the path is a pipe.
    chmod(path.c_str(), 0);
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) return true;
    close(descriptor);
    return false;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace player_test

#pragma once
// The installed player run as a process, as a user runs it: in a folder of its own, with its
// output caught in files, and a registry file of the run's own.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace player_test {

// A temporary folder: `work` is where the player runs (and all that a row looks at), `meta` holds
// the run's output and registry file.
class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string work;
    std::string meta;
    std::string registry;  // the registry file the player is given; meta/registry unless a row moves it
    std::string skip;      // why a row cannot be shown for this user; empty when it can
    long fileSizeLimit = 0;  // bytes the player may write to a file (RLIMIT_FSIZE); 0: no limit
    std::string cwd;         // the folder the player starts in; work when empty

private:
    std::string root;
};

class PlayerProcess {
public:
    // Starts the player in `folder` with `args`.
    PlayerProcess(const Scratch& scratch, const std::vector<std::string>& args);
    ~PlayerProcess();
    // Waits up to `limit` for the end; the exit status, 128 + the signal's number when a signal
    // ended it, or -1 when it still runs (it is then killed).
    int Wait(std::chrono::milliseconds limit);
    void Signal(int number);
    // True once the player has a handler of its own for the signal.
    bool Catches(int number) const;
    // Stops the player (SIGSTOP) and waits until it stands still; SIGCONT goes on.
    bool Stop();
    std::string Stdout() const;
    std::string Stderr() const;

private:
    std::string outPath, errPath;
    pid_t pid = -1;
};

// What is in a folder: each entry's path below it with its kind, size and inode.
struct Entry {
    char kind;  // 'f' file, 'd' folder, 'l' link, 'p' pipe, '?' anything else
    long long size;
    unsigned long long inode;
    bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> Snapshot(const std::string& folder);

// An install folder of the run's own at `folder`, whose channels/ and 3rd/ are links to the
// player's: the engine writes its error.log and channel.lst there.
void LinkInstall(const std::string& folder);

// Makes `path` unreadable (mode 000); false when this user reads it all the same (root).
bool MakeUnreadable(const std::string& path);

std::string ReadFile(const std::string& path);

}  // namespace player_test

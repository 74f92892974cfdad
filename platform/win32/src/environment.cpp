/*
 * Keeps a process-wide copy of the environment in a map keyed by upper-cased name, filled from
 * environ on first use and guarded by a mutex. Lookups and changes act on that map only, so "path"
 * and "PATH" name the same variable.
 */
#include "win32/environment.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "win32/paths.h"

extern char** environ;

namespace {

struct Environment {
    std::mutex lock;
    std::map<std::string, std::string> values;  // by upper-cased name
    Environment() {
        for (char** e = environ; e && *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (!eq) continue;
            // The split is at the first '=', so the value may contain more. Names differing only
            // in case collapse to one entry, and the later one wins.
            values[Key(std::string(*e, static_cast<size_t>(eq - *e)))] = eq + 1;
        }
    }
    static std::string Key(std::string name) {
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
};

Environment& environment() {
    static Environment* instance = new Environment;
    return *instance;
}

}  // namespace

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
    if (!name) return 0;
    Environment& env = environment();
    std::lock_guard guard(env.lock);
    auto it = env.values.find(Environment::Key(name));
    if (it == env.values.end()) return 0;
    const std::string& value = it->second;
    // With no buffer or one too small, the result is the size needed with the terminator. A value
    // of "abc" with size 3 returns 4; with size 4 it copies the value and returns 3.
    if (!buffer || size <= value.size()) return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
    if (!name || !*name) return FALSE;
    Environment& env = environment();
    std::lock_guard guard(env.lock);
    // A null value removes the variable.
    if (value)
        env.values[Environment::Key(name)] = value;
    else
        env.values.erase(Environment::Key(name));
    return TRUE;
}

/*
 * Keeps the install folder's "\channels" and "\3rd" entries on the process PATH with one count per
 * entry, shared by every caller in the process and guarded by a single mutex. Acquire reads PATH
 * and splits it on ';'. It then either takes a count on entries that an engine already added, or
 * puts both entries in front and counts them. Release lowers those counts and writes PATH back
 * without the entries whose count reached zero. The vector that Acquire returns is the only link
 * to Release, so it must be kept until then.
 */
#include "search_path.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "win32/environment.h"

namespace search_path {
namespace {

std::mutex lock;
// How many engines hold each entry that an engine put on PATH.
std::map<std::string, int>& holders() {
    // The map is allocated and never destroyed, so a Release that runs late in process exit still
    // finds it.
    static auto* counts = new std::map<std::string, int>;
    return *counts;
}

std::string ReadPath() {
    std::string path;
    // The first call returns the size including the terminator, and the second returns the
    // characters written without it. For a PATH of "C:\a", needed is 5 and n is 4. If PATH grew
    // between the calls, n is not below needed and the result is empty.
    DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (needed > 0) {
        path.resize(needed);
        DWORD n = GetEnvironmentVariableA("PATH", path.data(), needed);
        path.resize(n < needed ? n : 0);
    }
    return path;
}

std::vector<std::string> Split(const std::string& value) {
    std::vector<std::string> parts;
    size_t start = 0;
    // With '<=', empty input and a trailing ';' each give an empty part: "" gives {""} and "a;"
    // gives {"a", ""}. Join then rebuilds the same text exactly.
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        parts.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string value;
    for (size_t i = 0; i < parts.size(); ++i) value += (i ? ";" : "") + parts[i];
    return value;
}

}  // namespace

std::vector<std::string> Acquire(const std::string& installDir) {
    std::lock_guard guard(lock);
    const std::string entries[] = {installDir + "\\channels", installDir + "\\3rd"};
    std::string path = ReadPath();
    std::vector<std::string> parts = Split(path);
    bool present = true;
    // Both entries must be present. If only one is there, both are put in front again, so that one
    // appears twice.
    for (const std::string& entry : entries) present = present && std::count(parts.begin(), parts.end(), entry) > 0;
    std::vector<std::string> held;
    if (present) {
        // Already there: held only when another engine put them there.
        for (const std::string& entry : entries) {
            auto it = holders().find(entry);
            // An entry on PATH that no engine counted was there before any engine added it. It is
            // not held, so Release never takes it off.
            if (it == holders().end()) continue;
            ++it->second;
            held.push_back(entry);
        }
        return held;
    }
    // When PATH was empty, the new value ends in ';'. Split later reads that as an empty part, and
    // Join keeps it.
    SetEnvironmentVariableA("PATH", (entries[0] + ";" + entries[1] + ";" + path).c_str());
    for (const std::string& entry : entries) {
        ++holders()[entry];
        held.push_back(entry);
    }
    return held;
}

void Release(const std::vector<std::string>& held) {
    if (held.empty()) return;
    std::lock_guard guard(lock);
    std::vector<std::string> parts = Split(ReadPath());
    bool changed = false;
    for (const std::string& entry : held) {
        auto it = holders().find(entry);
        // A count still above zero means another engine holds the entry, so only the last holder
        // removes it.
        if (it == holders().end() || --it->second > 0) continue;
        holders().erase(it);
        // Only the first occurrence is taken off. This is the one Acquire put in front.
        auto at = std::find(parts.begin(), parts.end(), entry);
        if (at == parts.end()) continue;
        parts.erase(at);
        changed = true;
    }
    // PATH is rewritten only when an entry was actually removed.
    if (changed) SetEnvironmentVariableA("PATH", Join(parts).c_str());
}

}  // namespace search_path

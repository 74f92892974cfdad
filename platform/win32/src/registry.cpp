#include "win32/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "win32/file_handle.h"
#include "win32/paths.h"
#include "win32/replace_file.h"

struct HKEY__ {
    std::string path;  // lower-cased key path, the store's key
};

namespace {

constexpr size_t kNoLine = static_cast<size_t>(-1);

struct Value {
    DWORD type = REG_NONE;
    std::string bytes;
    size_t line = kNoLine;  // the file line that holds it; kNoLine until it is first written
    bool changed = false;   // set since that line was read or written
};

// Keys by lower-cased path; values by lower-cased name.
using Store = std::map<std::string, std::map<std::string, Value>>;

// A line of the file as it stands there, with its line break. What the store cannot read is
// written back as it was, in its place: the file is the user's as much as the store's.
struct FileLine {
    std::string text;
};

struct Registry {
    std::mutex lock;
    bool inMemory = false;
    bool loaded = false;
    // The file is there and could not be read: it is never written over, which would lose it.
    bool unreadable = false;
    std::string problem;  // the first thing that kept the file from being used
    Store store;
    std::vector<FileLine> lines;  // the file as read, then as last written
    std::vector<size_t> notRead;  // the numbers (from 1) of the lines the store could not read
};

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of hexadecimal text in either letter case; false for anything else.
bool Unhex(const std::string& text, std::string* out) {
    if (text.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = Digit(text[i]), low = Digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Key paths and value names are written into the file as they are: a control character (a tab
// or a line break would start another field or line) is never taken.
bool HasControl(const std::string& text) { return !win32::HasNoControlCharacter(text); }

// Text data may end with its terminating NUL; no other control character is taken.
bool ValidText(const BYTE* data, DWORD size) {
    if (!data) return true;
    if (size > 0 && data[size - 1] == 0) --size;
    for (DWORD i = 0; i < size; ++i)
        if (IsControl(static_cast<char>(data[i]))) return false;
    return true;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A file named by MORVANE_REGISTRY_FILE is used where it is named: its folder is not made.
bool NamedByEnvironment() {
    const char* file = std::getenv("MORVANE_REGISTRY_FILE");
    return file && *file;
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Notes what kept the file from being used, the first time only.
void NoteProblem(Registry& r, const std::string& problem) {
    if (r.problem.empty() && !problem.empty()) r.problem = problem;
}

// Why the store's file cannot be read; empty when it can, or when it is simply not there yet (a
// first start makes it, and its folder too unless that was named).
std::string StoreFileProblem(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        const std::string folder = FolderOf(path);
        if (!NamedByEnvironment() || folder.empty() || win32::DirectoryExists(folder.c_str())) return {};
        return "there is no folder " + folder;
    }
    return win32::ReadProblem(path.c_str());
}

// The whole file, or nothing when there is no regular file to read (a pipe would keep the reader
// waiting for a writer).
std::string ReadStoreFile(const std::string& path) {
    std::string text;
    int file = win32::OpenRegularFile(path.c_str(), O_RDONLY);
    if (file < 0) return text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(file, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(file);
    return text;
}

// The file cut into its lines, each with its line break (the last may have none).
std::vector<FileLine> SplitLines(const std::string& text) {
    std::vector<FileLine> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back({text.substr(start, next - start)});
        start = next;
    }
    return lines;
}

// A value's line: key <TAB> name <TAB> type <TAB> hex bytes. Keys and names are taken in any
// letter case (and kept lower-cased), hex digits too. False for anything else.
bool ReadLine(std::string line, std::string* key, std::string* name, Value* value) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string type, hex;
    if (!std::getline(fields, *key, '\t') || !std::getline(fields, *name, '\t') || !std::getline(fields, type, '\t'))
        return false;
    std::getline(fields, hex);
    if (HasControl(*key) || HasControl(*name) || !AllDigits(type) || !Unhex(hex, &value->bytes)) return false;
    *key = win32::Lower(*key);
    *name = win32::Lower(*name);
    value->type = static_cast<DWORD>(std::strtoul(type.c_str(), nullptr, 10));
    return true;
}

bool IsBlank(const std::string& line) { return line == "\n" || line == "\r\n"; }

// Reads the file's lines. The lines the store cannot read are kept as they stand and noted (a
// blank line silently); of two lines for one value, the later holds it.
void Load(Registry& r) {
    if (r.loaded || r.inMemory) return;
    r.loaded = true;
    const std::string path = win32::RegistryFilePath();
    const std::string problem = StoreFileProblem(path);
    NoteProblem(r, problem);
    std::error_code ec;
    r.unreadable = !problem.empty() && std::filesystem::exists(path, ec);
    r.lines = SplitLines(ReadStoreFile(path));
    for (size_t i = 0; i < r.lines.size(); ++i) {
        std::string key, name;
        Value value;
        if (!ReadLine(r.lines[i].text, &key, &name, &value)) {
            if (!IsBlank(r.lines[i].text)) r.notRead.push_back(i + 1);
            continue;
        }
        value.line = i;
        r.store[key][name] = value;
    }
}

std::string LineOf(const std::string& key, const std::string& name, const Value& value) {
    return key + '\t' + name + '\t' + std::to_string(value.type) + '\t' + Hex(value.bytes) + '\n';
}

// The file's lines with the store's values in them: each line as it stands, but the line of a
// value set since; then the values that have no line yet.
std::vector<FileLine> LinesToWrite(const Registry& r) {
    std::vector<FileLine> lines = r.lines;
    std::vector<FileLine> added;
    for (const auto& [key, values] : r.store)
        for (const auto& [name, value] : values) {
            if (value.line == kNoLine)
                added.push_back({LineOf(key, name, value)});
            else if (value.changed)
                lines[value.line].text = LineOf(key, name, value);
        }
    // A last line without its line break gets one before a line is added after it.
    if (!added.empty() && !lines.empty() && lines.back().text.back() != '\n') lines.back().text += '\n';
    lines.insert(lines.end(), added.begin(), added.end());
    return lines;
}

// Writes the store over the file: 0, or ERROR_CANTWRITE when it could not be replaced (the file
// stays as it was).
LONG Save(Registry& r) {
    if (r.inMemory) return 0;
    if (r.unreadable) return ERROR_CANTWRITE;
    const std::string path = win32::RegistryFilePath();
    std::error_code ec;
    if (!NamedByEnvironment()) std::filesystem::create_directories(FolderOf(path), ec);
    std::vector<FileLine> lines = LinesToWrite(r);
    std::string text;
    for (const FileLine& line : lines) text += line.text;
    win32::FileReplacement file;
    std::string reason;
    if (!file.Open(path.c_str(), &reason) || !file.Write(text) || !file.Commit(&reason)) {
        NoteProblem(r, reason);
        return ERROR_CANTWRITE;
    }
    // The file is what was written now: every value has its line.
    size_t next = r.lines.size();
    for (auto& [key, values] : r.store)
        for (auto& [name, value] : values) {
            if (value.line == kNoLine) value.line = next++;
            value.changed = false;
        }
    r.lines = std::move(lines);
    return 0;
}

std::string KeyPath(HKEY root, const char* subKey) {
    std::string path = root == HKEY_CURRENT_USER ? "hkcu" : "";
    if (subKey && *subKey) path += "\\" + win32::Lower(subKey);
    return path;
}

bool ValidRoot(HKEY root) { return root == HKEY_CURRENT_USER; }

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* out) {
    if (!out || !ValidRoot(root) || (subKey && HasControl(subKey))) return ERROR_BADKEY;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Load(r);
    std::string path = KeyPath(root, subKey);
    if (!r.store.count(path)) return ERROR_NOT_FOUND_KEY;
    *out = new HKEY__{path};
    return 0;
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD, char*, DWORD, DWORD, void*, HKEY* out,
                     DWORD* disposition) {
    if (!out || !ValidRoot(root) || (subKey && HasControl(subKey))) return ERROR_BADKEY;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Load(r);
    std::string path = KeyPath(root, subKey);
    bool existed = r.store.count(path) != 0;
    r.store[path];
    if (disposition) *disposition = existed ? 2 : 1;  // opened existing / created new
    *out = new HKEY__{path};
    return 0;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (!key || key == HKEY_CURRENT_USER) return ERROR_BADKEY;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto k = r.store.find(key->path);
    if (k == r.store.end()) return ERROR_NOT_FOUND_KEY;
    auto v = k->second.find(win32::Lower(name ? name : ""));
    if (v == k->second.end()) return ERROR_NOT_FOUND_KEY;
    if (type) *type = v->second.type;
    DWORD needed = static_cast<DWORD>(v->second.bytes.size());
    if (!size) return data ? ERROR_BADKEY : 0;
    if (!data || *size < needed) {
        *size = needed;
        return data ? ERROR_MORE_DATA : 0;
    }
    std::memcpy(data, v->second.bytes.data(), needed);
    *size = needed;
    return 0;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!key || key == HKEY_CURRENT_USER) return ERROR_BADKEY;
    const std::string valueName = win32::Lower(name ? name : "");
    if (HasControl(valueName) || (type == REG_SZ && !ValidText(data, size))) return ERROR_INVALID_PARAMETER;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto& values = r.store[key->path];
    auto old = values.find(valueName);
    const bool existed = old != values.end();
    const Value previous = existed ? old->second : Value{};
    Value& value = values[valueName];
    value.type = type;
    value.bytes.assign(reinterpret_cast<const char*>(data), data ? size : 0);
    value.changed = true;
    LONG result = Save(r);
    // A value that could not be stored is not kept: the store stays what the file holds.
    if (result != 0) {
        if (existed)
            values[valueName] = previous;
        else
            values.erase(valueName);
    }
    return result;
}

LONG RegCloseKey(HKEY key) {
    if (!key || key == HKEY_CURRENT_USER) return ERROR_BADKEY;
    delete key;
    return 0;
}

namespace win32 {

void UseInMemoryRegistry(bool inMemory) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.inMemory = inMemory;
    r.loaded = false;
    r.unreadable = false;
    r.problem.clear();
    r.store.clear();
    r.lines.clear();
    r.notRead.clear();
}

std::string RegistryProblem() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.problem;
}

std::string RegistryLinesNotRead() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const std::vector<size_t>& lines = r.notRead;
    if (lines.empty()) return {};
    // The first few numbers, and how many more there are.
    constexpr size_t kNamed = 10;
    const size_t named = std::min(lines.size(), kNamed);
    std::string numbers;
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) numbers += (i + 1 == named && lines.size() == named) ? " and " : ", ";
        numbers += std::to_string(lines[i]);
    }
    if (lines.size() > named) numbers += " and " + std::to_string(lines.size() - named) + " more";
    const bool one = lines.size() == 1;
    return std::string(one ? "line " : "lines ") + numbers +
           (one ? " is not a registry line" : " are not registry lines") +
           " (a key, a value name, a type and the text's bytes in hexadecimal, separated by tabs); " +
           (one ? "it is" : "they are") + " kept in the file as " + (one ? "it stands" : "they stand") +
           " and not read";
}

bool HasNoControlCharacter(std::string_view text) {
    for (char c : text)
        if (IsControl(c)) return false;
    return true;
}

std::string RegistryFilePath() {
    if (const char* file = std::getenv("MORVANE_REGISTRY_FILE"); file && *file) return file;
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/morvane/registry";
}

}  // namespace win32

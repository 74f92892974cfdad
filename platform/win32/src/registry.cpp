#include "win32/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "win32/paths.h"

struct HKEY__ {
    std::string path;  // lower-cased key path, the store's key
};

namespace {

struct Value {
    DWORD type = REG_NONE;
    std::string bytes;
};

// Keys by lower-cased path; values by lower-cased name.
using Store = std::map<std::string, std::map<std::string, Value>>;

struct Registry {
    std::mutex lock;
    bool inMemory = false;
    bool loaded = false;
    Store store;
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

std::string Unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// File lines: key <TAB> name <TAB> type <TAB> hex bytes.
void Load(Registry& r) {
    if (r.loaded || r.inMemory) return;
    r.loaded = true;
    std::ifstream in(win32::RegistryFilePath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, name, type, hex;
        if (!std::getline(fields, key, '\t') || !std::getline(fields, name, '\t') ||
            !std::getline(fields, type, '\t'))
            continue;
        std::getline(fields, hex);
        if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        r.store[key][name] = Value{static_cast<DWORD>(std::strtoul(type.c_str(), nullptr, 10)), Unhex(hex)};
    }
}

void Save(Registry& r) {
    if (r.inMemory) return;
    std::filesystem::path path = win32::RegistryFilePath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // A temporary file of this process's own: processes saving at the same time must not write
    // into one another's file before it is renamed over the store.
    std::filesystem::path temp = path;
    temp += ".~" + std::to_string(getpid()) + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [key, values] : r.store)
            for (const auto& [name, value] : values)
                out << key << '\t' << name << '\t' << value.type << '\t' << Hex(value.bytes) << '\n';
        out.close();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

std::string KeyPath(HKEY root, const char* subKey) {
    std::string path = root == HKEY_CURRENT_USER ? "hkcu" : "";
    if (subKey && *subKey) path += "\\" + win32::Lower(subKey);
    return path;
}

bool ValidRoot(HKEY root) { return root == HKEY_CURRENT_USER; }

}  // namespace

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* out) {
    if (!out || !ValidRoot(root)) return ERROR_BADKEY;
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
    if (!out || !ValidRoot(root)) return ERROR_BADKEY;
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
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.store[key->path][win32::Lower(name ? name : "")] =
        Value{type, std::string(reinterpret_cast<const char*>(data), data ? size : 0)};
    Save(r);
    return 0;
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
    r.store.clear();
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

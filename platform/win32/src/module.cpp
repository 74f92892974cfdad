// Every operating-system call for loading libraries lives in this file.
#include "win32/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "win32/environment.h"
#include "win32/paths.h"

struct HINSTANCE__ {
    // A loaded library has a dl handle and no symbols, and a registered module has symbols and no
    // dl handle; GetProcAddress tells them apart this way.
    void* dl = nullptr;                           // dlopen handle, or null for a registered module
    std::shared_ptr<const win32::ModuleSymbols> symbols;  // registered module's symbols
    std::string path;
    std::string key;  // lower-cased file name
    // The count of LoadLibraryA calls not yet matched by FreeLibrary; the record is deleted when
    // it reaches zero.
    int references = 0;
};

namespace {

struct Loader {
    std::recursive_mutex lock;
    // Registered modules are looked up before any file search.
    std::map<std::string, std::shared_ptr<const win32::ModuleSymbols>> table;  // by lower-cased file name
    // This counts every successful load per file name. FreeLibrary never lowers it; only
    // ResetModuleLoadCounts clears it.
    std::map<std::string, int> loadCounts;
    std::map<std::string, HINSTANCE__*> open;  // by dl handle text or registered key
    // The reason for the last failed load; a later success leaves it in place.
    std::string lastError;
};

Loader& loader() {
    static Loader* instance = new Loader;  // outlives every static destructor that may free a library
    return *instance;
}

// Each thread keeps its own last error code.
thread_local DWORD lastErrorCode = ERROR_SUCCESS;

std::string HandleKey(void* dl) {
    char buf[32];
    // The key comes from the handle's address, so repeated dlopen calls that return the same
    // handle share one record.
    std::snprintf(buf, sizeof buf, "dl:%p", dl);
    return buf;
}

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    char value[32768];
    DWORD n = GetEnvironmentVariableA("PATH", value, sizeof value);
    // An unset PATH yields no directories, and so does a PATH too long for the buffer, because the
    // size returned then is at least the buffer's size.
    if (n == 0 || n >= sizeof value) return dirs;
    std::string current;
    for (const char* p = value;; ++p) {
        // Both ';' and ':' separate entries, and empty ones are dropped: "/a;;/b:/c" gives /a, /b
        // and /c.
        if (*p == ';' || *p == ':' || *p == '\0') {
            if (!current.empty()) dirs.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return dirs;
}

HMODULE Acquire(Loader& l, const std::string& key, void* dl, std::shared_ptr<const win32::ModuleSymbols> symbols,
                const std::string& path) {
    // Registered modules are keyed by name, so each registered name has one record however many
    // times it is loaded.
    std::string openKey = dl ? HandleKey(dl) : "table:" + key;
    auto it = l.open.find(openKey);
    HINSTANCE__* module;
    if (it != l.open.end()) {
        module = it->second;
        if (dl) dlclose(dl);  // dlopen counted it again; our record keeps one reference to it
    } else {
        module = new HINSTANCE__;
        module->dl = dl;
        module->symbols = symbols;
        module->path = path;
        module->key = key;
        l.open[openKey] = module;
    }
    ++module->references;
    // Both counts rise on every successful load, including one that reuses an existing record.
    ++l.loadCounts[key];
    return module;
}

}  // namespace

// The search order is the registered table by lower-cased file name first, then the name itself if
// it contains a slash, else each PATH directory in turn. The first existing regular file is
// opened; if that open fails, the search stops there instead of trying later directories.
HMODULE LoadLibraryA(const char* fileName) {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    if (!fileName || !*fileName) {
        l.lastError = "not found: empty library name";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string native = win32::NativePath(fileName);
    // "C:\\Libs\\Foo.DLL" becomes "C:/Libs/Foo.DLL", whose key is "foo.dll".
    std::string key = win32::Lower(win32::FileNameOf(native));

    auto registered = l.table.find(key);
    if (registered != l.table.end()) {
        SetLastError(ERROR_SUCCESS);
        return Acquire(l, key, nullptr, registered->second, native);
    }

    std::vector<std::string> candidates;
    // A name with a slash is used as it stands, relative to the working directory if it is not
    // absolute.
    if (native.find('/') != std::string::npos) {
        candidates.push_back(native);
    } else {
        for (const std::string& dir : SearchDirectories()) {
            std::string d = win32::NativePath(dir);
            if (!d.empty() && d.back() != '/') d += '/';
            candidates.push_back(d + native);
        }
    }
    for (const std::string& path : candidates) {
        if (!win32::FileExists(path.c_str())) continue;
        // RTLD_NOW resolves every symbol now, so a missing one fails here rather than at its first
        // call; RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded
        // later.
        void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            // The loader's reason names the file first: it is named once.
            const char* text = dlerror();
            std::string why = text ? text : "unknown error";
            // "/x/a.so: invalid ELF header" becomes "invalid ELF header".
            if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
            l.lastError = "found but failed to open: " + path + ": " + why;
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return Acquire(l, key, dl, nullptr, path);
    }
    l.lastError = "not found: " + std::string(fileName);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) return nullptr;
    if (module->symbols) {
        // Names compare exactly, case included, and the first matching entry wins.
        for (const auto& [symbol, address] : *module->symbols)
            if (symbol == name) return address;
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* address = dlsym(module->dl, name);
    if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) return FALSE;
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    // The handle may be stale: find it among the open ones before touching it.
    auto it = l.open.begin();
    while (it != l.open.end() && it->second != module) ++it;
    if (it == l.open.end()) return FALSE;
    // The record and its library stay while other loads still hold them.
    if (--module->references > 0) return TRUE;
    l.open.erase(it);
    // dlclose runs once, for the single dlopen reference the record kept.
    if (module->dl) dlclose(module->dl);
    delete module;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    // The buffer needs room for at least the terminator.
    if (!buffer || size == 0) return 0;
    std::string path;
    if (module) {
        path = module->path;
    } else {
        char exe[4096];
        // A null module means the running executable. readlink writes no terminator, so the path
        // is taken by its length.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) path.assign(exe, static_cast<size_t>(n));
    }
    // A longer path is cut to size - 1 characters, and the count returned excludes the terminator:
    // a 10-character path with size 5 copies 4 and returns 4.
    size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

DWORD GetLastError() { return lastErrorCode; }
void SetLastError(DWORD code) { lastErrorCode = code; }

namespace win32 {

void RegisterModule(const std::string& fileName, ModuleSymbols symbols) {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    // Registering replaces any earlier entry with the same name. Open records keep their own
    // pointer to the old symbols, so they remain valid.
    l.table[Lower(FileNameOf(fileName))] = std::make_shared<const ModuleSymbols>(std::move(symbols));
}

void UnregisterModule(const std::string& fileName) {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    // Records already open are left as they are.
    l.table.erase(Lower(FileNameOf(fileName)));
}

void ClearModuleTable() {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    l.table.clear();
}

int ModuleLoadCount(const std::string& fileName) {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    auto it = l.loadCounts.find(Lower(FileNameOf(fileName)));
    return it == l.loadCounts.end() ? 0 : it->second;
}

void ResetModuleLoadCounts() {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    l.loadCounts.clear();
}

int OpenModuleCount() {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    int n = 0;
    // The sum of references over all open records, not the number of records.
    for (const auto& entry : l.open) n += entry.second->references;
    return n;
}

std::string LastModuleError() {
    Loader& l = loader();
    std::lock_guard guard(l.lock);
    return l.lastError;
}

}  // namespace win32

#include "win32/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "win32/paths.h"

struct HANDLE__ {
    int descriptor = -1;
};

namespace {
std::mutex handleLock;
std::set<HANDLE>& handles() {
    static auto* set = new std::set<HANDLE>;
    return *set;
}

// The open handle, or null.
HANDLE Open(HANDLE handle) {
    std::lock_guard guard(handleLock);
    return handles().count(handle) ? handle : nullptr;
}
}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD,
                   HANDLE) {
    if (!path || !*path || access != GENERIC_READ || creation != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    int descriptor = ::open(win32::NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    struct stat st;
    if (::fstat(descriptor, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(descriptor);
        return INVALID_HANDLE_VALUE;
    }
    auto* handle = new HANDLE__{descriptor};
    std::lock_guard guard(handleLock);
    handles().insert(handle);
    return handle;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    struct stat st;
    if (!Open(file) || ::fstat(file->descriptor, &st) != 0) return INVALID_FILE_SIZE;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (high) *high = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
    {
        std::lock_guard guard(handleLock);
        if (!handles().erase(handle)) return FALSE;
    }
    ::close(handle->descriptor);
    delete handle;
    return TRUE;
}

/*
 * Maps Win32 file handles onto POSIX descriptors. CreateFileA opens existing regular files for
 * reading only, wraps each descriptor in a heap HANDLE__ and records it in a mutex-guarded set.
 * GetFileSize and CloseHandle accept only handles found in that set, so a closed or unknown
 * pointer is refused instead of dereferenced. OpenRegularFile does the opening, and ReadProblem
 * states in words why a file cannot be read.
 */
#include "win32/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    // Membership is checked under the lock before any caller dereferences the handle.
    return handles().count(handle) ? handle : nullptr;
}
}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD,
                   HANDLE) {
    // Only reading an existing file is supported, and the share, attribute, flag and template
    // arguments are ignored.
    if (!path || !*path || access != GENERIC_READ || creation != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    int descriptor = win32::OpenRegularFile(path, O_RDONLY);
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    auto* handle = new HANDLE__{descriptor};
    std::lock_guard guard(handleLock);
    handles().insert(handle);
    return handle;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    struct stat st;
    if (!Open(file) || ::fstat(file->descriptor, &st) != 0) return INVALID_FILE_SIZE;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // The size is split into halves: 5 GiB (0x140000000) puts 1 in *high and returns 0x40000000.
    if (high) *high = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
    {
        std::lock_guard guard(handleLock);
        // The handle leaves the set before its descriptor closes, so a second CloseHandle on the
        // same pointer returns FALSE.
        if (!handles().erase(handle)) return FALSE;
    }
    ::close(handle->descriptor);
    delete handle;
    return TRUE;
}

namespace win32 {

int OpenRegularFile(const char* path, int flags) {
    if (!path || !*path) return -1;
    // Opening a named pipe waits for its other end unless asked not to; the type is checked on the
    // open descriptor, so the file cannot be swapped between check and use.
    int descriptor = ::open(NativePath(path).c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) return -1;
    struct stat st;
    // O_NONBLOCK is cleared once the file is known to be regular, so later reads wait normally;
    // any failure closes the descriptor and returns -1.
    int mode = ::fcntl(descriptor, F_GETFL);
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode) || mode < 0 ||
        ::fcntl(descriptor, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

namespace {
std::string SystemText(int error) {
    char buffer[128];
    // Turns an errno value into the system's message text.
    return strerror_r(error, buffer, sizeof buffer);
}
}  // namespace

// The result is empty when the file can be opened and read to its end within maxBytes; otherwise
// it is a short reason.
std::string ReadProblem(const char* path, unsigned long long maxBytes) {
    if (!path || !*path) return "no file name";
    const std::string native = NativePath(path);
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes.
    if (::stat(native.c_str(), &st) != 0) return SystemText(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // Opened as the loaders open it, and looked at once more: it may have been replaced meanwhile.
    int descriptor = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return SystemText(errno);
    std::string problem;
    if (::fstat(descriptor, &st) != 0) {
        problem = SystemText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        problem = "it is too large (" + std::to_string(st.st_size) + " bytes, at most " + std::to_string(maxBytes) + ")";
    } else {
        // The file is read through to its end so that a read error shows up here rather than in
        // the loader.
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(descriptor, buffer, sizeof buffer);
            // A read cut short by a signal is retried.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) problem = SystemText(errno);
            // A zero read is the end of the file; an error has already been noted and ends the
            // loop too.
            if (n <= 0) break;
        }
    }
    ::close(descriptor);
    return problem;
}

}  // namespace win32

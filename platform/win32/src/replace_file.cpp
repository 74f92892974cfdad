#include "win32/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "win32/paths.h"

namespace {

constexpr int kMaxLinks = 40;          // as the kernel follows at most
constexpr int kNameAttempts = 100;     // temporary names tried before giving up
constexpr size_t kMaxNameStart = 200;  // of the target's name in the temporary name (NAME_MAX is 255)
constexpr char kNotRegular[] = "not a regular file";

std::string ErrorText(int error) {
    char buffer[128];
    std::string text = strerror_r(error, buffer, sizeof buffer);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool Fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What stands at a path once symbolic links are followed.
struct Resolved {
    std::string path;     // the file that is to be written
    bool exists = false;  // and if so, its attributes:
    struct stat attributes {};
};

// Follows the symbolic links at `path` to the file they name (which need not exist): 0, or the
// errno value that stopped it.
int Resolve(std::string path, Resolved* out) {
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            out->path = path;
            out->exists = false;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            out->path = path;
            out->exists = true;
            out->attributes = st;
            return 0;
        }
        char named[4096];
        ssize_t length = ::readlink(path.c_str(), named, sizeof named);
        if (length < 0) return errno;
        if (length == 0) return ENOENT;
        if (static_cast<size_t>(length) == sizeof named) return ENAMETOOLONG;
        std::string next(named, static_cast<size_t>(length));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return ELOOP;
}

std::atomic<unsigned> temporaryCounter{0};

}  // namespace

namespace win32 {

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Open(const char* path, std::string* reason) {
    Abandon();
    if (!path || !*path) return Fail(reason, "no file name");
    Resolved resolved;
    if (int error = Resolve(NativePath(path), &resolved)) return Fail(reason, ErrorText(error));
    if (resolved.exists && S_ISDIR(resolved.attributes.st_mode)) return Fail(reason, ErrorText(EISDIR));
    if (resolved.exists && !S_ISREG(resolved.attributes.st_mode)) return Fail(reason, kNotRegular);
    const std::string name = NameOf(resolved.path);
    if (name.empty() || name == "." || name == "..") return Fail(reason, ErrorText(EISDIR));

    // The temporary file sits beside the target, so that the rename stays within one file system.
    const std::string start = FolderOf(resolved.path) + "/" + name.substr(0, kMaxNameStart) + ".~" +
                              std::to_string(::getpid()) + "-";
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        std::string candidate = start + std::to_string(temporaryCounter++) + ".tmp";
        int made = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (made < 0) {
            error = errno;
            continue;
        }
        // A replaced file keeps its permissions (where the owner of the folder may set them).
        if (resolved.exists) (void)::fchmod(made, resolved.attributes.st_mode & 07777);
        descriptor = made;
        target = resolved.path;
        temporary = std::move(candidate);
        writeFailure.clear();
        return true;
    }
    return Fail(reason, ErrorText(error));
}

bool FileReplacement::Write(const void* data, size_t size) {
    if (!IsOpen() || !writeFailure.empty()) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            writeFailure = ErrorText(written < 0 ? errno : EIO);
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool FileReplacement::Commit(std::string* reason) {
    if (!IsOpen()) return Fail(reason, "no file open");
    if (!writeFailure.empty()) {
        std::string failure = writeFailure;
        Abandon();
        return Fail(reason, failure);
    }
    int closed = ::close(descriptor);
    int error = errno;
    descriptor = -1;
    // Checked again just before the rename: something other than a file put there meanwhile is not
    // replaced either.
    struct stat st;
    if (closed == 0 && ::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        closed = -1;
        error = S_ISDIR(st.st_mode) ? EISDIR : 0;
    }
    if (closed == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        closed = -1;
        error = errno;
    }
    if (closed != 0) {
        Abandon();
        return Fail(reason, error != 0 ? ErrorText(error) : kNotRegular);
    }
    target.clear();
    temporary.clear();
    return true;
}

void FileReplacement::Abandon() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
    target.clear();
    writeFailure.clear();
}

}  // namespace win32

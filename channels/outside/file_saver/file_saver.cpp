#include "file_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "win32/paths.h"

namespace {
constexpr size_t kTagSize = 4;
constexpr int kTempAttempts = 100;

// Creates a new file next to `target` whose name no other file has; its descriptor, or -1.
int CreateTempFile(const std::string& target, std::string* tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string candidate = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // A replaced file keeps its permissions.
            struct stat old;
            if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
            *tempPath = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}
}  // namespace

FileSaver::FileSaver() {
    SetChannelName("File Saver");
    SetChildCreationCount(0);
}

FileSaver::~FileSaver() { AbandonFile(); }

void FileSaver::AbandonFile() {
    collectedSize = 0;
    if (file == nullptr) return;
    std::fclose(file);
    file = nullptr;
    std::remove(tempPath.c_str());
    tempPath.clear();
    if (target == Target::File) target = Target::None;
}

bool FileSaver::OpenSaveFile(const char* path, bool) {
    AbandonFile();
    target = Target::None;
    failed = false;
    hasTargetPath = path != nullptr;
    targetPath = path != nullptr ? path : "";
    if (path == nullptr || *path == '\0') {
        failed = true;
        return false;
    }
    nativeTarget = win32::NativePath(path);
    int fd = CreateTempFile(nativeTarget, &tempPath);
    if (fd >= 0) file = fdopen(fd, "wb");
    if (file == nullptr) {
        if (fd >= 0) {
            close(fd);
            std::remove(tempPath.c_str());
        }
        failed = true;
        return false;
    }
    // The saver collects small writes itself: the stream's own buffer would only copy the
    // large ones again and split each into two writes.
    std::setvbuf(file, nullptr, _IONBF, 0);
    target = Target::File;
    return true;
}

bool FileSaver::Write(const void* data, size_t count) {
    if (target == Target::None) failed = true;
    if (failed) return false;
    if (count == 0) return true;
    if (target == Target::File) {
        if (count > kCollectSize - collectedSize && !FlushCollected()) return false;
        if (count >= kWriteDirectSize && collectedSize == 0) {
            if (std::fwrite(data, 1, count, file) != count) failed = true;
            return !failed;
        }
        if (!collected) collected.reset(new (std::nothrow) char[kCollectSize]);
        if (!collected) {
            failed = true;
            return false;
        }
        std::memcpy(collected.get() + collectedSize, data, count);
        collectedSize += count;
        return true;
    }
    try {
        const char* bytes = static_cast<const char*>(data);
        memory.insert(memory.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        failed = true;
    } catch (const std::length_error&) {
        failed = true;
    }
    return !failed;
}

bool FileSaver::FlushCollected() {
    size_t size = collectedSize;
    collectedSize = 0;
    if (size > 0 && std::fwrite(collected.get(), 1, size, file) != size) failed = true;
    return !failed;
}

int FileSaver::SaveTag(const char* tag) {
    if (tag == nullptr || strnlen(tag, kTagSize) != kTagSize) {
        failed = true;
        return 0;
    }
    return Write(tag, kTagSize) ? static_cast<int>(kTagSize) : 0;
}

int FileSaver::SaveBlockSize(unsigned long size) {
    if (size > UINT32_MAX) {
        failed = true;
        return 0;
    }
    const unsigned char bytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                    static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    return Write(bytes, sizeof bytes) ? static_cast<int>(sizeof bytes) : 0;
}

int FileSaver::SaveDataToFile(const void* data, unsigned long size) {
    if (data == nullptr && size > 0) {
        failed = true;
        return 0;
    }
    if (size > static_cast<unsigned long>(INT32_MAX)) {
        failed = true;  // the result could not tell the count
        return 0;
    }
    return Write(data, size) ? static_cast<int>(size) : 0;
}

void FileSaver::CloseSaveFile() {
    if (file == nullptr) return;
    if (!failed) FlushCollected();
    collectedSize = 0;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) failed = true;
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
    target = Target::None;
    if (!failed && std::rename(tempPath.c_str(), nativeTarget.c_str()) != 0) failed = true;
    if (failed) std::remove(tempPath.c_str());
    tempPath.clear();
}

const char* FileSaver::GetSaveingFileName() { return hasTargetPath ? targetPath.c_str() : nullptr; }

void FileSaver::OpenMemory() {
    AbandonFile();
    memory.clear();
    failed = false;
    target = Target::Memory;
}

void FileSaver::CloseMemory() {
    if (target == Target::Memory) target = Target::None;
}

char* FileSaver::GetBuffer() { return memory.empty() ? nullptr : memory.data(); }

unsigned long FileSaver::GetBufferSize() { return memory.size(); }

bool FileSaver::GetIfWriteFailed() { return failed; }

/*
 * Writes the tagged record stream to a file or to a growing memory vector, as target selects. File
 * writes gather small pieces in a collect buffer, flushed before it would overflow, while large
 * writes with nothing gathered go straight to the file. Every failure goes through Fail, and after
 * one, writes return false until the next OpenSaveFile or OpenMemory. CloseSaveFile commits a file
 * with no failure and abandons a failed one.
 */
#include "file_saver.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {
constexpr size_t kTagSize = 4;
}  // namespace

FileSaver::FileSaver() {
    SetChannelName("File Saver");
    SetChildCreationCount(0);
}

FileSaver::~FileSaver() { AbandonFile(); }

void FileSaver::AbandonFile() {
    // Gathered bytes are dropped along with the file in progress. The target stays Memory when
    // memory was the target.
    collectedSize = 0;
    if (!file.IsOpen()) return;
    file.Abandon();
    if (target == Target::File) target = Target::None;
}

bool FileSaver::Fail(const std::string& reason) {
    // Only the first reason is kept, so later knock-on failures do not hide the cause.
    if (!failed) failure = reason;
    failed = true;
    return false;
}

bool FileSaver::OpenSaveFile(const char* path, bool) {
    AbandonFile();
    target = Target::None;
    failed = false;
    failure.clear();
    hasTargetPath = path != nullptr;
    targetPath = path != nullptr ? path : "";
    if (path == nullptr || *path == '\0') return Fail("no file name");
    std::string reason;
    if (!file.Open(path, &reason)) return Fail(reason);
    target = Target::File;
    return true;
}

bool FileSaver::Write(const void* data, size_t count) {
    // Writing with no target records a failure instead of dropping the bytes silently.
    if (target == Target::None) Fail("nothing open to write to");
    if (failed) return false;
    if (count == 0) return true;
    if (target == Target::File) {
        // The subtraction cannot wrap while collectedSize stays within kCollectSize. Flushing
        // first keeps the bytes in the order they were given.
        if (count > kCollectSize - collectedSize && !FlushCollected()) return false;
        // A direct write is taken only with the collect buffer empty, so gathered bytes always
        // reach the file before newer ones.
        if (count >= kWriteDirectSize && collectedSize == 0) {
            if (!file.Write(data, count)) Fail(file.WriteFailure());
            return !failed;
        }
        // The collect buffer is allocated on first use and kept for later files.
        if (!collected) collected.reset(new (std::nothrow) char[kCollectSize]);
        if (!collected) return Fail("out of memory");
        std::memcpy(collected.get() + collectedSize, data, count);
        collectedSize += count;
        return true;
    }
    try {
        const char* bytes = static_cast<const char*>(data);
        memory.insert(memory.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        Fail("out of memory");
    } catch (const std::length_error&) {
        Fail("out of memory");
    }
    return !failed;
}

bool FileSaver::FlushCollected() {
    size_t size = collectedSize;
    // collectedSize is reset before writing, so a failed flush also drops its bytes.
    collectedSize = 0;
    if (size > 0 && !file.Write(collected.get(), size)) Fail(file.WriteFailure());
    return !failed;
}

int FileSaver::SaveTag(const char* tag) {
    if (tag == nullptr || strnlen(tag, kTagSize) != kTagSize) {
        Fail("a tag that is not 4 characters");
        return 0;
    }
    return Write(tag, kTagSize) ? static_cast<int>(kTagSize) : 0;
}

int FileSaver::SaveBlockSize(unsigned long size) {
    if (size > UINT32_MAX) {
        Fail("a block size beyond 32 bits");
        return 0;
    }
    // Example: 0x01020304 is stored as bytes 04 03 02 01, least significant first, the order the
    // loader's PeekSize reads.
    const unsigned char bytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                    static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    return Write(bytes, sizeof bytes) ? static_cast<int>(sizeof bytes) : 0;
}

int FileSaver::SaveDataToFile(const void* data, unsigned long size) {
    if (data == nullptr && size > 0) {
        Fail("no data to write");
        return 0;
    }
    if (size > static_cast<unsigned long>(INT32_MAX)) {
        Fail("a block too large to write at once");  // the result could not tell the count
        return 0;
    }
    return Write(data, size) ? static_cast<int>(size) : 0;
}

void FileSaver::CloseSaveFile() {
    if (!file.IsOpen()) return;
    // Gathered bytes must be flushed before Commit. A failed flush sets failed, so the file is
    // abandoned below.
    if (!failed) FlushCollected();
    collectedSize = 0;
    target = Target::None;
    std::string reason;
    if (failed)
        file.Abandon();
    else if (!file.Commit(&reason))
        Fail(reason);
}

// Null after an OpenSaveFile with a null path, so no name stays distinct from an empty one.
const char* FileSaver::GetSaveingFileName() { return hasTargetPath ? targetPath.c_str() : nullptr; }

void FileSaver::OpenMemory() {
    AbandonFile();
    memory.clear();
    failed = false;
    failure.clear();
    target = Target::Memory;
}

void FileSaver::CloseMemory() {
    // The memory contents stay readable through GetBuffer after closing; only the next OpenMemory
    // clears them.
    if (target == Target::Memory) target = Target::None;
}

char* FileSaver::GetBuffer() { return memory.empty() ? nullptr : memory.data(); }

unsigned long FileSaver::GetBufferSize() { return memory.size(); }

bool FileSaver::GetIfWriteFailed() { return failed; }

const char* FileSaver::GetWriteFailure() { return failure.c_str(); }

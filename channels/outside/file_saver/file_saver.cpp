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
    collectedSize = 0;
    if (!file.IsOpen()) return;
    file.Abandon();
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
    if (!file.Open(path)) {
        failed = true;
        return false;
    }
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
            if (!file.Write(data, count)) failed = true;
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
    if (size > 0 && !file.Write(collected.get(), size)) failed = true;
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
    if (!file.IsOpen()) return;
    if (!failed) FlushCollected();
    collectedSize = 0;
    target = Target::None;
    if (failed)
        file.Abandon();
    else if (!file.Commit())
        failed = true;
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

/*
 * Serves the loader channel from one in-memory byte range. LoadFile or SetBuffer fills it, as
 * owned or borrowed bytes, and every reader moves a single position through it, with each bound
 * checked through Remaining. PeekSize decodes the size field that follows a tag, and
 * CopyTagDataToPointer, GetSizeDataBlock and SkipCurrentTag all use it. Clear resets the bytes,
 * the position and the read-error flag but not the CRC, which only LoadFile sets.
 */
#include "file_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "morvane/tagged_file.h"
#include "win32/file_handle.h"

namespace {
constexpr size_t kTagSize = 4;
constexpr size_t kSizeFieldSize = 4;

// A tag is exactly 4 characters; a shorter text never matches.
bool IsTag(const char* tag) { return tag != nullptr && strnlen(tag, kTagSize) == kTagSize; }

// Reads the whole stream; false on a read error or when it holds more bytes than an int counts.
bool ReadAll(std::FILE* file, std::vector<char>& out) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // The check comes before appending, so the total never passes kMaxWholeFileBytes; the
        // chunk that would pass it stops the read.
        if (out.size() + n > win32::kMaxWholeFileBytes) return false;
        out.insert(out.end(), chunk, chunk + n);
    }
    // fread returning 0 means either end of file or an error; ferror tells which.
    return std::ferror(file) == 0;
}
}  // namespace

FileLoader::FileLoader() {
    SetChannelName("File Loader");
    SetChildCreationCount(0);
}

void FileLoader::Clear() {
    owned.clear();
    // shrink_to_fit asks that the memory of a large earlier file be given back, not only that its
    // size be reset.
    owned.shrink_to_fit();
    bytes = nullptr;
    size = 0;
    position = 0;
    readError = false;
}

bool FileLoader::LoadFile(const char* path) {
    Clear();
    crc = 0;
    if (path == nullptr || *path == '\0') return false;
    // Only a regular file is read: a named pipe would keep the frame waiting, a device never ends.
    int descriptor = win32::OpenRegularFile(path, O_RDONLY);
    if (descriptor < 0) return false;
    // fdopen takes over the descriptor only on success, hence the explicit close on failure.
    // Later, fclose closes both the stream and the descriptor.
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
        return false;
    }
    bool ok;
    try {
        ok = ReadAll(file, owned);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::fclose(file);
    if (!ok) {
        Clear();
        return false;
    }
    bytes = owned.data();
    size = owned.size();
    crc = tagged::Crc32(bytes, size);
    return true;
}

void FileLoader::SetBlockSize(unsigned long) {}

void FileLoader::SetBuffer(char* data, int count, bool copy) {
    // Bytes inside our own buffer (a translator handing back part of it) are always copied,
    // bounded by that buffer, before it is freed.
    const bool inOwn = data != nullptr && !owned.empty() && std::less_equal<>()(owned.data(), data) &&
                       std::less<>()(data, owned.data() + owned.size());
    // Example: owned holds 100 bytes, data points at offset 90 and count is 50. The count is cut
    // to 10.
    if (inOwn && count > 0) count = static_cast<int>(std::min<size_t>(count, owned.data() + owned.size() - data));
    std::vector<char> next;
    // The copy is taken before Clear frees the old buffer, since data may point into it. If
    // allocation fails, the loader ends up empty.
    if (data != nullptr && count > 0 && (copy || inOwn)) {
        try {
            next.assign(data, data + count);
        } catch (const std::bad_alloc&) {
            Clear();
            return;
        }
    }
    Clear();
    if (data == nullptr || count <= 0) return;
    if (copy || inOwn) {
        owned.swap(next);
        bytes = owned.data();
    } else {
        bytes = data;
    }
    size = static_cast<size_t>(count);
}

const char* FileLoader::GetTagData() { return GetBuffer(); }

void FileLoader::CopyTagDataToPointer(void* dst) {
    uint32_t blockSize = 0;
    // The subtraction runs only after PeekSize has proved that at least 4 bytes remain, so
    // Remaining() - 4 cannot wrap.
    if (!PeekSize(&blockSize) || blockSize > Remaining() - kSizeFieldSize) {
        readError = true;
        position = size;
        return;
    }
    position += kSizeFieldSize;
    if (dst != nullptr && blockSize > 0) std::memcpy(dst, bytes + position, blockSize);
    position += blockSize;
}

bool FileLoader::TagAt(size_t at, const char* tag) const {
    return IsTag(tag) && at <= size && size - at >= kTagSize && std::memcmp(bytes + at, tag, kTagSize) == 0;
}

bool FileLoader::CheckHeader(char* const tag, bool consume) {
    if (!TagAt(position, tag)) {
        // 1 to 3 bytes where a record must start: the file was cut inside a tag.
        if (IsTag(tag) && Remaining() > 0 && Remaining() < kTagSize) readError = true;
        return false;
    }
    if (consume) position += kTagSize;
    return true;
}

bool FileLoader::GotoTag(char* const tag, int n) {
    if (!IsTag(tag) || size < kTagSize) return false;
    int wanted = std::max(n, 1);
    // Every byte offset is tested, so matches may overlap and may fall inside block data.
    for (size_t at = 0; at + kTagSize <= size; ++at) {
        // wanted counts matches down to zero. An n of 0 or less was raised to 1, so the first
        // match wins.
        if (std::memcmp(bytes + at, tag, kTagSize) == 0 && --wanted == 0) {
            position = at;
            return true;
        }
    }
    return false;
}

bool FileLoader::GetInfoIfTag(char* const tag) { return CheckHeader(tag, true); }

bool FileLoader::PeekSize(uint32_t* value) const {
    if (Remaining() < kSizeFieldSize) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes + position);
    *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

unsigned long FileLoader::GetSizeDataBlock(bool step) {
    uint32_t blockSize = 0;
    if (!PeekSize(&blockSize)) {
        // A size cut off, or a step over a size that is not there.
        if (Remaining() > 0 || step) readError = true;
        return 0;
    }
    if (step) {
        position += kSizeFieldSize;
        // The position still moves past the size field even when the block runs past the end; only
        // the flag records the shortfall.
        if (blockSize > Remaining()) readError = true;
    }
    return blockSize;
}

void FileLoader::ResetPosition() { position = 0; }

const char* FileLoader::GetBuffer() { return bytes == nullptr ? nullptr : bytes + position; }

int FileLoader::GetBufferSize() { return static_cast<int>(size); }

void FileLoader::AddBufferPos(int n) {
    if (n <= 0) return;
    if (static_cast<size_t>(n) > Remaining()) readError = true;
    // After a step past the end, the position lands exactly at size.
    position += std::min(static_cast<size_t>(n), Remaining());
}

bool FileLoader::GetIfEndOfFile() { return position >= size; }

bool FileLoader::SkipCurrentTag() {
    uint32_t blockSize = 0;
    if (Remaining() < kTagSize + kSizeFieldSize) return false;
    position += kTagSize;
    if (!PeekSize(&blockSize) || blockSize > Remaining() - kSizeFieldSize) {
        // The tag bytes are given back, so a failed skip leaves the position where it started.
        position -= kTagSize;
        return false;
    }
    position += kSizeFieldSize + blockSize;
    return true;
}

void FileLoader::SetURL(const char* text) { url = text != nullptr ? text : ""; }

bool FileLoader::CheckULRCache(const char*) { return false; }

const char* FileLoader::GetChacheFileNameFromURL(const char*) { return nullptr; }

void FileLoader::SaveURLToCache(const char*) {}

void FileLoader::SetBufferChar(int index, char c) {
    // Only an owned copy is written. Borrowed bytes from SetBuffer without copying are never
    // changed.
    if (bytes != owned.data() || index < 0 || static_cast<size_t>(index) >= owned.size()) return;
    owned[static_cast<size_t>(index)] = c;
}

void FileLoader::StopLoading() {}

// The unsigned CRC is converted to int, so values above INT32_MAX come back negative.
int FileLoader::GetCRC() { return static_cast<int>(crc); }

unsigned long FileLoader::GetRemainingSize() { return Remaining(); }

bool FileLoader::GetIfReadError() { return readError; }

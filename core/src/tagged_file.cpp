// The tagged-file facades: thin forwarders to the outside file-loader and file-saver channels,
// plus bounded reads and whole-record writes that every reader and writer of the system uses.
#include "morvane/tagged_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "morvane/engine_interface.h"
#include "morvane/outside/file_saver_channel.h"
#include "morvane/outside/intakor_channel.h"
#include "morvane/outside/types.h"

namespace tagged {
uint32_t Crc32(const void* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        // crc32 takes a uInt length, so the data is fed in chunks of at most 2^30 bytes: 3 GiB
        // goes in three chunks. Starting from crc32(0, Z_NULL, 0) gives the standard initial
        // value.
        uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}
}  // namespace tagged

namespace {
template <typename Channel>
Channel* CreateHelperChannel(EngineInterface* engine, const GUID& type, const char* missingText) {
    // With no engine the result is null and nothing is shown. The cast takes for granted that the
    // channel created for this GUID is of type Channel.
    Vek_Channel* channel = engine ? engine->InitChannelFromType(type, nullptr, false) : nullptr;
    if (!channel && engine) engine->showErrorMessage(missingText);
    return static_cast<Channel*>(channel);
}
}  // namespace

// ---- VekIntakor ----

VekIntakor::VekIntakor() : engine(globalEngine) {
    loader = CreateHelperChannel<Kro_IntakorChannel>(engine, KRO_FILELOADER_GUID, "File loader class not found");
}

VekIntakor::VekIntakor(EngineInterface* engineInterface) : engine(engineInterface) {
    loader = CreateHelperChannel<Kro_IntakorChannel>(engine, KRO_FILELOADER_GUID,
                                                      "VekIntakor::VekIntakor: File loader class not found");
}

VekIntakor::VekIntakor(EngineInterface* engineInterface, Kro_IntakorChannel* adopted)
    : loader(adopted), engine(engineInterface) {}

// The loader is owned in every case, including one that was adopted.
VekIntakor::~VekIntakor() { delete loader; }

namespace {
// Moves the loader on by n bytes, in steps that fit an int.
void Advance(Kro_IntakorChannel* loader, size_t n) {
    while (n > 0) {
        // AddBufferPos takes an int, so each step is at most 2^30 bytes.
        int step = static_cast<int>(std::min<size_t>(n, 1u << 30));
        loader->AddBufferPos(step);
        n -= static_cast<size_t>(step);
    }
}

// All four characters must be nonzero. The && chain stops at the first zero, so a shorter string
// is never read past its end.
bool WholeTag(const char* tag) { return tag && tag[0] && tag[1] && tag[2] && tag[3]; }

uint32_t SizeAt(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    // The size is read as a little-endian 32-bit value one byte at a time, whatever the host or
    // alignment: bytes 10 00 00 00 give 16.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

VekIntakor::Ahead VekIntakor::PeekLoader() {
    // Once the loader exposes its buffer, the window records its start and remaining size.
    // windowRead then counts the bytes taken from it, while the loader itself stays at the window
    // start until Settle.
    if (!window && loader && windowAllowed) {
        if (const char* at = loader->GetBuffer()) {
            window = at;
            windowSize = loader->GetRemainingSize();
            windowRead = 0;
        }
    }
    if (window) return {window + windowRead, windowSize - windowRead};
    if (!loader) return {nullptr, 0};
    const unsigned long size = loader->GetRemainingSize();
    return {loader->GetBuffer(), size};
}

void VekIntakor::ConsumeLoader(unsigned long n) {
    if (loader) Advance(loader, n);
}

void VekIntakor::Settle() {
    if (!window) return;
    // The count is saved before the window is cleared, then passed to the loader. For example, 12
    // bytes read from the window become AddBufferPos(12). Each forwarder that talks to the loader
    // directly settles first, or the loader would lag behind what was read.
    const unsigned long read = windowRead;
    window = nullptr;
    windowSize = windowRead = 0;
    Advance(loader, read);
}

Kro_IntakorChannel* VekIntakor::GetLoaderChannel() {
    Settle();
    // Once the raw loader is out, reads through it would not show in windowRead, so windows stay
    // off until LoadFile or SetBuffer turns them back on.
    windowAllowed = false;
    return loader;
}

bool VekIntakor::LoadFile(const char* path) {
    Settle();
    windowAllowed = true;
    // New input starts with no read error.
    readError = false;
    return loader && loader->LoadFile(path);
}
void VekIntakor::SetBlockSize(unsigned long size) {
    Settle();
    if (loader) loader->SetBlockSize(size);
}
void VekIntakor::SetBuffer(char* data, int size, bool copy) {
    Settle();
    windowAllowed = true;
    readError = false;
    if (loader) loader->SetBuffer(data, size, copy);
}
const char* VekIntakor::GetTagData() {
    Settle();
    return loader ? loader->GetTagData() : nullptr;
}
void VekIntakor::CopyTagDataToPointer(void* dst) {
    Settle();
    if (loader) loader->CopyTagDataToPointer(dst);
}
bool VekIntakor::CheckHeader(char* const tag, bool consume) {
    Settle();
    return loader && loader->CheckHeader(tag, consume);
}
bool VekIntakor::GotoTag(char* const tag, int n) {
    Settle();
    return loader && loader->GotoTag(tag, n);
}
bool VekIntakor::GetInfoIfTag(char* const tag) {
    Settle();
    return loader && loader->GetInfoIfTag(tag);
}
unsigned long VekIntakor::GetSizeDataBlock(bool step) {
    if (!windowAllowed) return loader ? loader->GetSizeDataBlock(step) : 0;
    const Ahead ahead = Peek();
    // In window mode the size is decoded directly. Stepping consumes the four size bytes and marks
    // the read damaged when the block runs past the end: with 10 bytes ahead and a size of 20, 20
    // is more than 6.
    if (!ahead.at || ahead.size < 4) {
        // Whatever the loader answers for a cut-off size (it marks the damage).
        Settle();
        return loader ? loader->GetSizeDataBlock(step) : 0;
    }
    const unsigned long size = SizeAt(ahead.at);
    if (step) {
        if (size > ahead.size - 4) readError = true;
        Consume(4);
    }
    return size;
}
void VekIntakor::ResetPosition() {
    Settle();
    if (loader) loader->ResetPosition();
}
const char* VekIntakor::GetBuffer() {
    Settle();
    return loader ? loader->GetBuffer() : nullptr;
}
int VekIntakor::GetBufferSize() {
    Settle();
    return loader ? loader->GetBufferSize() : 0;
}
void VekIntakor::AddBufferPos(int n) {
    Settle();
    if (loader) loader->AddBufferPos(n);
}
bool VekIntakor::GetIfEndOfFile() {
    Settle();
    return !loader || loader->GetIfEndOfFile();
}
bool VekIntakor::SkipCurrentTag() {
    Settle();
    return loader && loader->SkipCurrentTag();
}
void VekIntakor::SetURL(const char* url) {
    Settle();
    if (loader) loader->SetURL(url);
}
bool VekIntakor::CheckULRCache(const char* url) {
    Settle();
    return loader && loader->CheckULRCache(url);
}
const char* VekIntakor::GetChacheFileNameFromURL(const char* url) {
    Settle();
    return loader ? loader->GetChacheFileNameFromURL(url) : nullptr;
}
void VekIntakor::SaveURLToCache(const char* url) {
    Settle();
    if (loader) loader->SaveURLToCache(url);
}
void VekIntakor::SetBufferChar(int index, char c) {
    Settle();
    if (loader) loader->SetBufferChar(index, c);
}
void VekIntakor::StopLoading() {
    Settle();
    if (loader) loader->StopLoading();
}
int VekIntakor::GetCRC() {
    Settle();
    return loader ? loader->GetCRC() : 0;
}
unsigned long VekIntakor::GetRemainingSize() {
    if (!windowAllowed) return loader ? loader->GetRemainingSize() : 0;
    // In window mode this is what lies after the bytes already consumed.
    return loader ? Peek().size : 0;
}
bool VekIntakor::GetIfReadError() {
    // The loader channel marks only what was read through it, so nothing needs settling here.
    return readError || (loader && loader->GetIfReadError());
}

// The block `skip` bytes ahead (past a tag already matched there), in the record encoding:
// min(size, capacity, what is left) bytes to dst, the rest of dst zero-filled, and the reader
// moved past the tag and the whole block (to the end when the size itself is cut off). The
// block's size. A block cut off by the end, or its size, marks the read as damaged.
inline unsigned long VekIntakor::ReadBlockAt(unsigned long skip, void* dst, size_t capacity) {
    const Ahead ahead = Peek();
    // If the size field itself is cut off, dst is zeroed and everything ahead is consumed. Damage
    // is marked only when a loader exists.
    if (!ahead.at || ahead.size < skip + 4) {
        if (dst && capacity) std::memset(dst, 0, capacity);
        if (loader) readError = true;
        Consume(ahead.size);
        return 0;
    }
    const unsigned long size = SizeAt(ahead.at + skip);
    if (size > ahead.size - skip - 4) readError = true;
    // For skip 4, 100 bytes ahead, size 10 and capacity 8: available is min(10, 92) = 10, and 8
    // bytes are copied. 18 bytes are consumed, and 10 is returned. With size 200, available is 92,
    // the read is marked damaged, and all 100 bytes are consumed.
    const size_t available = std::min<size_t>(size, ahead.size - skip - 4);
    const size_t n = std::min(available, capacity);
    if (dst && n) std::memcpy(dst, ahead.at + skip + 4, n);
    if (dst && capacity > n) std::memset(static_cast<char*>(dst) + n, 0, capacity - n);
    Consume(static_cast<unsigned long>(skip + 4 + available));
    return size;
}

// No tag where one was probed for, with `left` bytes (fewer than 4) ahead: at the very end the
// stream ended between records; anything else is a tag cut off.
bool VekIntakor::NoTagAtEnd(unsigned long left) {
    // Zero bytes left is a clean end between records. One to three bytes left is a cut-off tag.
    if (left > 0) readError = true;
    return false;
}

// A tag with one block read into value when the tag is next; false (nothing consumed) otherwise.
template <class T>
inline bool VekIntakor::ReadTagValue(const char* tag, T* value) {
    if (!loader || !WholeTag(tag)) return false;
    const Ahead ahead = Peek();
    if (!ahead.at || ahead.size < 4) return NoTagAtEnd(ahead.size);
    if (std::memcmp(ahead.at, tag, 4) != 0) return false;
    // The fast path needs the whole record present and a size field equal to sizeof(T).
    if (ahead.size >= 8 + sizeof(T) && SizeAt(ahead.at + 4) == sizeof(T)) {  // the usual record
        if (value) std::memcpy(value, ahead.at + 8, sizeof(T));
        Consume(8 + sizeof(T));
        return true;
    }
    // Any other size goes through ReadBlockAt into a zeroed temporary, so a shorter block is
    // zero-padded and a longer one is cut to sizeof(T). The block is still skipped when value is
    // null.
    T v{};
    ReadBlockAt(4, &v, sizeof v);
    if (value) *value = v;
    return true;
}

unsigned long VekIntakor::ReadBlock(void* dst, size_t capacity) { return loader ? ReadBlockAt(0, dst, capacity) : 0; }

bool VekIntakor::ReadExact(void* dst, size_t size) {
    // The block must have exactly the requested size and be wholly present. Otherwise it is
    // skipped, and nothing is written to dst.
    if (!loader || GetSizeDataBlock(false) != size || GetRemainingSize() < 4 + size) {
        SkipBlock();
        return false;
    }
    ReadBlock(dst, size);
    return true;
}

std::string VekIntakor::ReadString(size_t maxLength) {
    if (!loader) return {};
    unsigned long size = GetSizeDataBlock(false);
    // keep is bounded by the block size, maxLength and the bytes left. ReadBlock still moves past
    // the whole block.
    size_t keep = std::min<size_t>({static_cast<size_t>(size), maxLength, static_cast<size_t>(GetRemainingSize())});
    std::string text(keep, '\0');
    ReadBlock(text.data(), keep);
    // The text is trimmed at its first zero: a block of "ab\0\0" gives "ab".
    text.resize(strnlen(text.data(), keep));
    return text;
}

void VekIntakor::ReadText(char* dst, size_t capacity) {
    if (!dst || capacity == 0) {
        SkipBlock();
        return;
    }
    ReadBlock(dst, capacity);
    // The terminator is forced, so a text that fills the capacity loses its last character.
    dst[capacity - 1] = '\0';
}

bool VekIntakor::ReadTagInt(const char* tag, int32_t* value) { return ReadTagValue(tag, value); }
bool VekIntakor::ReadTagFloat(const char* tag, float* value) { return ReadTagValue(tag, value); }
bool VekIntakor::ReadTagGuid(const char* tag, GUID* value) { return ReadTagValue(tag, value); }

bool VekIntakor::NextTag(const char* tag) {
    if (!windowAllowed) return loader && tag && loader->GetInfoIfTag(const_cast<char*>(tag));
    if (!loader || !WholeTag(tag)) return false;
    const Ahead ahead = Peek();
    if (!ahead.at || ahead.size < 4) return NoTagAtEnd(ahead.size);
    if (std::memcmp(ahead.at, tag, 4) != 0) return false;
    // Only the four tag bytes are consumed. The block after the tag is left for ReadBlock,
    // ReadString or SkipBlock.
    Consume(4);
    return true;
}

// With no destination, ReadBlock still moves past the size field and the whole block.
void VekIntakor::SkipBlock() { ReadBlock(nullptr, 0); }

// ---- VekFileSaver ----

VekFileSaver::VekFileSaver() : engine(globalEngine) {
    saver = CreateHelperChannel<FileSaverChannel>(engine, KRO_FILESAVER_GUID, "File loader class not found");
}

VekFileSaver::VekFileSaver(EngineInterface* engineInterface) : engine(engineInterface) {
    saver = CreateHelperChannel<FileSaverChannel>(engine, KRO_FILESAVER_GUID,
                                                   "VekFileSaver::VekFileSaver: File loader class not found");
}

VekFileSaver::VekFileSaver(EngineInterface* engineInterface, FileSaverChannel* adopted)
    : saver(adopted), engine(engineInterface) {}

VekFileSaver::~VekFileSaver() {
    // Collected bytes are handed to the saver before the buffer and the saver are deleted, so this
    // order must stay.
    StopCollecting();
    delete[] collected;
    delete saver;
}

bool VekFileSaver::Collect(const void* data, unsigned long size) {
    // A null collectEnd means collecting is off, either not started or switched off after a
    // failure. A false result tells the caller to write through the saver instead.
    if (!collectEnd) return false;
    if (size > static_cast<unsigned long>(collectEnd - collectAt)) {
        HandOver();
        // After a hand-over, a block that could never fit the whole buffer, or a failed hand-over,
        // still refuses.
        if (!collectEnd || size > kCollectSize) return false;
    }
    // A zero size succeeds without copying, so null data is accepted then.
    if (size == 0) return true;
    std::memcpy(collectAt, data, size);
    collectAt += size;
    return true;
}

void VekFileSaver::StartCollecting() {
    // The buffer is allocated once and reused across sessions. If allocation fails, collecting
    // stays off and every write goes straight to the saver.
    if (!collected) collected = new (std::nothrow) char[kCollectSize];
    if (!collected) return;
    collectAt = collected;
    collectEnd = collected + kCollectSize;
}

void VekFileSaver::HandOver() {
    if (!collectEnd || collectAt == collected) return;
    unsigned long size = static_cast<unsigned long>(collectAt - collected);
    collectAt = collected;
    // A missing saver or a short write switches collecting off for the rest of the session, so
    // later writes go straight to the saver.
    if (!saver || static_cast<unsigned long>(saver->SaveDataToFile(collected, size)) != size)
        collectAt = collectEnd = nullptr;
}

void VekFileSaver::StopCollecting() {
    HandOver();
    collectAt = collectEnd = nullptr;
}

FileSaverChannel* VekFileSaver::GetSaverChannel() {
    // Collecting stops rather than just handing over, because the caller writes through the raw
    // channel. It resumes only with OpenMemory or OpenSaveFile.
    StopCollecting();
    return saver;
}

void VekFileSaver::OpenMemory() {
    StopCollecting();
    if (!saver) return;
    saver->OpenMemory();
    // Collecting starts only after the saver has opened its target.
    StartCollecting();
}
void VekFileSaver::CloseMemory() {
    StopCollecting();
    if (saver) saver->CloseMemory();
}
char* VekFileSaver::GetBuffer() {
    // A hand-over, with collecting kept on, makes the saver's buffer include everything written so
    // far.
    HandOver();
    return saver ? saver->GetBuffer() : nullptr;
}
unsigned long VekFileSaver::GetBufferSize() {
    HandOver();
    return saver ? saver->GetBufferSize() : 0;
}
bool VekFileSaver::OpenSaveFile(const char* path, bool flag) {
    StopCollecting();
    if (!saver || !saver->OpenSaveFile(path, flag)) return false;
    StartCollecting();
    return true;
}
int VekFileSaver::SaveTag(const char* tag) {
    if (IsTag(tag) && Collect(tag, 4)) return 4;
    // Stopping first flushes what was collected, so the tag still lands after it.
    StopCollecting();
    return saver ? saver->SaveTag(tag) : 0;
}
int VekFileSaver::SaveBlockSize(unsigned long size) {
    // A size over 32 bits cannot fit four bytes, so it goes to the saver after a flush.
    if (size <= UINT32_MAX) {
        char bytes[4];
        PutSize(bytes, static_cast<uint32_t>(size));
        if (Collect(bytes, sizeof bytes)) return 4;
    }
    StopCollecting();
    return saver ? saver->SaveBlockSize(size) : 0;
}
int VekFileSaver::SaveDataToFile(const void* data, unsigned long size) {
    // Data may be null only for a zero size. The size must fit the int result.
    const bool valid = (data || size == 0) && size <= static_cast<unsigned long>(INT32_MAX);
    if (valid && Collect(data, size)) return static_cast<int>(size);
    if (valid) {
        HandOver();  // a block too large to collect goes after what was collected
    } else {
        // Invalid input stops collecting before it reaches the saver.
        StopCollecting();
    }
    int written = saver ? saver->SaveDataToFile(data, size) : 0;
    // A short write switches collecting off, as in HandOver.
    if (static_cast<unsigned long>(written) != size) collectAt = collectEnd = nullptr;
    return written;
}
void VekFileSaver::CloseSaveFile() {
    StopCollecting();
    if (saver) saver->CloseSaveFile();
}
const char* VekFileSaver::GetSaveingFileName() { return saver ? saver->GetSaveingFileName() : nullptr; }
bool VekFileSaver::GetIfWriteFailed() {
    HandOver();
    // With no saver, the write counts as failed.
    return !saver || saver->GetIfWriteFailed();
}
const char* VekFileSaver::GetWriteFailure() {
    HandOver();
    return saver ? saver->GetWriteFailure() : "no file saver channel";
}

void VekFileSaver::SaveRecordOneByOne(const char* tag, const void* data, unsigned long size) {
    // A record of eight header bytes plus data that fits the buffer is written after a hand-over,
    // so the whole record lands in the emptied buffer. Otherwise it goes out as three calls, and a
    // size of zero sends no data.
    if (collectEnd && size + 8 <= kCollectSize && IsTag(tag) && (data || size == 0)) {
        HandOver();  // room for the whole record
        if (collectEnd) {
            SaveTagBlock(tag, data, size);
            return;
        }
    }
    SaveTag(tag);
    SaveBlockSize(size);
    if (size) SaveDataToFile(data, size);
}


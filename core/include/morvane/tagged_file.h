#pragma once
// The tagged-file facades. A tagged record stream is a sequence of records: 4 tag characters,
// then each data block as a uint32 little-endian size followed by that many bytes. VekIntakor
// reads one (forwarding to the outside file-loader channel), VekFileSaver writes one (forwarding
// to the file-saver channel). A facade whose channel could not be created reports once and then
// finds no tag, reads nothing and writes nothing.
//
// VekIntakor reads records (NextTag, the ReadTag... reads, ReadBlock, ReadExact, ReadString,
// ReadText, SkipBlock, GetSizeDataBlock, GetRemainingSize) straight from the loader's buffer in
// the record encoding, keeping how far it read itself; the loader channel is moved there before
// any other operation reaches it. A tag matches when its first 4 characters are the next 4 bytes.
//
// A record cut off by the end of the buffer marks the read as damaged (GetIfReadError): a tag
// probe that finds 1 to 3 bytes left, a block size with fewer than 4 bytes left, a block longer
// than what is left, or a step past the end. A probe at the very end is not damage: a stream
// ends between records, and optional records may be absent. The facade and the loader channel
// do not report it themselves; the reader that knows the file (group, project) does.
//
// VekFileSaver collects the records written between an open through the facade (OpenSaveFile
// that succeeded, OpenMemory) and the close, and hands them to the saver channel as data blocks
// (SaveDataToFile) of up to kCollectSize bytes: tags as their 4 characters, block sizes as
// uint32 little-endian, the encoding every reader of the system expects. The saver's file holds
// the same bytes as with one call per tag, size and block. Everything that can tell the saver's
// state hands the collected bytes over first (close, GetBuffer, GetBufferSize, GetIfWriteFailed,
// GetSaverChannel, destruction). A write the saver would refuse (a tag that is not 4 characters,
// a size above 32 bits, null data) and every write after the saver refused one or after
// GetSaverChannel go to the saver one by one, as they come.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "morvane/api.h"
#include "win32/guid.h"

class EngineInterface;
class Kro_IntakorChannel;
class FileSaverChannel;

class MORVANE_API VekIntakor {
public:
    VekIntakor();                                   // bound to globalEngine
    explicit VekIntakor(EngineInterface* engine);
    // Reads through a loader channel made elsewhere; the facade deletes it.
    VekIntakor(EngineInterface* engine, Kro_IntakorChannel* adopted);
    virtual ~VekIntakor();
    VekIntakor(const VekIntakor&) = delete;
    VekIntakor& operator=(const VekIntakor&) = delete;

    bool LoadFile(const char* path);
    void SetBlockSize(unsigned long size);
    void SetBuffer(char* data, int size, bool copy);
    const char* GetTagData();
    void CopyTagDataToPointer(void* dst);
    bool CheckHeader(char* const tag, bool consume);
    bool GotoTag(char* const tag, int n);
    bool GetInfoIfTag(char* const tag);
    unsigned long GetSizeDataBlock(bool step);
    void ResetPosition();
    const char* GetBuffer();
    int GetBufferSize();
    void AddBufferPos(int n);
    bool GetIfEndOfFile();
    bool SkipCurrentTag();
    void SetURL(const char* url);
    bool CheckULRCache(const char* url);
    const char* GetChacheFileNameFromURL(const char* url);
    void SaveURLToCache(const char* url);
    void SetBufferChar(int index, char c);
    void StopLoading();
    int GetCRC();

    // Bounded reads: every fixed-size or capped destination uses these, so no block can write
    // past its destination or make the reader leave its buffer.
    // Copies min(size, capacity, what is left) bytes of the next block, zero-fills the rest of
    // dst, moves past the whole block and returns the block's size.
    unsigned long ReadBlock(void* dst, size_t capacity);
    // A block of exactly `size` bytes into dst; false (block skipped, dst untouched) otherwise.
    bool ReadExact(void* dst, size_t size);
    // The next block as text: at most maxLength characters are kept, the rest skipped; stops at NUL.
    std::string ReadString(size_t maxLength);
    // Copies text into a char array of `capacity` bytes, NUL-terminated.
    void ReadText(char* dst, size_t capacity);
    // The tag's 4-byte int32 block when the tag is next; false (and nothing consumed) otherwise.
    bool ReadTagInt(const char* tag, int32_t* value);
    bool ReadTagFloat(const char* tag, float* value);
    bool ReadTagGuid(const char* tag, GUID* value);
    // True when the tag is next (consumed).
    bool NextTag(const char* tag);
    // Skips the next block.
    void SkipBlock();
    unsigned long GetRemainingSize();
    // A record ran past the end of the buffer since the last LoadFile or SetBuffer.
    bool GetIfReadError();

    // The loader channel, moved to where the facade has read; from here until the next LoadFile
    // or SetBuffer every read goes to it as it comes (the caller may move it in between).
    Kro_IntakorChannel* GetLoaderChannel();

private:
    // The bytes ahead of the reader.
    struct Ahead {
        const char* at;
        unsigned long size;
    };
    // From the window when one is held (or can be had), else asked of the loader channel.
    Ahead Peek() { return window ? Ahead{window + windowRead, windowSize - windowRead} : PeekLoader(); }
    Ahead PeekLoader();
    // Moves the reader n bytes on (n at most Peek().size).
    void Consume(unsigned long n) {
        if (window)
            windowRead += n;
        else
            ConsumeLoader(n);
    }
    void ConsumeLoader(unsigned long n);
    // Moves the loader channel to where the facade has read and drops the window; every
    // operation that reaches the loader channel calls it first.
    void Settle();
    unsigned long ReadBlockAt(unsigned long skip, void* dst, size_t capacity);
    bool NoTagAtEnd(unsigned long left);
    template <class T>
    bool ReadTagValue(const char* tag, T* value);

    Kro_IntakorChannel* loader;
    EngineInterface* engine;
    // The read window: the loader's bytes from its position on as it last gave them, and how
    // many of them the facade has read without moving the loader. The bounded reads and tag
    // tests work on it, so a record costs no call into the loader channel; it is held only
    // while nothing else can move the loader (see GetLoaderChannel).
    const char* window = nullptr;
    unsigned long windowSize = 0;
    unsigned long windowRead = 0;
    bool windowAllowed = true;
    // A read of the facade's own met a record cut off by the end (the loader channel keeps its own).
    bool readError = false;
};

class MORVANE_API VekFileSaver {
public:
    VekFileSaver();                                 // bound to globalEngine
    explicit VekFileSaver(EngineInterface* engine);
    // Writes through a saver channel made elsewhere; the facade deletes it.
    VekFileSaver(EngineInterface* engine, FileSaverChannel* adopted);
    virtual ~VekFileSaver();
    VekFileSaver(const VekFileSaver&) = delete;
    VekFileSaver& operator=(const VekFileSaver&) = delete;

    virtual void OpenMemory();
    virtual void CloseMemory();
    virtual char* GetBuffer();
    virtual unsigned long GetBufferSize();

    bool OpenSaveFile(const char* path, bool flag);
    int SaveTag(const char* tag);
    int SaveBlockSize(unsigned long size);
    int SaveDataToFile(const void* data, unsigned long size);
    void CloseSaveFile();
    const char* GetSaveingFileName();
    // A write, the open or the final rename failed.
    bool GetIfWriteFailed();
    // Why, in short lower-case words to follow the file's name; empty while nothing failed.
    const char* GetWriteFailure();

    // Whole records: a tag with one block. A record that fits the collected bytes is written
    // here, inline; anything else goes through SaveTag, SaveBlockSize and SaveDataToFile.
    void SaveTagBlock(const char* tag, const void* data, unsigned long size) {
        // Written through a copy of the position: a byte stored may be any object, so the
        // compiler would read collectAt again after each one.
        char* at = collectAt;
        if (size < kCollectSize && size + 8 <= static_cast<unsigned long>(collectEnd - at) && IsTag(tag) &&
            (data || size == 0)) {
            std::memcpy(at, tag, 4);
            PutSize(at + 4, static_cast<uint32_t>(size));
            if (size) std::memcpy(at + 8, data, size);
            collectAt = at + size + 8;
            return;
        }
        SaveRecordOneByOne(tag, data, size);
    }
    void SaveTagInt(const char* tag, int32_t value) { SaveTagBlock(tag, &value, sizeof value); }
    void SaveTagFloat(const char* tag, float value) { SaveTagBlock(tag, &value, sizeof value); }
    void SaveTagGuid(const char* tag, const GUID& value) { SaveTagBlock(tag, &value, sizeof value); }
    // The text with its NUL (an empty block for null).
    void SaveTagString(const char* tag, const char* text) {
        SaveTagBlock(tag, text, text ? static_cast<unsigned long>(std::strlen(text) + 1) : 0);
    }

    // The saver channel, after the collected records were handed to it; the writes after this go
    // to it one by one until the next open through the facade.
    FileSaverChannel* GetSaverChannel();

    // The most the facade collects before handing bytes to the saver channel.
    static constexpr unsigned long kCollectSize = 256 * 1024;

private:
    static bool IsTag(const char* tag) { return tag && tag[0] && tag[1] && tag[2] && tag[3]; }
    static void PutSize(char* at, uint32_t size) {
        at[0] = static_cast<char>(size);
        at[1] = static_cast<char>(size >> 8);
        at[2] = static_cast<char>(size >> 16);
        at[3] = static_cast<char>(size >> 24);
    }
    // A record that did not fit: the collected bytes handed over when that makes room, else the
    // tag, the size and the data written by the three operations.
    void SaveRecordOneByOne(const char* tag, const void* data, unsigned long size);
    // Appends the bytes to the collected ones when the facade collects and they fit (handing the
    // collected ones over first when needed); false when they must go to the saver directly.
    bool Collect(const void* data, unsigned long size);
    // Starts collecting after an open (not when the buffer cannot be had).
    void StartCollecting();
    // Hands the collected bytes to the saver channel; a refusal ends collecting.
    void HandOver();
    // Hands the collected bytes over and sends every later write straight to the saver.
    void StopCollecting();

    FileSaverChannel* saver;
    EngineInterface* engine;
    char* collected = nullptr;   // kCollectSize bytes, made on the first open
    char* collectAt = nullptr;   // where the next byte goes; null while not collecting
    char* collectEnd = nullptr;  // the end of the buffer; null while not collecting
};

namespace tagged {
// CRC-32 (reflected 0xEDB88320, initial and final 0xFFFFFFFF): the checksum of library files in
// project files and of the file loader.
MORVANE_API uint32_t Crc32(const void* data, size_t size);
}  // namespace tagged

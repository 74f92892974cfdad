#pragma once
// The tagged-file facades. A tagged record stream is a sequence of records: 4 tag characters,
// then each data block as a uint32 little-endian size followed by that many bytes. VekIntakor
// reads one (forwarding to the outside file-loader channel), VekFileSaver writes one (forwarding
// to the file-saver channel). A facade whose channel could not be created reports once and then
// finds no tag, reads nothing and writes nothing.
#include <cstddef>
#include <cstdint>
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
    bool GetIfReadError();

    Kro_IntakorChannel* GetLoaderChannel() { return loader; }

private:
    Kro_IntakorChannel* loader;
    EngineInterface* engine;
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

    // Whole records: a tag with one block.
    void SaveTagBlock(const char* tag, const void* data, unsigned long size);
    void SaveTagInt(const char* tag, int32_t value);
    void SaveTagFloat(const char* tag, float value);
    void SaveTagGuid(const char* tag, const GUID& value);
    // The text with its NUL (an empty block for null).
    void SaveTagString(const char* tag, const char* text);

    FileSaverChannel* GetSaverChannel() { return saver; }

private:
    FileSaverChannel* saver;
    EngineInterface* engine;
};

namespace tagged {
// CRC-32 (reflected 0xEDB88320, initial and final 0xFFFFFFFF): the checksum of library files in
// project files and of the file loader.
MORVANE_API uint32_t Crc32(const void* data, size_t size);
}  // namespace tagged

#pragma once
// FileLoader: the file-loader channel. It reads a tagged record stream held whole in memory:
// a file read at once into an owned buffer, or bytes handed over with SetBuffer (copied or
// borrowed). Every read is bounded by the buffer: the position never passes its end, and a block
// whose size runs past the end copies nothing and sets the read-error flag.
//
// The read-error flag marks a record cut off by the end of the buffer, so a cut file is never
// read as a whole or empty one: a tag test (GetInfoIfTag, CheckHeader) with 1 to 3 bytes left, a
// GetSizeDataBlock with 1 to 3 bytes left (or a step with none), a step over a size whose block
// runs past the end, an AddBufferPos past the end, and a CopyTagDataToPointer of a block that is
// not all there. A tag test or a size peek at the very end is no damage. The flag is cleared by
// LoadFile and SetBuffer; the loader reports nothing itself.
//
// Contract beyond the interface:
// - GetInfoIfTag / CheckHeader(tag, true) consume the 4 tag bytes only on a match;
//   CheckHeader(tag, false) only tests. Both test at the current position.
// - GetSizeDataBlock gives 0 when fewer than 4 bytes remain (and then never moves).
// - CopyTagDataToPointer with a missing, truncated or too long block copies nothing, sets the
//   read-error flag and moves to the end; a null dst skips a valid block.
// - AddBufferPos clamps to the end and ignores negative steps.
// - SetBuffer with bytes that lie inside the loader's own buffer copies them (bounded by it),
//   whatever `copy` says, since the old buffer is freed.
// - GetBuffer / GetTagData: the bytes at the position; null while no bytes are held.
// - GetCRC: the CRC-32 of the bytes of the last successful LoadFile; 0 after a failed one.
//   SetBuffer leaves it as it was.
// - Files larger than win32::kMaxWholeFileBytes (INT_MAX) bytes are refused (sizes are int at the
//   interface).
// - Heuristic helpers that no caller of the engine uses: GotoTag(tag, n) searches the bytes from the
//   start for the n-th occurrence (n from 1; below 1 counts as 1) and positions at it;
//   SkipCurrentTag skips 4 tag bytes and one whole block, or does nothing when they are not there.
// - URL operations store the URL and otherwise do nothing; SetBlockSize and StopLoading do nothing.
// - SetBufferChar writes one byte only into an owned copy and only inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "morvane/outside/intakor_channel.h"

class FileLoader : public Kro_IntakorChannel {
public:
    FileLoader();

    bool LoadFile(const char* path) override;
    void SetBlockSize(unsigned long size) override;
    void SetBuffer(char* data, int size, bool copy) override;
    const char* GetTagData() override;
    void CopyTagDataToPointer(void* dst) override;
    bool CheckHeader(char* const tag, bool consume) override;
    bool GotoTag(char* const tag, int n) override;
    bool GetInfoIfTag(char* const tag) override;
    unsigned long GetSizeDataBlock(bool step) override;
    void ResetPosition() override;
    const char* GetBuffer() override;
    int GetBufferSize() override;
    void AddBufferPos(int n) override;
    bool GetIfEndOfFile() override;
    bool SkipCurrentTag() override;
    void SetURL(const char* url) override;
    bool CheckULRCache(const char* url) override;
    const char* GetChacheFileNameFromURL(const char* url) override;
    void SaveURLToCache(const char* url) override;
    void SetBufferChar(int index, char c) override;
    void StopLoading() override;
    int GetCRC() override;
    unsigned long GetRemainingSize() override;
    bool GetIfReadError() override;

private:
    size_t Remaining() const { return size - position; }
    bool TagAt(size_t at, const char* tag) const;
    // The little-endian uint32 at the position; false when fewer than 4 bytes remain.
    bool PeekSize(uint32_t* value) const;
    void Clear();

    std::vector<char> owned;     // the bytes when they are ours
    const char* bytes = nullptr; // owned.data() or the borrowed bytes
    size_t size = 0;
    size_t position = 0;
    bool readError = false;
    uint32_t crc = 0;
    std::string url;
};

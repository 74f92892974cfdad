#pragma once
// The file-loader channel: reads a tagged record stream (a file or a buffer) for VekIntakor.
// Its operations follow the twelve of Vek_Channel in this order; the last two are ours and come
// after the others.
#include "morvane/vek_channel.h"

class Kro_IntakorChannel : public Vek_Channel {
public:
    // Reads the whole file and positions at its start; false when it cannot be read.
    virtual bool LoadFile(const char* path) = 0;
    virtual void SetBlockSize(unsigned long size) = 0;
    // Reads from the bytes instead (copy: keep an owned copy); positioned at their start.
    virtual void SetBuffer(char* data, int size, bool copy) = 0;
    virtual const char* GetTagData() = 0;
    // Copies the next block to dst and moves past it; a block running past the end copies nothing.
    virtual void CopyTagDataToPointer(void* dst) = 0;
    // Tests the record at the current position; consumes it only with `consume`.
    virtual bool CheckHeader(char* const tag, bool consume) = 0;
    virtual bool GotoTag(char* const tag, int n) = 0;
    // True, and the tag consumed, when the next record carries it.
    virtual bool GetInfoIfTag(char* const tag) = 0;
    // The next block's size (0 when fewer than 4 bytes remain); `step` moves past the size.
    virtual unsigned long GetSizeDataBlock(bool step) = 0;
    virtual void ResetPosition() = 0;
    virtual const char* GetBuffer() = 0;  // the bytes at the current position
    virtual int GetBufferSize() = 0;
    virtual void AddBufferPos(int n) = 0;
    virtual bool GetIfEndOfFile() = 0;
    virtual bool SkipCurrentTag() = 0;
    virtual void SetURL(const char* url) = 0;
    virtual bool CheckULRCache(const char* url) = 0;
    virtual const char* GetChacheFileNameFromURL(const char* url) = 0;
    virtual void SaveURLToCache(const char* url) = 0;
    virtual void SetBufferChar(int index, char c) = 0;
    virtual void StopLoading() = 0;
    // CRC-32 of the bytes last loaded with LoadFile; 0 after a failed load.
    virtual int GetCRC() = 0;
    // Bytes left after the current position.
    virtual unsigned long GetRemainingSize() = 0;
    // A record ran past the end of the buffer since the last load: a tag probe with 1 to 3 bytes
    // left, a block size cut off, a block longer than what is left, or a step past the end.
    virtual bool GetIfReadError() = 0;
};

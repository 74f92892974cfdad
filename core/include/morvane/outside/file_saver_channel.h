#pragma once
// The file-saver channel: writes a tagged record stream for VekFileSaver, to a file (through a
// temporary file renamed over the target when everything was written) or to memory.
#include "morvane/vek_channel.h"

class FileSaverChannel : public Vek_Channel {
public:
    virtual bool OpenSaveFile(const char* path, bool flag) = 0;
    virtual int SaveTag(const char* tag) = 0;                 // 4 characters
    virtual int SaveBlockSize(unsigned long size) = 0;         // uint32 little-endian
    virtual int SaveDataToFile(const void* data, unsigned long size) = 0;
    virtual void CloseSaveFile() = 0;
    virtual const char* GetSaveingFileName() = 0;
    virtual void OpenMemory() = 0;
    virtual void CloseMemory() = 0;
    virtual char* GetBuffer() = 0;
    virtual unsigned long GetBufferSize() = 0;
    // Ours, after the others: a write, the rename or the open failed since OpenSaveFile/OpenMemory.
    virtual bool GetIfWriteFailed() = 0;
    // What failed first since OpenSaveFile/OpenMemory, in short lower-case words to follow the
    // file's name ("file too large", "not a regular file", "no such file or directory"); empty
    // while nothing has.
    virtual const char* GetWriteFailure() = 0;
};

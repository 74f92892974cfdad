#pragma once
// The directory reader: lists the library files and sub-folders of a folder.
#include "morvane/vek_channel.h"

class DirectoryChannel : public Vek_Channel {
public:
    virtual int GetFileCount() = 0;
    virtual int GetFolderCount() = 0;
    // A search pattern: the folder followed by "\*.*".
    virtual void SetSearchPath(const char* pattern) = 0;
    // The extension files must have; "DLL" stands for the platform's library suffix.
    virtual void SetFileFilter(const char* extension) = 0;
    // The folder of the last search.
    virtual const char* GetSearchFolder() = 0;
    // Names without folder, in sorted order; null for an index out of range.
    virtual const char* GetFileName(int index) = 0;
    virtual const char* GetFolderName(int index) = 0;
};

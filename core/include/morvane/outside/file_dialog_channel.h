#pragma once
// The file dialog: asks the user for a file. The operations before AskFileName configure other
// dialogs of the outside library; the engine calls only AskFileName.
#include "morvane/vek_channel.h"

class FileDialogChannel : public Vek_Channel {
public:
    static constexpr int kPathSize = 260;

    virtual void SetTitle(const char* title) = 0;
    virtual void SetInitialFolder(const char* folder) = 0;
    virtual const char* GetInitialFolder() = 0;
    virtual void SetOwnerWindow(HWND window) = 0;
    virtual bool AskSaveFileName(const char* filter, const char* extension, char* path) = 0;
    virtual bool AskFolderName(char* path) = 0;
    virtual const char* GetLastFileName() = 0;
    virtual void SetMultiSelect(bool multi) = 0;
    virtual int GetSelectedCount() = 0;
    // Fills `path` (kPathSize bytes) with the chosen file, or leaves it empty; true when chosen.
    virtual bool AskFileName(const char* filter, const char* extension, char* path) = 0;
};

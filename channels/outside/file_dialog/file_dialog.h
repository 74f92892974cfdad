#pragma once
// TerminalFileDialog: the file-dialog channel without windows. When standard input is a terminal
// it prints a prompt on standard error and reads one line from standard input as the answer;
// otherwise it chooses no file. A blank answer, end of input, or an answer that does not fit the
// caller's 260-byte buffer (with its NUL) chooses no file as well; the last is told with its length
// (on standard error and through the engine's error output), never cut. A chosen file name without
// an extension gets the requested one, when it fits. Nothing is ever written beyond 260 bytes.
//
// The other operations keep what they are given: title (used in the prompt), initial folder,
// owner window, multi-select (answers are still one file), last chosen name ("" before any) and
// the number of files chosen by the last question (0 or 1).
#include <string>

#include "morvane/outside/file_dialog_channel.h"

class TerminalFileDialog : public FileDialogChannel {
public:
    TerminalFileDialog();

    void SetTitle(const char* title) override;
    void SetInitialFolder(const char* folder) override;
    const char* GetInitialFolder() override;
    void SetOwnerWindow(HWND window) override;
    bool AskSaveFileName(const char* filter, const char* extension, char* path) override;
    bool AskFolderName(char* path) override;
    const char* GetLastFileName() override;
    void SetMultiSelect(bool multi) override;
    int GetSelectedCount() override;
    bool AskFileName(const char* filter, const char* extension, char* path) override;

private:
    // The title (or the question) followed by the filter's first text in parentheses.
    std::string Prompt(const char* question, const char* filter) const;
    // Asks with the prompt; fills path (kPathSize bytes) or leaves it empty.
    bool Ask(const std::string& prompt, const char* extension, char* path);

    std::string title;
    std::string initialFolder;
    std::string lastFileName;
    HWND owner = nullptr;
    bool multiSelect = false;
    int selectedCount = 0;
};

#include "file_dialog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t kMaxPromptPart = 200;

// One line from standard input, without its line end; at most `limit` bytes are kept and the
// rest of the line is read and dropped (`tooLong` tells). False at end of input with no text.
bool ReadLine(size_t limit, std::string* line, bool* tooLong) {
    line->clear();
    *tooLong = false;
    bool any = false;
    for (;;) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any;
        any = true;
        if (c == '\n') return true;
        if (line->size() < limit) {
            line->push_back(c);
        } else {
            *tooLong = true;
        }
    }
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The extension without a leading "*." or ".".
std::string BareExtension(const char* extension) {
    std::string text = extension != nullptr ? extension : "";
    if (text.rfind("*", 0) == 0) text.erase(0, 1);
    if (text.rfind(".", 0) == 0) text.erase(0, 1);
    return text;
}

std::string Bounded(const char* text) {
    return text != nullptr ? std::string(text, strnlen(text, kMaxPromptPart)) : std::string();
}
}  // namespace

TerminalFileDialog::TerminalFileDialog() {
    SetChannelName("File Dialog");
    SetChildCreationCount(0);
}

void TerminalFileDialog::SetTitle(const char* text) { title = Bounded(text); }

void TerminalFileDialog::SetInitialFolder(const char* folder) { initialFolder = folder != nullptr ? folder : ""; }

const char* TerminalFileDialog::GetInitialFolder() { return initialFolder.c_str(); }

void TerminalFileDialog::SetOwnerWindow(HWND window) { owner = window; }

std::string TerminalFileDialog::Prompt(const char* question, const char* filter) const {
    std::string what = Bounded(filter);
    return (title.empty() ? question : title) + (what.empty() ? "" : " (" + what + ")");
}

bool TerminalFileDialog::AskSaveFileName(const char* filter, const char* extension, char* path) {
    return Ask(Prompt("Save file", filter), extension, path);
}

bool TerminalFileDialog::AskFolderName(char* path) { return Ask(Prompt("Folder", nullptr), nullptr, path); }

const char* TerminalFileDialog::GetLastFileName() { return lastFileName.c_str(); }

void TerminalFileDialog::SetMultiSelect(bool multi) { multiSelect = multi; }

int TerminalFileDialog::GetSelectedCount() { return selectedCount; }

bool TerminalFileDialog::AskFileName(const char* filter, const char* extension, char* path) {
    return Ask(Prompt("Open file", filter), extension, path);
}

bool TerminalFileDialog::Ask(const std::string& prompt, const char* extension, char* path) {
    selectedCount = 0;
    if (path == nullptr) return false;
    path[0] = '\0';
    if (isatty(STDIN_FILENO) == 0) return false;

    std::fprintf(stderr, "%s: ", prompt.c_str());
    std::fflush(stderr);
    std::string line;
    bool tooLong = false;
    if (!ReadLine(kPathSize, &line, &tooLong)) return false;
    std::string name = Trimmed(line);
    if (tooLong || name.empty() || name.size() >= static_cast<size_t>(kPathSize)) {
        if (tooLong) std::fprintf(stderr, "The name is too long; no file chosen.\n");
        return false;
    }
    std::string ext = BareExtension(extension);
    size_t nameStart = name.find_last_of("\\/");
    bool hasExtension = name.find('.', nameStart == std::string::npos ? 0 : nameStart + 1) != std::string::npos;
    if (!ext.empty() && !hasExtension && name.size() + 1 + ext.size() < static_cast<size_t>(kPathSize)) {
        name += "." + ext;
    }
    std::memcpy(path, name.c_str(), name.size() + 1);
    lastFileName = name;
    selectedCount = 1;
    return true;
}

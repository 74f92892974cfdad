/*
 * Implements the terminal file dialog. Each Ask* builds a prompt from the stored title, or a
 * default question, plus a bounded filter text. Ask then reads one line, trims it, checks it
 * against the path buffer size, appends a missing extension and copies the result out. Ask resets
 * the selected count first, so a refused or blank answer leaves the count at 0 and any given
 * buffer empty.
 */
#include "file_dialog.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "morvane/engine_interface.h"
#include "win32/paths.h"

namespace {
constexpr size_t kMaxPromptPart = 200;

// One line from standard input, without its line end; at most `limit` bytes are kept and the
// rest of the line is read and dropped (`length` counts them all). False at end of input with no
// text.
bool ReadLine(size_t limit, std::string* line, size_t* length) {
    line->clear();
    *length = 0;
    bool any = false;
    for (;;) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        // A read interrupted by a signal is retried. Any other error, or end of input, ends the
        // line, and the result is true only if some byte was read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any;
        any = true;
        if (c == '\n') return true;
        ++*length;
        // Bytes past the limit are counted but not kept, so the caller can tell an overlong line
        // from one that fits.
        if (line->size() < limit) line->push_back(c);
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
    // strnlen stops the scan at kMaxPromptPart bytes, so the title and the filter each add at most
    // 200 bytes to the prompt.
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
    size_t length = 0;
    if (!ReadLine(kPathSize, &line, &length)) return false;
    std::string name = Trimmed(line);
    // When the line was cut, its full byte count is judged; otherwise the trimmed name is judged,
    // so surrounding blanks do not count. Example: with a 260-byte limit, a 300-byte line keeps
    // 260 bytes, length is 300, and the answer is refused.
    const size_t whole = length > line.size() ? length : name.size();
    if (whole >= static_cast<size_t>(kPathSize)) {
        // Refused, never cut: a path cut short would name another file.
        const std::string cause = win32::PathTooLong(whole, kPathSize) + "; no file chosen";
        if (engine) engine->showErrorMessage("File Dialog:", cause.c_str());
        std::fprintf(stderr, "%s\n", cause.c_str());
        return false;
    }
    if (name.empty()) return false;
    std::string ext = BareExtension(extension);
    size_t nameStart = name.find_last_of("\\/");
    // The search for a dot starts after the last separator, so a dot in a folder name such as
    // "a.b/c" does not count as an extension.
    bool hasExtension = name.find('.', nameStart == std::string::npos ? 0 : nameStart + 1) != std::string::npos;
    // The extension is added only if the name, the dot, the extension and the NUL still fit;
    // otherwise the name is kept without it.
    if (!ext.empty() && !hasExtension && name.size() + 1 + ext.size() < static_cast<size_t>(kPathSize)) {
        name += "." + ext;
    }
    // Copying size + 1 bytes includes the NUL. The length check above keeps name.size() below
    // kPathSize.
    std::memcpy(path, name.c_str(), name.size() + 1);
    lastFileName = name;
    selectedCount = 1;
    return true;
}

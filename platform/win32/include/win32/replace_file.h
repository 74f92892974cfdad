#pragma once
// Replacing a file safely: the new contents go to a temporary file of a name no other file has,
// in the target's own folder, which is renamed over the target only when every write succeeded.
// A failed or abandoned replacement removes the temporary file and leaves the target as it was.
//
// The target (path with "\" or "/"):
// - a regular file is replaced, and the new file keeps its permissions;
// - a symbolic link is followed to the file it names (relative to the link's folder), and that
//   file is replaced: the link stays a link. A dangling link gets the file it names written,
//   when that file's folder exists;
// - a missing file is created (its folder must exist);
// - anything else (a folder, a named pipe, a device, a socket) is refused before it is opened, so
//   that nothing waits on a pipe's other end.
//
// Failure reasons are short lower-case texts in the manner of the system's error texts ("not a
// regular file", "no such file or directory", "no space left on device"), to follow a caller's
// own words naming the file. Nothing is flushed to the disk before the rename (no fsync): a save
// is safe against failed writes and crashes of the program, not against a power cut.
#include <cstddef>
#include <string>

#include "win32/types.h"

namespace win32 {

class WIN32_API FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();  // abandons a replacement not committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Abandons any replacement in progress and begins one for `path`: false, with the reason,
    // when the target cannot be replaced or the temporary file cannot be made.
    bool Open(const char* path, std::string* reason = nullptr);
    bool IsOpen() const { return descriptor >= 0; }
    // Appends every byte, or fails; after a failure every further write fails too, and the
    // reason of the first one is kept for Commit.
    bool Write(const void* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool WriteFailed() const { return !writeFailure.empty(); }
    // The reason of the first failed write; empty while none failed.
    const std::string& WriteFailure() const { return writeFailure; }
    // Closes the temporary file and renames it over the target. False, with the reason, when a
    // write, the close or the rename failed (the temporary file is removed then), or when
    // nothing was open.
    bool Commit(std::string* reason = nullptr);
    // Closes and removes the temporary file; the target is left as it was.
    void Abandon();

    // The file being replaced, symbolic links followed ("/" separators); empty when not open.
    const std::string& TargetPath() const { return target; }
    const std::string& TemporaryPath() const { return temporary; }

private:
    int descriptor = -1;
    std::string target;
    std::string temporary;
    std::string writeFailure;  // reason of the first failed write
};

}  // namespace win32

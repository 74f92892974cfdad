#pragma once
// FileSaver: the file-saver channel. It writes a tagged record stream either to a file or, after
// OpenMemory, into a growable memory buffer.
//
// A file is never written in place: it is replaced through win32::FileReplacement (a temporary
// file with a unique name in the target's folder, renamed over the target by CloseSaveFile only
// when every write succeeded; a symbolic link is followed to its file, and a folder, pipe or
// device at the target is refused by OpenSaveFile). Any failure (a write, a block size above 32
// bits, a tag that is not 4 characters, the close or the rename) sets the write-failed flag;
// CloseSaveFile then removes the temporary file and the previous file stays as it was. Closing
// without a failure clears nothing: the flag tells the outcome of the last save until the next
// OpenSaveFile or OpenMemory.
//
// Contract beyond the interface:
// - OpenSaveFile's flag is reserved and treated like false. Opening while a file is open abandons
//   that file (its temporary file is removed, its target untouched); so does destruction.
// - Writes return the number of bytes written (0 on failure or without a target); a write without
//   an open file or memory target sets the flag.
// - Memory mode: OpenMemory empties the buffer and sends writes to it; CloseMemory stops that and
//   keeps the bytes for GetBuffer/GetBufferSize until the next OpenMemory.
// - GetSaveingFileName: the path given to the last OpenSaveFile, or null.
#include <memory>
#include <string>
#include <vector>

#include "morvane/outside/file_saver_channel.h"
#include "win32/replace_file.h"

class FileSaver : public FileSaverChannel {
public:
    FileSaver();
    ~FileSaver() override;

    bool OpenSaveFile(const char* path, bool flag) override;
    int SaveTag(const char* tag) override;
    int SaveBlockSize(unsigned long size) override;
    int SaveDataToFile(const void* data, unsigned long size) override;
    void CloseSaveFile() override;
    const char* GetSaveingFileName() override;
    void OpenMemory() override;
    void CloseMemory() override;
    char* GetBuffer() override;
    unsigned long GetBufferSize() override;
    bool GetIfWriteFailed() override;
    const char* GetWriteFailure() override;

private:
    enum class Target { None, File, Memory };

    // Sets the flag and keeps the reason, unless something failed before; false.
    bool Fail(const std::string& reason);
    // Appends to the current target; false (and the flag set) when that fails.
    bool Write(const void* data, size_t count);
    // Closes and removes the temporary file without touching the target.
    void AbandonFile();
    // Hands the collected bytes to the file; false (and the flag set) when that fails.
    bool FlushCollected();

    // Writes to a file are collected here and written in blocks of this size: a record stream is
    // made of many writes of a few bytes each.
    static constexpr size_t kCollectSize = 64 * 1024;
    // A write at least this large goes to the file as it is when nothing is collected (the
    // tagged-file facade hands over its own collected records in blocks of many kilobytes).
    static constexpr size_t kWriteDirectSize = 4 * 1024;

    Target target = Target::None;
    win32::FileReplacement file;
    std::string targetPath;  // as given, null-able through hasTargetPath
    bool hasTargetPath = false;
    std::vector<char> memory;
    std::unique_ptr<char[]> collected;
    size_t collectedSize = 0;
    bool failed = false;
    std::string failure;  // the reason of the first failure
};

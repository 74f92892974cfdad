#pragma once
// FilePathFind: converts between absolute file paths and paths relative to a source file, in the
// form channel-group files store them.
//
// Paths are written with "\" (input may use "/" as well). A relative path is ".\" followed by
// folders and a file name (at or below the source file's folder), or one or more "..\" followed by
// folders and a file name (above it). An absolute path starts with a root:
//   "X:\"  a drive (drive letters compare with case: d and D are different drives),
//   "/"    the file-system root (a leading single "\" is written as "/"),
//   "\\"   a network share (its server is the first folder).
// Absolute paths that this class makes have one fixed form: the root, then folders and file name
// joined by "\", without "." or ".." folders or doubled separators (so "/a/b/c.grp" is written
// "/a\b\c.grp"). Folder names compare without case under a drive or share root and with case
// under "/".
//
// A source path starting with a URL scheme ("http://") is kept as given; paths completed against
// it are joined with "/".
//
// Texts returned as const char* point into this object and stay valid until the next call that
// returns one. Buffers the caller passes in come with their size; nothing is written past it.
#include <string>

#include "morvane/api.h"
#include "morvane/dll_interface.h"

class MORVANE_API FilePathFind : public DllInterface {
public:
    FilePathFind();
    ~FilePathFind() override;

    // The file (not a folder) that relative paths are seen from. A relative path is completed
    // against the process's current folder; a null path changes nothing. Without a source, the
    // current folder stands in for the source's folder.
    virtual void SetSourcePath(const char* path);
    // The target relative to the source ("..\Levels\One.grp", ".\Sub\Two.grp"); null for null.
    // A target on another drive is reported and returned unchanged.
    virtual const char* GetValidRelativeDir(const char* target);
    // The absolute path (fixed form) that a relative path names, seen from the source; an
    // absolute path comes back in fixed form. Null for null.
    virtual const char* GetCompleteFilePath(const char* relative);
    // Normalises `path` in place: "/" after the first character becomes "\", a leading single
    // "\" becomes "/", doubled separators go (a leading "\\" stays); a leading "." that is followed
    // by a separator or ends the path is replaced by `folder` first. False, with `path` unchanged,
    // for null arguments or when the result does not fit in `size` bytes.
    virtual bool CreateValidFilePath(char* path, int size, const char* folder);
    // True when both paths are absolute with the same root, and `a` does not start with ".".
    virtual bool CheckValidDrive(const char* a, const char* b);
    // How many leading folders `a` and `b` have in common.
    virtual int GetDirShareCount(const char* a, const char* b);
    // How many folders `a` lies below `b`'s folder (>= 0), or, negative, how many folders up from
    // `b`'s folder the common folder lies.
    virtual int GetRelativeDirCount(const char* a, const char* b);
    // Folder n (from 0, after the root) of `path` copied into `dst`; null when there is no such
    // folder, an argument is null, or it does not fit in `size` bytes.
    virtual const char* GetDirName(char* dst, int size, const char* path, int n);
    // The number of folders of `path` (separators after the root, a trailing one not counted).
    virtual int GetDirCount(const char* path);
    // Cuts `path` in place to what follows its last separator; returns it.
    virtual const char* GetFileName(char* path);
    // Cuts `path` in place at its last separator (the folder, without separator); returns it.
    virtual const char* GetFilePath(char* path);
    // Minus the number of "..\" groups at the start of `path`.
    virtual int GetBackDirCount(const char* path);
    // The number of folders after the leading "..\" groups (the separators after them, a trailing
    // one not counted).
    virtual int GetDirCountFromBackDir(const char* path);
    // Folder n (from 0) after the leading "..\" groups, copied into `dst`; null as GetDirName.
    virtual const char* GetDirNameFromBackDir(char* dst, int size, const char* path, int n);

    // The stored source path ("" when none was set).
    const char* GetSourcePath() const { return source.c_str(); }

private:
    std::string source;
    std::string result;
};

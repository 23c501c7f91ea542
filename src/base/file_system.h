// The file system seam: every file and directory operation of the program
// goes through here, so the platform's calls stand in one source file
// (file_system_posix.cpp on Linux) and nowhere else.
//
// Errors are values: a routine that can fail returns false or nullopt and,
// when `err` is given, fills it with the errno and its system text
// (ErrnoError); PublishCopy adds the target to the text. Nothing here
// throws.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/errors.h"

namespace tovrak {

// A modification time as precise as the file system keeps it, so that two
// times compare equal only when the files' times are equal.
using FileTime = std::chrono::system_clock::time_point;

// The local date and time of `t`, to the second (a fraction is dropped).
DateTime LocalDateTime(FileTime t);

struct FileInfo {
  long long size = 0;  // bytes
  FileTime modified{};
};

struct FileEntry {
  std::string name;  // the name alone, without the directory
  long long size = 0;
  FileTime modified{};
};

// What a directory entry is, seen without following a symbolic link.
enum class EntryKind { kFile, kLink, kOther };  // kOther: directory, FIFO, device, socket

struct DirEntry {
  std::string name;  // the name's bytes, without the directory
  EntryKind kind = EntryKind::kOther;
  long long size = 0;  // of a kFile; 0 otherwise
};

// Whether an open follows a symbolic link at the path or refuses it
// (ELOOP). A file that others put in place (the incoming directory) is
// opened refusing links, so that a link cannot bring in a file from
// elsewhere.
enum class Links { kFollow, kRefuse };

// The error number (our own) of an open that finds no regular file: a
// FIFO, device, socket or directory, or a link that Links::kRefuse refuses.
inline constexpr long kNotRegularFile = 8021;

// ---- Asking

// The regular files directly in `dir` whose names do not start with "."
// (a symbolic link counts as what it points to), sorted by name byte by
// byte. Directories, hidden files and anything else are left out; a file
// that vanishes while the directory is read is left out too. nullopt when
// the directory cannot be read (missing, not a directory, no permission).
std::optional<std::vector<FileEntry>> ListFiles(const std::string& dir, ErrorInfo* err = nullptr);

// Every entry directly in `dir` ("." and ".." left out, hidden ones kept)
// as the directory itself holds it: a symbolic link is a link, never what
// it points to. Sorted by name byte by byte; an entry that vanishes while
// the directory is read is left out. nullopt when the directory cannot be
// read.
std::optional<std::vector<DirEntry>> ListEntries(const std::string& dir, ErrorInfo* err = nullptr);

// The names of the directories directly in `dir` ("." and ".." left out; a
// link counts as what it points to), sorted byte by byte. nullopt when the
// directory cannot be read.
std::optional<std::vector<std::string>> ListDirectories(const std::string& dir,
                                                        ErrorInfo* err = nullptr);

// Size and modification time of what `path` names, following symbolic links.
std::optional<FileInfo> GetFileInfo(const std::string& path, ErrorInfo* err = nullptr);

// True for an existing directory; false for anything else or any failure.
bool DirExists(const std::string& path);
// True for an existing non-directory; false for anything else or any failure.
bool FileExists(const std::string& path);

// The full path of the running program; empty when the system cannot tell.
std::string ExecutablePath();

// ---- Changing

// Makes `path` and any missing parent directories. True when `path` is a
// directory afterwards, including when it already was one; a file in the
// way fails with EEXIST. New directories get the umask's permissions. On
// failure the parents made so far stay.
bool MakeDirectory(const std::string& path, ErrorInfo* err = nullptr);

// Renames `from` to `to` in one step, replacing a file `to`; both must lie
// on the same file system. On failure both stay as they were.
bool RenameFile(const std::string& from, const std::string& to, ErrorInfo* err = nullptr);

// Deletes the file `path` (never a directory). A missing file fails with ENOENT.
bool RemoveFile(const std::string& path, ErrorInfo* err = nullptr);

// Makes `path` the process's current directory.
bool SetCurrentDirectory(const std::string& path, ErrorInfo* err = nullptr);

// ---- Reading and writing

struct FileCloser {
  void operator()(std::FILE* f) const;
};
// An open file; closed when the handle goes.
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading bytes; null when it cannot be opened. Only a
// regular file is read: the open never waits (a FIFO put in a file's place
// would block it for good), and anything else fails with kNotRegularFile,
// a symbolic link too when `links` is Links::kRefuse.
InputFile OpenForReading(const std::string& path, ErrorInfo* err = nullptr,
                         Links links = Links::kFollow);

// The whole file as bytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadFileBytes(const std::string& path, ErrorInfo* err = nullptr);

// Appends `bytes` to `path` in one write, creating the file when it is
// missing (not its directory). On failure part of the bytes may be written.
bool AppendFileBytes(const std::string& path, std::string_view bytes, ErrorInfo* err = nullptr);

// Writes `bytes` to `path`, replacing it whole: a temporary file beside it
// ("<path>.tmp<pid>"), synced, then renamed over it. A symbolic link at
// `path` is followed: the file it ends in is replaced and the link stays. A
// replaced file keeps its permissions (and its owner and group where the
// process may set them); a new one gets `newMode` less the umask. The
// temporary file of a replacement is its owner's alone until it has the
// mode it ends with.
// On failure `path` is as it was and the temporary file is gone.
bool WriteFileBytesAtomic(const std::string& path, std::string_view bytes, ErrorInfo* err = nullptr,
                          mode_t newMode = 0644);

// ---- Publishing into directories that others read (the stores' FTP
// download area, backups): a reader never sees half a file.

// Copies `source` to `target`, replacing it whole: the copy is written
// under a short temporary name of its own (".part-XXXXXX", whatever the
// target's name, so a name as long as the system allows still publishes)
// in the target's directory, synced, and renamed over the target. The
// source is a file from outside: it is opened as OpenForReading with
// Links::kRefuse opens it (a link, a FIFO or a directory fails). The copy
// gets the source's permission bits; with `keepTime` also its modification
// time. False (and `err`: the system text, ": ", the target shown with
// DisplayPath) when it failed; the target is then as it was and the
// temporary copy is gone.
bool PublishCopy(const std::string& source, const std::string& target, ErrorInfo* err = nullptr,
                 bool keepTime = false);

// Moves `source` to `target` the same way: the copy is published whole
// before the source is deleted, so the file exists in full in one place or
// the other at every moment. False (and `err` as PublishCopy) when the copy
// failed (the source then stays); a source that cannot be deleted after a
// good copy is still true.
bool PublishMove(const std::string& source, const std::string& target, ErrorInfo* err = nullptr);

}  // namespace tovrak

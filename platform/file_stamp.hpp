// FileStamp: what the file system says about a file without reading it: its
// size, modification time, change time and identity. The change time is set
// by the system on every change of the file's content or attributes,
// setting the modification time back included, and no program can set it
// itself; with the identity it tells whether a file may have changed since
// it was last read.
//
// POSIX: stat (links followed): st_size, st_mtim, st_ctim, st_dev, st_ino.
// Windows: the file opened for its attributes only (links followed), then
// GetFileInformationByHandleEx(FileBasicInfo) for LastWriteTime and
// ChangeTime and GetFileInformationByHandle for the size, the volume serial
// number and the file index. A change time of 0 means the file system keeps
// none (FAT): such a stamp proves nothing.
//
// A read that must not take a file half old, half new (a file rewritten
// while it is read) stamps the file before and after reading it and reads
// it again when the two differ: read_unchanged does this, the one place for
// the rule, for backups and for whoever else needs a file read whole.
//
// Pure file-system reads; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/result.hpp"

namespace ck {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since the system's epoch, in nanoseconds
  std::int64_t changed_ns = 0;   // 0: not kept by the file system
  std::uint64_t device = 0;
  std::uint64_t file_id = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Failure: the system's text.
[[nodiscard]] Result<FileStamp> file_stamp(const std::filesystem::path& path);

// Whether the file may have changed between two stamps taken around a read:
// its size, modification time, change time (where the file system keeps
// one) or identity differ.
[[nodiscard]] bool changed_between(const FileStamp& before, const FileStamp& after);

// How often a read is tried again when the file changed while it was read.
inline constexpr int kChangedFileRetries = 3;

// Runs `read` (one whole read of the file; `attempt` counts from 0, so that
// the caller can throw away what an earlier attempt gave it) between two
// stamps of `path`, again while the file changed during the read, at most
// 1 + kChangedFileRetries times. Returns the stamp the file kept during the
// read that held. Fails with read's own failure, a stamp's ("{}: {}", path,
// system text), or, when every attempt saw a change, "{} kept changing while
// it was read ({} tries)" with ErrorKind::InUse.
[[nodiscard]] Result<FileStamp> read_unchanged(const std::filesystem::path& path,
                                               const std::function<Status(int attempt)>& read);

}  // namespace ck

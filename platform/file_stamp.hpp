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
// Pure file-system reads; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>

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

}  // namespace ck

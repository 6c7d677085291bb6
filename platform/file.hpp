// File: an open file of the operating system, with error texts that carry
// the system's own message. Used for streaming reads of world files and for
// writes that must reach the disk before they are published.
//
// A File is owned by one thread at a time. Every failure's message is the
// operating system's error text, unchanged; callers add their own prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.hpp"

namespace ck {

class File {
 public:
  enum class Mode {
    Read,            // existing file, read only
    CreateTruncate,  // write only; created if absent, emptied if present
    Append,          // write only at the end; created if absent
  };

  [[nodiscard]] static Result<File> open(const std::filesystem::path& path, Mode mode);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Reads up to buffer.size() bytes; 0 means the end of the file.
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> buffer);
  // Reads until the buffer is full or the file ends; returns the count.
  [[nodiscard]] Result<std::size_t> read_full(std::span<std::uint8_t> buffer);
  // Reads at `offset` until the buffer is full or the file ends; returns the
  // count. The position used by read() is unspecified afterwards (POSIX pread
  // leaves it alone; Windows ReadFile with an OVERLAPPED offset moves it).
  // Positioned reads on one File may run on several threads at once.
  [[nodiscard]] Result<std::size_t> read_full_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
  [[nodiscard]] Status write_all(std::span<const std::uint8_t> bytes);
  // Flushes the file's data to the storage device.
  [[nodiscard]] Status sync();
  // Flushes the file's data and what is needed to read it back (its size),
  // but not its times: POSIX fdatasync, Windows FlushFileBuffers.
  [[nodiscard]] Status sync_data();
  // Starts writing the file's data to the device without waiting for it; a
  // later sync (or file-system flush) then has less to wait for. Linux:
  // sync_file_range; elsewhere nothing. Never fails: it is only a hint.
  void start_flush();
  [[nodiscard]] Result<std::uint64_t> size() const;
  [[nodiscard]] Status close();
  [[nodiscard]] bool is_open() const;

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// The whole content of a file. A file longer than `max_bytes` fails with
// "file is larger than {} bytes" instead of being read into memory.
[[nodiscard]] Result<std::string> read_whole_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = UINT64_MAX);

// The operating system's text for its last error (errno or GetLastError).
[[nodiscard]] std::string last_system_error_text();

}  // namespace ck

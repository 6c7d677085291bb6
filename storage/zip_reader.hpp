// ZipReader: a reader for standard ZIP archive files, such as older backups
// written by other programs.
//
// The central directory is the source of truth: entries are listed from it in
// index order, and each local header is only checked against it (name and
// method; its sizes are never used, which makes data descriptors harmless).
// Handles stored and Deflate entries, data descriptors and ZIP64 (end
// records, extra fields, more than 65535 entries, sizes and offsets over
// 4 GiB). Entries are read as a stream with bounded memory, and every read
// checks the entry's size and CRC-32 at the end.
//
// Every failure names the archive and, where one is involved, the entry:
// "ZIP archive {path}: {detail}" or "ZIP archive {path}, entry {name}: {detail}"
// (the OS error text for I/O failures; an entry name shown with bad bytes
// and control characters written as `\xFF`, base/utf8.hpp).
//
// A ZipReader is owned by one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "platform/file.hpp"
#include "storage/zip_directory.hpp"

namespace ck {

class ZipReader {
 public:
  // Receives an entry's content in pieces, in order; an error stops the read
  // and is returned unchanged.
  using Sink = std::function<Status(std::span<const std::uint8_t>)>;

  // Opens the archive and reads its central directory. Fails when the file
  // cannot be read or the end records or central directory are damaged.
  [[nodiscard]] static Result<ZipReader> open(const std::filesystem::path& path);

  ZipReader(ZipReader&&) noexcept = default;
  ZipReader& operator=(ZipReader&&) noexcept = default;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] const std::vector<ZipEntry>& entries() const { return entries_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  // The index of the first entry whose stored name equals `name` byte for byte.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const;

  // Streams entry `index` (< size()) to `sink` in pieces of at most 256 KiB,
  // then checks its size and CRC-32. Refuses encrypted entries, methods other
  // than stored and Deflate, and local headers that disagree with the
  // central directory, before any data reaches the sink. On a size or CRC-32
  // mismatch the sink has already seen the bad content: callers that write it
  // somewhere must discard it when this fails.
  [[nodiscard]] Status read_entry(std::size_t index, const Sink& sink);

  // The whole content of entry `index`, checked as read_entry checks it.
  [[nodiscard]] Result<std::vector<std::uint8_t>> read_entry_bytes(std::size_t index);

 private:
  ZipReader() = default;
  [[nodiscard]] std::unexpected<Error> archive_error(std::string_view detail) const;
  [[nodiscard]] std::unexpected<Error> entry_error(const ZipEntry& entry, std::string_view detail) const;
  [[nodiscard]] Result<std::uint64_t> locate_data(const ZipEntry& entry);

  std::filesystem::path path_;
  File file_;
  zip::DirectoryLocation location_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

}  // namespace ck

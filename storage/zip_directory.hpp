// The central directory of a ZIP archive: its entry records and the parsing
// of the end records, the directory and local headers, shared by the
// object-archive reader and ZipReader.
//
// Parsers work on byte spans that the caller has read and say where those
// bytes lie in the archive; they fail with a detail text (no archive name),
// which the caller places into its own message. The central directory is the
// source of truth: local headers are checked against it, never trusted over
// it. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ck {

// One entry as the central directory records it.
struct ZipEntry {
  std::string name;  // the name's bytes as stored (UTF-8 when utf8 is set)
  bool utf8 = false;
  bool is_directory = false;  // the name ends in '/'
  bool encrypted = false;
  bool has_data_descriptor = false;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // 0 stored, 8 Deflate; others are refused when read
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

namespace zip {

// Where the central directory lies, from the end records.
struct DirectoryLocation {
  std::uint64_t entry_count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // Set when a ZIP64 locator names a ZIP64 end record that still has to be
  // read (zip64_record_offset) and applied with apply_zip64_end_record.
  bool needs_zip64_record = false;
  std::uint64_t zip64_record_offset = 0;
  // The first byte after the space that entries and the directory may use.
  std::uint64_t limit = 0;
};

// The most bytes at the end of an archive that find_end_records may need:
// the end record with the longest comment and the ZIP64 locator before it.
inline constexpr std::size_t kMaxTailSize = 22 + 0xffff + 20;

// `tail` holds the archive's last bytes, from `tail_offset` to `archive_size`.
[[nodiscard]] Result<DirectoryLocation> find_end_records(std::span<const std::uint8_t> tail, std::uint64_t tail_offset,
                                                         std::uint64_t archive_size);

// `record` holds the 56 bytes at location.zip64_record_offset.
[[nodiscard]] Status apply_zip64_end_record(std::span<const std::uint8_t> record, DirectoryLocation& location);

// `directory` holds location.size bytes at location.offset.
[[nodiscard]] Result<std::vector<ZipEntry>> parse_central_directory(std::span<const std::uint8_t> directory,
                                                                    const DirectoryLocation& location);

// The fixed part of a local header (30 bytes) and the name and extra field
// that follow it; returns the offset of the entry's data. Fails when the
// header does not match the central record (signature, name, method).
inline constexpr std::size_t kLocalHeaderFixedSize = 30;
[[nodiscard]] std::uint64_t local_variable_size(std::span<const std::uint8_t> fixed_header);
[[nodiscard]] Result<std::uint64_t> check_local_header(std::span<const std::uint8_t> header, const ZipEntry& entry,
                                                       const DirectoryLocation& location);

// Fails unless the entry can be read: not encrypted, stored or Deflate, and
// plausible sizes for its method.
[[nodiscard]] Status check_readable(const ZipEntry& entry);

}  // namespace zip
}  // namespace ck

/*
 * Turns raw bytes of a ZIP archive into checked positions and entry records. The steps build on
 * one another: find_end_records yields a DirectoryLocation, apply_zip64_end_record completes it
 * when needs_zip64_record is set, and parse_central_directory then needs that location and exactly
 * the bytes it names. Before an entry's data is read, check_readable rules out what cannot be
 * decoded and check_local_header gives the offset where the data starts. Range checks compare
 * first and subtract afterwards, so that huge recorded offsets cannot wrap around in unsigned
 * arithmetic.
 */
#include "storage/zip_directory.hpp"

#include <algorithm>
#include <cstring>

#include "storage/zip_format.hpp"

namespace ck::zip {
namespace {

// The most a Deflate stream can expand: about 1032 output bytes per input
// byte. A recorded size beyond that cannot be true and must not be reserved.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

}  // namespace

// A plain archive comes back fully checked. With a ZIP64 locator, the count, size and offset are
// still those of the end record and must not be used until apply_zip64_end_record has replaced
// them.
Result<DirectoryLocation> find_end_records(std::span<const std::uint8_t> tail, std::uint64_t tail_offset,
                                           std::uint64_t archive_size) {
  if (tail.size() < kEndOfCentralSize || tail_offset + tail.size() != archive_size) {
    return fail("not a ZIP archive (end of central directory not found)");
  }
  // Scan backwards: the end record is the last signature whose comment fits.
  const std::size_t last = tail.size() - kEndOfCentralSize;
  // A comment holds at most 65535 bytes, so the record cannot start further than that before last.
  // For a tail of 65577 bytes, last is 65555 and first is 20, which leaves the 20 bytes in front
  // for a ZIP64 locator.
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  std::size_t pos = last + 1;
  for (std::size_t i = last + 1; i-- > first;) {
    const std::uint8_t* p = tail.data() + i;
    if (p[0] == 0x50 && p[1] == 0x4b && get32(p) == kEndOfCentralSignature &&
        i + kEndOfCentralSize + get16(p + 20) <= tail.size()) {
      pos = i;
      break;
    }
  }
  if (pos > last) return fail("not a ZIP archive (end of central directory not found)");

  const std::uint8_t* end = tail.data() + pos;
  const std::uint64_t end_offset = tail_offset + pos;
  const std::uint16_t disk = get16(end + 4);
  const std::uint16_t directory_disk = get16(end + 6);
  const std::uint16_t entries_on_disk = get16(end + 8);
  DirectoryLocation location;
  location.entry_count = get16(end + 10);
  location.size = get32(end + 12);
  location.offset = get32(end + 16);
  location.limit = end_offset;

  if (pos >= kZip64LocatorSize && get32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
    const std::uint8_t* locator = end - kZip64LocatorSize;
    const std::uint32_t record_disk = get32(locator + 4);
    const std::uint32_t disks = get32(locator + 16);
    if (record_disk != 0 || disks > 1) return fail("multi-part ZIP archives are not supported");
    location.needs_zip64_record = true;
    location.zip64_record_offset = get64(locator + 8);
    const std::uint64_t locator_offset = end_offset - kZip64LocatorSize;
    if (location.zip64_record_offset > locator_offset ||
        locator_offset - location.zip64_record_offset < kZip64EndSize) {
      return fail("damaged ZIP64 end of central directory locator");
    }
    // The directory has to end before the ZIP64 record, so the limit moves down. The range check
    // below is skipped because the end record's fields may hold all-ones markers;
    // apply_zip64_end_record makes it with the real values.
    location.limit = location.zip64_record_offset;
    return location;
  }
  if (disk != 0 || directory_disk != 0 || entries_on_disk != location.entry_count) {
    return fail("multi-part ZIP archives are not supported");
  }
  if (location.offset > location.limit || location.limit - location.offset < location.size) {
    return fail("damaged central directory (it lies outside the archive)");
  }
  return location;
}

// Relies on location.limit as find_end_records set it. The other fields are overwritten before
// they are checked, so after a failure location must be discarded.
Status apply_zip64_end_record(std::span<const std::uint8_t> record, DirectoryLocation& location) {
  if (record.size() < kZip64EndSize || get32(record.data()) != kZip64EndSignature) {
    return fail("damaged ZIP64 end of central directory record");
  }
  const std::uint8_t* p = record.data();
  const std::uint64_t record_size = get64(p + 4);
  const std::uint32_t disk = get32(p + 16);
  const std::uint32_t directory_disk = get32(p + 20);
  const std::uint64_t entries_on_disk = get64(p + 24);
  // The record's own size field leaves out the signature and itself, 4 + 8 bytes, so the smallest
  // valid value is 56 - 12 = 44.
  if (record_size < kZip64EndSize - 12) return fail("damaged ZIP64 end of central directory record");
  location.entry_count = get64(p + 32);
  location.size = get64(p + 40);
  location.offset = get64(p + 48);
  location.needs_zip64_record = false;
  if (disk != 0 || directory_disk != 0 || entries_on_disk != location.entry_count) {
    return fail("multi-part ZIP archives are not supported");
  }
  // Both values are 64-bit here, so offset + size could wrap; the subtraction cannot once offset
  // is known to be at most limit. With limit 1000 and offset 900, a size of 100 passes and 101
  // fails.
  if (location.offset > location.limit || location.limit - location.offset < location.size) {
    return fail("damaged central directory (it lies outside the archive)");
  }
  return ok();
}

Result<std::vector<ZipEntry>> parse_central_directory(std::span<const std::uint8_t> directory,
                                                      const DirectoryLocation& location) {
  if (directory.size() != location.size) return fail("damaged central directory (truncated)");
  // A record takes at least 46 bytes, so this bounds the count before memory is reserved for it:
  // 460 bytes can hold no more than 10 entries.
  if (location.entry_count > directory.size() / kCentralHeaderSize) {
    return fail("damaged central directory (it is too small for {} entries)", location.entry_count);
  }
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(location.entry_count));
  std::size_t pos = 0;
  for (std::uint64_t index = 0; index < location.entry_count; ++index) {
    if (directory.size() - pos < kCentralHeaderSize || get32(directory.data() + pos) != kCentralHeaderSignature) {
      return fail("damaged central directory (entry {} is missing or malformed)", index);
    }
    const std::uint8_t* h = directory.data() + pos;
    const std::size_t name_size = get16(h + 28);
    const std::size_t extra_size = get16(h + 30);
    const std::size_t comment_size = get16(h + 32);
    if (directory.size() - pos - kCentralHeaderSize < name_size + extra_size + comment_size) {
      return fail("damaged central directory (entry {} runs past its end)", index);
    }
    ZipEntry entry;
    entry.flags = get16(h + 8);
    entry.method = get16(h + 10);
    entry.dos_time = get16(h + 12);
    entry.dos_date = get16(h + 14);
    entry.crc32 = get32(h + 16);
    entry.compressed_size = get32(h + 20);
    entry.uncompressed_size = get32(h + 24);
    const std::uint16_t start_disk = get16(h + 34);
    entry.local_header_offset = get32(h + 42);
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_size);
    entry.utf8 = (entry.flags & kFlagUtf8) != 0;
    entry.is_directory = !entry.name.empty() && entry.name.back() == '/';
    entry.encrypted = (entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0;
    entry.has_data_descriptor = (entry.flags & kFlagDataDescriptor) != 0;

    // ZIP64 extended information: 8-byte values for exactly those fields
    // whose 32-bit slot holds the all-ones marker, in this order.
    const bool wide_uncompressed = entry.uncompressed_size == kMax32;
    const bool wide_compressed = entry.compressed_size == kMax32;
    const bool wide_offset = entry.local_header_offset == kMax32;
    const bool wide_disk = start_disk == kMax16;
    bool disk_is_zero = start_disk == 0;
    if (wide_uncompressed || wide_compressed || wide_offset || wide_disk) {
      bool found = false;
      const std::uint8_t* extra = h + kCentralHeaderSize + name_size;
      std::size_t at = 0;
      // An extra field is a 2-byte id, a 2-byte size and that many bytes of content. One that
      // claims more than is left ends the search, as if no ZIP64 field were there.
      while (extra_size - at >= 4) {
        const std::uint16_t id = get16(extra + at);
        const std::size_t size = get16(extra + at + 2);
        if (extra_size - at - 4 < size) break;
        if (id == kZip64ExtraId) {
          const std::uint8_t* field = extra + at + 4;
          std::size_t left = size;
          auto take64 = [&](std::uint64_t& value) {
            if (left < 8) return false;
            value = get64(field);
            field += 8;
            left -= 8;
            return true;
          };
          // The && chain fixes the reading order, and a field without a marker consumes nothing.
          // If just the compressed size and the offset are marked, bytes 0 to 7 give the size and
          // 8 to 15 the offset.
          bool complete = (!wide_uncompressed || take64(entry.uncompressed_size)) &&
                          (!wide_compressed || take64(entry.compressed_size)) &&
                          (!wide_offset || take64(entry.local_header_offset));
          if (complete && wide_disk) {
            if (left < 4) {
              complete = false;
            } else {
              disk_is_zero = get32(field) == 0;
            }
          }
          if (!complete) return fail("damaged central directory (entry {} has a short ZIP64 field)", index);
          found = true;
          break;
        }
        at += 4 + size;
      }
      // A marked disk number alone does not fail here; disk_is_zero is still false then, and the
      // multi-part check below refuses the entry.
      if (!found && (wide_uncompressed || wide_compressed || wide_offset)) {
        return fail("damaged central directory (entry {} lacks its ZIP64 field)", index);
      }
    }
    if (!disk_is_zero) return fail("multi-part ZIP archives are not supported");
    // Room for a fixed local header must remain before the directory: with the directory at 1000,
    // the highest offset accepted is 970. Code that reads the header relies on this.
    if (entry.local_header_offset >= location.offset ||
        location.offset - entry.local_header_offset < kLocalHeaderFixedSize) {
      return fail("damaged central directory (entry {} points outside the archive)", index);
    }
    entries.push_back(std::move(entry));
    pos += kCentralHeaderSize + name_size + extra_size + comment_size;
  }
  if (pos != directory.size()) {
    return fail("damaged central directory (it holds more than the {} entries its end record counts)",
                location.entry_count);
  }
  return entries;
}

std::uint64_t local_variable_size(std::span<const std::uint8_t> fixed_header) {
  return static_cast<std::uint64_t>(get16(fixed_header.data() + 26)) + get16(fixed_header.data() + 28);
}

// header must start at the entry's local header and reach the end of its name and extra field. On
// success, compressed_size bytes from the returned offset end at or before the directory, so
// callers can slice without another check.
Result<std::uint64_t> check_local_header(std::span<const std::uint8_t> header, const ZipEntry& entry,
                                         const DirectoryLocation& location) {
  if (header.size() < kLocalHeaderFixedSize || get32(header.data()) != kLocalHeaderSignature) {
    return fail("local header is missing");
  }
  const std::size_t name_size = get16(header.data() + 26);
  if (header.size() < kLocalHeaderFixedSize + local_variable_size(header)) return fail("local header is truncated");
  const std::uint16_t method = get16(header.data() + 8);
  if (name_size != entry.name.size() ||
      std::memcmp(header.data() + kLocalHeaderFixedSize, entry.name.data(), name_size) != 0) {
    return fail("local header names a different entry");
  }
  if (method != entry.method) return fail("local header disagrees with the central directory on the method");
  // The local extra field may differ in length from the central one, so the data start comes from
  // the local lengths. A header at 0 with a 4-byte name and no extra field gives 30 + 4 = 34.
  const std::uint64_t data_offset = entry.local_header_offset + kLocalHeaderFixedSize + local_variable_size(header);
  if (data_offset > location.offset || location.offset - data_offset < entry.compressed_size) {
    return fail("entry data runs into the central directory");
  }
  return data_offset;
}

Status check_readable(const ZipEntry& entry) {
  if (entry.encrypted) return fail("encrypted entries are not supported");
  if (entry.method != kMethodStored && entry.method != kMethodDeflate) {
    return fail("compression method {} is not supported (only stored and Deflate are)", entry.method);
  }
  if (entry.method == kMethodStored && entry.compressed_size != entry.uncompressed_size) {
    return fail("stored entry's sizes disagree");
  }
  // The division rounds down, which leaves a little slack: for 9 compressed bytes, 10319 recorded
  // bytes pass (quotient 9) and 10320 fail (quotient 10).
  if (entry.method == kMethodDeflate && entry.uncompressed_size / kMaxDeflateRatio > entry.compressed_size) {
    return fail("recorded size {} cannot come from {} compressed bytes", entry.uncompressed_size,
                entry.compressed_size);
  }
  return ok();
}

}  // namespace ck::zip

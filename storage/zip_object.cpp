/*
 * Packs one byte buffer into a single-entry ZIP archive in memory and extracts the entry of that
 * name again. Building compresses straight into the output behind a gap for the local header, then
 * fills the gap and appends the directory and end record. Reading goes from the end record to the
 * directory, the entry, its local header and its data, and returns content only after size and
 * CRC-32 agree. Error details from the parsers get the archive label, and where known the entry
 * name, added here.
 */
#include "storage/zip_object.hpp"

#include <algorithm>
#include <cstring>

#include "base/utf8.hpp"
#include "storage/deflate.hpp"
#include "storage/zip_directory.hpp"
#include "storage/zip_format.hpp"

namespace ck {
namespace {

constexpr std::uint16_t kVersionMadeByDos = zip::kVersionDeflate;  // high byte 0: MS-DOS

std::string archive_label(std::string_view archive_name) {
  return archive_name.empty() ? std::string("ZIP archive") : fmt::format("ZIP archive {}", archive_name);
}

std::unexpected<Error> archive_error(std::string_view archive_name, const Error& detail) {
  return fail("{}: {}", archive_label(archive_name), detail.message);
}

std::unexpected<Error> entry_error(std::string_view archive_name, const ZipEntry& entry, std::string_view detail) {
  return fail("{}, entry {}: {}", archive_label(archive_name), printable_text(entry.name), detail);
}

}  // namespace

// The entry name is 4 bytes long, so the archive is the compressed data plus 34 bytes before it
// and 50 + 22 after it.
Result<std::vector<std::uint8_t>> build_object_archive(std::span<const std::uint8_t> data) {
  using namespace zip;
  // 0xffffffff itself is refused too, because in a 32-bit size field it is the ZIP64 marker.
  if (data.size() >= kMax32) return fail("object of {} bytes is too large for an object archive", data.size());
  const std::size_t name_size = kObjectEntryName.size();
  const std::size_t local_size = kLocalHeaderSize + name_size;
  const std::size_t central_size = kCentralHeaderSize + name_size;

  std::vector<std::uint8_t> out;
  // Room for the worst-case Deflate output of either library and the
  // trailing records, so that nothing is copied once written.
  out.reserve(local_size + data.size() + data.size() / 16 + 4096 + central_size + kEndOfCentralSize);
  // Leaves a gap for the local header, whose compressed size is not known yet. deflate_buffer has
  // to append behind it, since the compressed size is taken from the growth of out.
  out.resize(local_size);
  CK_TRY(deflate_buffer(data, out));
  const std::size_t compressed_size = out.size() - local_size;
  if (compressed_size >= kMax32) return fail("object of {} bytes is too large for an object archive", data.size());
  const auto crc = crc32_update(0, data);
  const auto csize = static_cast<std::uint32_t>(compressed_size);
  const auto usize = static_cast<std::uint32_t>(data.size());

  // Taken only after compression, since growth of out may move its storage. For the same reason
  // central is computed anew after the resize below, and local must not be used past it.
  std::uint8_t* local = out.data();
  put32(local + 0, kLocalHeaderSignature);
  put16(local + 4, kVersionDeflate);
  put16(local + 6, 0);  // flags
  put16(local + 8, kMethodDeflate);
  put16(local + 10, 0);  // time 00:00:00
  put16(local + 12, kDosDate1980);
  put32(local + 14, crc);
  put32(local + 18, csize);
  put32(local + 22, usize);
  put16(local + 26, static_cast<std::uint16_t>(name_size));
  put16(local + 28, 0);  // extra field size
  std::memcpy(local + kLocalHeaderSize, kObjectEntryName.data(), name_size);

  const std::size_t central_offset = out.size();
  out.resize(central_offset + central_size + kEndOfCentralSize);
  std::uint8_t* central = out.data() + central_offset;
  put32(central + 0, kCentralHeaderSignature);
  put16(central + 4, kVersionMadeByDos);
  put16(central + 6, kVersionDeflate);
  put16(central + 8, 0);  // flags
  put16(central + 10, kMethodDeflate);
  put16(central + 12, 0);
  put16(central + 14, kDosDate1980);
  put32(central + 16, crc);
  put32(central + 20, csize);
  put32(central + 24, usize);
  put16(central + 28, static_cast<std::uint16_t>(name_size));
  put16(central + 30, 0);  // extra field size
  put16(central + 32, 0);  // comment size
  put16(central + 34, 0);  // disk number
  put16(central + 36, 0);  // internal attributes
  put32(central + 38, 0);  // external attributes
  // The one local header opens the archive.
  put32(central + 42, 0);  // local header offset
  std::memcpy(central + kCentralHeaderSize, kObjectEntryName.data(), name_size);

  std::uint8_t* end = central + central_size;
  put32(end + 0, kEndOfCentralSignature);
  put16(end + 4, 0);
  put16(end + 6, 0);
  // One entry on this disk and, in the next field, one in total.
  put16(end + 8, 1);
  put16(end + 10, 1);
  put32(end + 12, static_cast<std::uint32_t>(central_size));
  put32(end + 16, static_cast<std::uint32_t>(central_offset));
  put16(end + 20, 0);  // comment size
  return out;
}

Result<std::vector<std::uint8_t>> read_object_archive_bytes(std::span<const std::uint8_t> archive,
                                                            std::string_view archive_name) {
  // The whole archive serves as the tail, so positions found in it are archive offsets.
  auto location = zip::find_end_records(archive, 0, archive.size());
  if (!location) return archive_error(archive_name, location.error());
  if (location->needs_zip64_record) {
    // find_end_records has made sure that a full record fits here; the bytes after it are ignored.
    const auto record = archive.subspan(static_cast<std::size_t>(location->zip64_record_offset));
    if (auto applied = zip::apply_zip64_end_record(record, *location); !applied) {
      return archive_error(archive_name, applied.error());
    }
  }
  const auto directory_bytes =
      archive.subspan(static_cast<std::size_t>(location->offset), static_cast<std::size_t>(location->size));
  auto entries = zip::parse_central_directory(directory_bytes, *location);
  if (!entries) return archive_error(archive_name, entries.error());

  const ZipEntry* entry = nullptr;
  if (entries->size() == 1) {
    if (entries->front().name == kObjectEntryName) entry = &entries->front();
  } else {
    // Of several entries with this name, the first in directory order wins.
    const auto it =
        std::find_if(entries->begin(), entries->end(), [](const ZipEntry& e) { return e.name == kObjectEntryName; });
    if (it != entries->end()) entry = &*it;
  }
  if (entry == nullptr) return fail("file not found");

  if (auto readable = zip::check_readable(*entry); !readable) {
    return entry_error(archive_name, *entry, readable.error().message);
  }
  const auto header_offset = static_cast<std::size_t>(entry->local_header_offset);
  // parse_central_directory has placed the header at least 30 bytes before the directory, so the
  // subtraction cannot wrap.
  const auto fixed =
      archive.subspan(header_offset, std::min(zip::kLocalHeaderFixedSize, archive.size() - header_offset));
  std::size_t header_size = fixed.size();
  // The variable lengths mean something only behind a valid signature. Without one the fixed part
  // goes on alone, and check_local_header reports the missing header.
  if (fixed.size() == zip::kLocalHeaderFixedSize && zip::get32(fixed.data()) == zip::kLocalHeaderSignature) {
    header_size = static_cast<std::size_t>(std::min<std::uint64_t>(
        zip::kLocalHeaderFixedSize + zip::local_variable_size(fixed), archive.size() - header_offset));
  }
  auto data_offset = zip::check_local_header(archive.subspan(header_offset, header_size), *entry, *location);
  if (!data_offset) return entry_error(archive_name, *entry, data_offset.error().message);
  const auto compressed =
      archive.subspan(static_cast<std::size_t>(*data_offset), static_cast<std::size_t>(entry->compressed_size));

  std::vector<std::uint8_t> content;
  // check_readable has already tied this size to the compressed size, which bounds the allocation:
  // 1000 bytes of Deflate data allow at most 1033031 bytes of content.
  const auto size = static_cast<std::size_t>(entry->uncompressed_size);
  content.resize(size);
  if (entry->method == zip::kMethodStored) {
    // Fits exactly, as check_readable requires equal sizes for stored entries.
    std::copy(compressed.begin(), compressed.end(), content.begin());
  } else {
    auto produced = inflate_buffer(compressed, content);
    if (!produced) return entry_error(archive_name, *entry, produced.error().message);
    if (*produced != size) {
      return entry_error(archive_name, *entry,
                         fmt::format("content has {} bytes, {} recorded", *produced, entry->uncompressed_size));
    }
  }
  if (crc32_update(0, content) != entry->crc32) return entry_error(archive_name, *entry, "CRC-32 mismatch");
  return content;
}

}  // namespace ck

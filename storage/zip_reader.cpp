/*
 * Opens a ZIP file, indexes its directory and streams single entries to a sink piece by piece.
 * open reads the tail of the file, resolves the end records and leaves behind the file handle, the
 * checked location, the entry list and a name index, which the later calls use. An index from find
 * goes to read_entry, which checks the entry, locates its data through the local header and passes
 * on the content. read_entry_bytes collects those pieces into one buffer.
 */
#include "storage/zip_reader.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "platform/path_text.hpp"
#include "storage/deflate.hpp"
#include "storage/zip_format.hpp"

namespace ck {
namespace {

constexpr std::size_t kPieceSize = 256 * 1024;

}  // namespace

std::unexpected<Error> ZipReader::archive_error(std::string_view detail) const {
  return fail("ZIP archive {}: {}", path_to_lossy_utf8(path_), detail);
}

std::unexpected<Error> ZipReader::entry_error(const ZipEntry& entry, std::string_view detail) const {
  return fail("ZIP archive {}, entry {}: {}", path_to_lossy_utf8(path_), printable_text(entry.name), detail);
}

// Fills a local reader, so a failure hands out no half-open one. path_ is set first because
// archive_error needs it for the message.
Result<ZipReader> ZipReader::open(const std::filesystem::path& path) {
  ZipReader reader;
  reader.path_ = path;
  auto file = File::open(path, File::Mode::Read);
  if (!file) return reader.archive_error(file.error().message);
  reader.file_ = std::move(*file);

  const auto archive_size = reader.file_.size();
  if (!archive_size) return reader.archive_error(archive_size.error().message);
  // An archive of up to 65577 bytes is read whole here.
  const std::uint64_t tail_size = std::min<std::uint64_t>(*archive_size, zip::kMaxTailSize);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
  const std::uint64_t tail_offset = *archive_size - tail_size;
  const auto got = reader.file_.read_full_at(tail_offset, tail);
  if (!got) return reader.archive_error(got.error().message);
  if (*got != tail.size()) return reader.archive_error("the file shrank while it was read");

  auto location = zip::find_end_records(tail, tail_offset, *archive_size);
  if (!location) return reader.archive_error(location.error().message);
  if (location->needs_zip64_record) {
    std::vector<std::uint8_t> record(zip::kZip64EndSize);
    const auto n = reader.file_.read_full_at(location->zip64_record_offset, record);
    if (!n) return reader.archive_error(n.error().message);
    // A short read leaves fewer than 56 bytes, which apply_zip64_end_record then refuses.
    record.resize(*n);
    if (auto applied = zip::apply_zip64_end_record(record, *location); !applied) {
      return reader.archive_error(applied.error().message);
    }
  }
  // Stored after the ZIP64 values are in, because locate_data checks entries against it.
  reader.location_ = *location;

  std::vector<std::uint8_t> directory;
  if (location->offset >= tail_offset && location->offset + location->size <= *archive_size) {
    // Small archives: the directory is already in the tail.
    const auto begin = tail.begin() + static_cast<std::ptrdiff_t>(location->offset - tail_offset);
    directory.assign(begin, begin + static_cast<std::ptrdiff_t>(location->size));
  } else {
    directory.resize(static_cast<std::size_t>(location->size));
    const auto n = reader.file_.read_full_at(location->offset, directory);
    if (!n) return reader.archive_error(n.error().message);
    directory.resize(*n);
  }
  auto entries = zip::parse_central_directory(directory, *location);
  if (!entries) return reader.archive_error(entries.error().message);
  reader.entries_ = std::move(*entries);
  reader.by_name_.reserve(reader.entries_.size());
  for (std::size_t i = 0; i < reader.entries_.size(); ++i) {
    // try_emplace keeps an existing index, so find returns the first of several entries with one
    // name; the others remain reachable by index.
    reader.by_name_.try_emplace(reader.entries_[i].name, i);
  }
  return reader;
}

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

// Reads the header in two steps, since the length of its name and extra field is known only from
// the fixed part. If that part is short or lacks the signature, the bytes go to check_local_header
// as they are, which fails with the reason.
Result<std::uint64_t> ZipReader::locate_data(const ZipEntry& entry) const {
  std::vector<std::uint8_t> header(zip::kLocalHeaderFixedSize);
  auto n = file_.read_full_at(entry.local_header_offset, header);
  if (!n) return entry_error(entry, n.error().message);
  if (*n == header.size() && zip::get32(header.data()) == zip::kLocalHeaderSignature) {
    header.resize(zip::kLocalHeaderFixedSize + static_cast<std::size_t>(zip::local_variable_size(header)));
    n = file_.read_full_at(entry.local_header_offset + zip::kLocalHeaderFixedSize,
                           std::span(header).subspan(zip::kLocalHeaderFixedSize));
    if (!n) return entry_error(entry, n.error().message);
    header.resize(zip::kLocalHeaderFixedSize + *n);
  } else {
    header.resize(*n);
  }
  auto data_offset = zip::check_local_header(header, entry, location_);
  if (!data_offset) return entry_error(entry, data_offset.error().message);
  return *data_offset;
}

// The sink receives content before its total size and CRC-32 are checked, so whatever it has
// stored counts only once this returns success. An error from the sink ends the reading.
Status ZipReader::read_entry(std::size_t index, const Sink& sink) const {
  if (index >= entries_.size()) {
    return archive_error(fmt::format("there is no entry {} (the archive has {})", index, entries_.size()));
  }
  const ZipEntry& entry = entries_[index];
  if (auto readable = zip::check_readable(entry); !readable) return entry_error(entry, readable.error().message);
  const std::uint64_t data_offset = CK_TRY(locate_data(entry));

  std::vector<std::uint8_t> input(static_cast<std::size_t>(std::min<std::uint64_t>(entry.compressed_size, kPieceSize)));
  std::uint64_t read_so_far = 0;
  // Reads the next piece of compressed data; empty at the end.
  auto next_input = [&]() -> Result<std::span<const std::uint8_t>> {
    // With 600 KiB of compressed data the calls return 256, 256 and 88 KiB, then nothing. The
    // returned span views input, which the next call overwrites.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(entry.compressed_size - read_so_far, input.size()));
    if (want == 0) return std::span<const std::uint8_t>{};
    auto n = file_.read_full_at(data_offset + read_so_far, std::span(input).first(want));
    if (!n) return entry_error(entry, n.error().message);
    if (*n != want) return entry_error(entry, "the archive ends inside the entry's data");
    read_so_far += want;
    return std::span<const std::uint8_t>(input).first(want);
  };

  std::uint32_t crc = 0;
  std::uint64_t produced = 0;
  if (entry.method == zip::kMethodStored) {
    for (;;) {
      const auto piece = CK_TRY(next_input());
      if (piece.empty()) break;
      crc = crc32_update(crc, piece);
      produced += piece.size();
      CK_TRY(sink(piece));
    }
  } else {
    RawInflater inflater;
    std::vector<std::uint8_t> output(kPieceSize);
    std::span<const std::uint8_t> pending;
    bool finished = false;
    while (!finished) {
      // New input is read only when the last piece is used up, as it would overwrite bytes still
      // pending.
      if (pending.empty()) pending = CK_TRY(next_input());
      // Running out of input does not end the loop by itself: the inflater may still have output
      // to deliver.
      const bool input_exhausted = pending.empty() && read_so_far == entry.compressed_size;
      auto step = inflater.step(pending, output);
      if (!step) return entry_error(entry, step.error().message);
      pending = pending.subspan(step->consumed);
      finished = step->finished;
      if (step->produced > 0) {
        produced += step->produced;
        // Checked before the sink is called, so it gets no more than the recorded number of bytes.
        if (produced > entry.uncompressed_size) {
          return entry_error(entry,
                             fmt::format("content is longer than the {} bytes recorded", entry.uncompressed_size));
        }
        const auto piece = std::span<const std::uint8_t>(output).first(step->produced);
        crc = crc32_update(crc, piece);
        CK_TRY(sink(piece));
      } else if (!finished && step->consumed == 0 && input_exhausted) {
        // Nothing consumed, produced or left to read: another step could not make progress.
        return entry_error(entry, "Deflate stream is damaged (it ends early)");
      }
    }
    // The stream's end must coincide with the recorded end of the data; bytes left in pending or
    // unread in the file are an error.
    if (!pending.empty() || read_so_far != entry.compressed_size) {
      return entry_error(entry, "Deflate stream ends before the recorded compressed size");
    }
  }
  if (produced != entry.uncompressed_size) {
    return entry_error(entry, fmt::format("content has {} bytes, {} recorded", produced, entry.uncompressed_size));
  }
  if (crc != entry.crc32) return entry_error(entry, "CRC-32 mismatch");
  return ok();
}

Result<std::vector<std::uint8_t>> ZipReader::read_entry_bytes(std::size_t index) {
  std::vector<std::uint8_t> content;
  // Reserves only for an entry whose recorded size is plausible; a bad index or unreadable entry
  // is left to read_entry, which reports it.
  if (index < entries_.size() && zip::check_readable(entries_[index])) {
    content.reserve(static_cast<std::size_t>(entries_[index].uncompressed_size));
  }
  CK_TRY(read_entry(index, [&](std::span<const std::uint8_t> piece) {
    content.insert(content.end(), piece.begin(), piece.end());
    return ok();
  }));
  return content;
}

}  // namespace ck

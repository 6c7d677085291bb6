#include "legacy/zip_restore_point.hpp"

#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/utf8.hpp"
#include "legacy/zip_entry_paths.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/safe_path.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr std::string_view kUnsafePath = "backup contains an unsafe file path";
constexpr std::string_view kProgressStage = "legacy backup";

Status create_folders_named(const fs::path& folder) {
  if (auto made = create_folders(folder); !made) {
    return fail("create folder {}: {}", path_to_lossy_utf8(folder), made.error().message);
  }
  return ok();
}

// Counts the bytes read of all entries for the progress callback.
class ByteProgress {
 public:
  ByteProgress(Progress* progress, const ZipReader& zip) : progress_(progress) {
    for (const auto& entry : zip.entries()) total_ += entry.uncompressed_size;
  }
  void add(std::size_t bytes) {
    done_ += bytes;
    if (progress_ != nullptr) progress_->update(kProgressStage, done_, total_);
  }

 private:
  Progress* progress_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

// Refuses an unsafe name and a file entry that names the folder itself.
Status judge_entry(const ZipEntry& entry, const ZipEntryPath& place) {
  if (!place.path || (!is_folder_entry(entry) && place.path->empty())) {
    return fail("{}: {}", kUnsafePath, place.name);
  }
  return ok();
}

// The entry's place inside the destination, judged before anything of it is
// written; a name this system cannot create is refused too.
Result<fs::path> entry_target(const ZipEntry& entry, const ZipEntryPath& place, const fs::path& destination) {
  CK_TRY(judge_entry(entry, place));
  if (place.path->empty()) return destination;
  return extraction_target(destination, *place.path);
}

// Names, beside each file entry's target, under which its content is
// rebuilt before it replaces the target: the entry's path with ".partial"
// added until it names no entry of the archive, where letter case is not
// told apart either.
std::vector<std::string> temporary_names(const ZipReader& zip, const std::vector<ZipEntryPath>& places) {
  std::set<std::string> taken;
  for (const auto& place : places) {
    if (place.path) taken.insert(unicode_lowercase(*place.path));
  }
  std::vector<std::string> names(places.size());
  for (std::size_t index = 0; index < places.size(); ++index) {
    if (!places[index].path || places[index].path->empty() || is_folder_entry(zip.entries()[index])) continue;
    std::string name = *places[index].path + ".partial";
    while (taken.contains(unicode_lowercase(name))) name += ".partial";
    names[index] = std::move(name);
  }
  return names;
}

// Streams the entry into its temporary file and renames that over the
// target only once the reader has checked size and CRC-32, so a damaged
// entry neither looks restored nor destroys a file already there.
Status extract_file(ZipReader& zip, std::size_t index, const fs::path& target, const fs::path& temporary,
                    ByteProgress& progress, const CancelFlag* cancel) {
  CK_TRY(create_folders_named(target.parent_path()));
  const std::string name = path_to_lossy_utf8(temporary);
  auto opened = File::open(temporary, File::Mode::CreateTruncate);
  if (!opened) return fail("create {}: {}", name, opened.error().message);
  File file = std::move(*opened);
  auto copied = zip.read_entry(index, [&](std::span<const std::uint8_t> data) -> Status {
    if (cancel_requested(cancel)) return fail(kExtractionInterrupted);
    progress.add(data.size());
    if (auto written = file.write_all(data); !written) return fail("write {}: {}", name, written.error().message);
    return ok();
  });
  if (copied) {
    if (auto closed = file.close(); !closed) copied = fail("write {}: {}", name, closed.error().message);
  }
  if (copied) {
    if (auto renamed = rename_path(temporary, target); !renamed) {
      copied = fail("rename {}: {}", name, renamed.error().message);
    }
  }
  if (!copied) {
    static_cast<void>(file.close());
    remove_path_quietly(temporary);
  }
  return copied;
}

}  // namespace

bool is_folder_entry(const ZipEntry& entry) {
  return entry.is_directory || (entry.uncompressed_size == 0 && entry.name.ends_with('\\'));
}

Status extract_zip_backup(const fs::path& zip_path, const fs::path& destination, Progress* progress,
                          const CancelFlag* cancel) {
  auto zip = CK_TRY(ZipReader::open(zip_path));
  ByteProgress counted(progress, zip);
  const auto places = zip_entry_paths(zip);
  const auto temporary = temporary_names(zip, places);
  for (std::size_t index = 0; index < zip.size(); ++index) {
    if (cancel_requested(cancel)) return fail(kExtractionInterrupted);
    const auto& entry = zip.entries()[index];
    const fs::path target = CK_TRY(entry_target(entry, places[index], destination));
    if (is_folder_entry(entry)) {
      CK_TRY(create_folders_named(target));
    } else {
      const fs::path rebuilt = CK_TRY(extraction_target(destination, temporary[index]));
      CK_TRY(extract_file(zip, index, target, rebuilt, counted, cancel));
    }
  }
  return ok();
}

Status verify_zip_backup(const fs::path& zip_path, Progress* progress) {
  auto zip = CK_TRY(ZipReader::open(zip_path));
  ByteProgress counted(progress, zip);
  const auto places = zip_entry_paths(zip);
  for (std::size_t index = 0; index < zip.size(); ++index) {
    const auto& entry = zip.entries()[index];
    CK_TRY(judge_entry(entry, places[index]));
    if (is_folder_entry(entry)) continue;
    CK_TRY(zip.read_entry(index, [&](std::span<const std::uint8_t> data) {
      counted.add(data.size());
      return ok();
    }));
  }
  return ok();
}

}  // namespace ck

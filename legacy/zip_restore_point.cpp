#include "legacy/zip_restore_point.hpp"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/utf8.hpp"
#include "legacy/safe_zip_path.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr std::string_view kUnsafePath = "backup contains an unsafe file path";
constexpr std::string_view kProgressStage = "legacy backup";

fs::path join_components(const fs::path& destination, const std::vector<std::string>& components) {
  fs::path target = destination;
  for (const auto& component : components) target /= path_from_utf8(component);
  return target;
}

Status create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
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

// The entry's components inside the destination, judged before anything of
// it is written.
Result<std::vector<std::string>> entry_components(const ZipEntry& entry) {
  auto components = safe_zip_path_components(zip_name_text(entry.name));
  if (!components || (!is_folder_entry(entry) && components->empty())) return fail(std::string(kUnsafePath));
  return std::move(*components);
}

// Names, beside each file entry's target, under which its content is
// rebuilt before it replaces the target: the entry's path with ".partial"
// added until it names no entry of the archive, where letter case is not
// told apart either.
std::vector<std::string> temporary_names(const ZipReader& zip) {
  std::set<std::string> taken;
  std::vector<std::optional<std::string>> paths;
  for (const auto& entry : zip.entries()) {
    paths.push_back(safe_zip_relative_path(zip_name_text(entry.name)));
    if (paths.back()) taken.insert(unicode_lowercase(*paths.back()));
  }
  std::vector<std::string> names(paths.size());
  for (std::size_t index = 0; index < paths.size(); ++index) {
    if (!paths[index] || is_folder_entry(zip.entries()[index])) continue;
    std::string name = *paths[index] + ".partial";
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
  CK_TRY(create_folders(target.parent_path()));
  File file = CK_TRY(File::open(temporary, File::Mode::CreateTruncate));
  auto copied = zip.read_entry(index, [&](std::span<const std::uint8_t> data) -> Status {
    if (cancel_requested(cancel)) return fail(kExtractionInterrupted);
    progress.add(data.size());
    return file.write_all(data);
  });
  if (copied) copied = file.close();
  if (copied) {
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) copied = fail(error.message());
  }
  if (!copied) {
    static_cast<void>(file.close());
    std::error_code ignored;
    fs::remove(temporary, ignored);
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
  const auto temporary = temporary_names(zip);
  for (std::size_t index = 0; index < zip.size(); ++index) {
    if (cancel_requested(cancel)) return fail(kExtractionInterrupted);
    const auto& entry = zip.entries()[index];
    const fs::path target = join_components(destination, CK_TRY(entry_components(entry)));
    if (is_folder_entry(entry)) {
      CK_TRY(create_folders(target));
    } else {
      const fs::path rebuilt = join_components(destination, *safe_zip_path_components(temporary[index]));
      CK_TRY(extract_file(zip, index, target, rebuilt, counted, cancel));
    }
  }
  return ok();
}

Status verify_zip_backup(const fs::path& zip_path, Progress* progress) {
  auto zip = CK_TRY(ZipReader::open(zip_path));
  ByteProgress counted(progress, zip);
  for (std::size_t index = 0; index < zip.size(); ++index) {
    const auto& entry = zip.entries()[index];
    CK_TRY(entry_components(entry));
    if (is_folder_entry(entry)) continue;
    CK_TRY(zip.read_entry(index, [&](std::span<const std::uint8_t> data) {
      counted.add(data.size());
      return ok();
    }));
  }
  return ok();
}

}  // namespace ck

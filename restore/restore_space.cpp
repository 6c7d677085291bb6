#include "restore/restore_space.hpp"

#include <fmt/format.h>

#include <system_error>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Regular files only, links not followed; unreadable parts count as nothing
// (the safety backup then fails on them with its own message).
std::uint64_t tree_size(const fs::path& root) {
  std::uint64_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (it->symlink_status(entry_error).type() != fs::file_type::regular) continue;
    const auto size = it->file_size(entry_error);
    if (!entry_error) total += size;
  }
  return total;
}

// The nearest folder of `path` (itself or a parent) that exists.
fs::path existing_folder(fs::path path) {
  std::error_code error;
  while (!path.empty() && !fs::is_directory(path, error)) {
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return path;
}

}  // namespace

std::string megabytes_text(std::uint64_t bytes) {
  if (bytes < 1'000'000) return fmt::format("{} bytes", bytes);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
}

Result<std::uint64_t> restore_point_content_size(const fs::path& restore_point) {
  std::uint64_t total = 0;
  if (restore_point.extension() == ".ckp") {
    const auto text = read_whole_file(restore_point);
    if (!text) return fail("read {}: {}", path_to_lossy_utf8(restore_point), text.error().message);
    const auto manifest = CK_TRY(parse_manifest(*text));
    for (const auto& file : manifest.files) total += file.length;
    return total;
  }
  const ZipReader zip = CK_TRY(ZipReader::open(restore_point));
  for (const auto& entry : zip.entries()) total += entry.uncompressed_size;
  return total;
}

Status check_restore_space(const fs::path& restore_point, const fs::path& world_folder, const fs::path& backup_folder,
                           bool world_exists) {
  const std::uint64_t staged = CK_TRY(restore_point_content_size(restore_point));
  const std::uint64_t safety = world_exists ? tree_size(world_folder) : 0;
  const fs::path world_disk = existing_folder(world_folder.parent_path());
  const fs::path backup_disk = existing_folder(backup_folder);
  std::error_code error;
  const fs::space_info world_space = fs::space(world_disk, error);
  if (error) return ok();  // a disk that cannot say leaves the writes to fail on their own
  const fs::space_info backup_space = fs::space(backup_disk, error);
  if (error) return ok();
  // Two folders on one disk report the same figures (a write in between
  // could make them differ; the check is then per disk, the writes still fail
  // cleanly on their own).
  const bool one_disk =
      world_space.capacity == backup_space.capacity && world_space.available == backup_space.available;
  const auto refuse = [](std::uint64_t needed, std::uint64_t free, const fs::path& where) {
    return fail("not enough free space to restore this world: {} needed, {} free on {}", megabytes_text(needed),
                megabytes_text(free), path_to_lossy_utf8(where));
  };
  if (one_disk) {
    if (staged + safety > world_space.available) return refuse(staged + safety, world_space.available, world_disk);
    return ok();
  }
  if (staged > world_space.available) return refuse(staged, world_space.available, world_disk);
  if (safety > backup_space.available) return refuse(safety, backup_space.available, backup_disk);
  return ok();
}

}  // namespace ck

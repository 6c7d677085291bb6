#include "storage/snapshot.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/utf8.hpp"
#include "platform/file.hpp"
#include "platform/local_time.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/chunk_writer.hpp"
#include "storage/manifest.hpp"
#include "storage/prune.hpp"
#include "storage/safe_path.hpp"
#include "storage/store_layout.hpp"
#include "storage/world_location.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

std::string base_name_of(const fs::path& world_name) {
  std::string name = path_to_lossy_utf8(world_name);
  for (char& c : name) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name.empty() ? std::string("World") : name;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

fs::path manifest_name(const fs::path& snapshot_folder, const std::string& base, bool replace_previous,
                       bool force_dated) {
  if (replace_previous && !force_dated) return snapshot_folder / path_from_utf8(fmt::format("{} latest.ckp", base));
  const LocalTime now = local_time_now();
  const fs::path dated =
      snapshot_folder / path_from_utf8(fmt::format("{} {:02}-{:02}-{:04} {:02}{:02} hrs.ckp", base, now.day, now.month,
                                                   now.year, now.hour, now.minute));
  if (!path_exists(dated)) return dated;
  const std::string stem = path_to_utf8(dated.stem()).value_or("World backup");
  for (std::uint64_t number = 2;; ++number) {
    fs::path candidate = snapshot_folder / path_from_utf8(fmt::format("{} ({}).ckp", stem, number));
    if (!path_exists(candidate)) return candidate;
  }
}

// Temporary manifests left by a backup that was killed before its commit.
// Every writer of manifests holds the backup-folder lock, so under the lock
// no temporary manifest is still being written.
void remove_stale_temporary_manifests(const fs::path& snapshot_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(snapshot_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = path_to_utf8(it->path().filename());
    if (!name || !name->ends_with(".ckp.partial")) continue;
    std::error_code type_error;
    if (it->symlink_status(type_error).type() != fs::file_type::regular) continue;
    remove_path_quietly(it->path());
  }
}

constexpr std::size_t kReadBlock = 256 * 1024;

// One regular file found by the walk.
struct WorldFile {
  fs::path source;
  std::string path;  // relative, '/'-separated text for the manifest
  std::uint64_t size_hint = 0;
};

// The part of a walked path below the world folder as manifest text, or the
// reason the backup format cannot hold it, naming the file.
Result<std::string> relative_text(const fs::path& world_folder, const fs::path& entry) {
  const auto& root = world_folder.native();
  const auto& full = entry.native();
  const std::string shown = path_to_lossy_utf8(entry);
  if (full.size() <= root.size() || full.compare(0, root.size(), root) != 0) {
    return fail("could not relate {} to the world folder", shown);
  }
  std::size_t start = root.size();
  while (start < full.size() && (full[start] == fs::path::preferred_separator || full[start] == '/')) ++start;
  if (start == full.size()) return fail("could not relate {} to the world folder", shown);
  std::string text;
  for (const fs::path& name : fs::path(full.substr(start))) {
    if (name.empty()) continue;
    const auto name_text = path_to_utf8(name);
    if (!name_text) return fail("path contains invalid UTF-8 characters: {}", shown);
    // Only POSIX names can hold one; the format reads it as a separator.
    if (name_text->find('\\') != std::string::npos) {
      return fail("cannot back up {}: the backup format reads \\ in a name as a folder separator", shown);
    }
    if (!text.empty()) text.push_back('/');
    text += *name_text;
  }
  if (!is_safe_relative_path(text)) {
    return fail("cannot back up {}: the backup format cannot hold this name (its first part reads as a drive)", shown);
  }
  return text;
}

// Walks the world folder without following links. Folders are walked and
// links are left out, as the format has no place for them; every regular
// file is backed up. Anything else (a FIFO, a socket, a device) is never
// opened, since reading one could block forever or never end: it is left
// out and logged once.
Result<std::vector<WorldFile>> walk_world(const fs::path& world_folder, LogSink* log) {
  std::vector<WorldFile> files;
  std::error_code ec;
  auto walk_error = [&](const fs::path& where) { return fail("{}: {}", path_to_lossy_utf8(where), ec.message()); };
  fs::recursive_directory_iterator it(world_folder, fs::directory_options::none, ec);
  if (ec) return walk_error(world_folder);
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return walk_error(it->path());
    if (fs::is_regular_file(status)) {
      std::string text = CK_TRY(relative_text(world_folder, it->path()));
      const auto length = it->file_size(ec);
      files.push_back(WorldFile{it->path(), std::move(text), ec ? 0 : length});
      ec.clear();
    } else if (!fs::is_directory(status) && !fs::is_symlink(status) && log != nullptr) {
      log->log(fmt::format("Skipped {}: not a regular file or folder", path_to_lossy_utf8(it->path())));
    }
    const fs::path current = it->path();
    it.increment(ec);
    if (ec) return walk_error(current);
  }
  return files;
}

// Each world file as the chunk writer's source: read in blocks from disk,
// read failures named "read world file {}: {}".
std::vector<ChunkSource> world_sources(std::vector<WorldFile> files) {
  std::vector<ChunkSource> sources;
  sources.reserve(files.size());
  for (WorldFile& file : files) {
    ChunkSource source;
    source.path = std::move(file.path);
    source.size_hint = file.size_hint;
    source.read = [path = std::move(file.source)](const ByteSink& sink) -> Status {
      auto read_failure = [&](const Error& error) {
        return fail("read world file {}: {}", path_to_lossy_utf8(path), error.message);
      };
      auto opened = File::open(path, File::Mode::Read);
      if (!opened) return read_failure(opened.error());
      std::vector<std::uint8_t> block(kReadBlock);
      while (true) {
        auto count = opened->read(block);
        if (!count) return read_failure(count.error());
        if (*count == 0) return ok();
        CK_TRY(sink(std::span<const std::uint8_t>(block.data(), *count)));
      }
    };
    sources.push_back(std::move(source));
  }
  return sources;
}

// Paths that the manifest reader would take for the same file: equal after
// Unicode lowercasing. Reports the first such pair in byte order.
Status refuse_case_collisions(const std::vector<WorldFile>& files) {
  std::vector<std::pair<std::string, const std::string*>> folded;
  folded.reserve(files.size());
  for (const auto& file : files) folded.emplace_back(unicode_lowercase(file.path), &file.path);
  std::sort(folded.begin(), folded.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : *a.second < *b.second;
  });
  for (std::size_t i = 1; i < folded.size(); ++i) {
    if (folded[i].first == folded[i - 1].first) {
      return fail("world folder holds two files whose paths differ only in letter case: {} and {}",
                  *folded[i - 1].second, *folded[i].second);
    }
  }
  return ok();
}

}  // namespace

Result<fs::path> create_snapshot(const fs::path& world_folder, const fs::path& backup_folder, bool replace_previous,
                                 bool force_dated, const SnapshotOptions& options) {
  // The restore point holds the world as it was from here on.
  const auto started = std::chrono::system_clock::now();
  const WorldLocation location = CK_TRY(locate_world(world_folder));
  // The world is checked and walked before anything is made in the backup
  // folder, so a backup that cannot start leaves no trace there.
  std::error_code ec;
  const fs::file_status world_status = fs::status(world_folder, ec);
  if (world_status.type() == fs::file_type::not_found) {
    return fail("world folder {} does not exist", path_to_lossy_utf8(world_folder));
  }
  if (!ec && !fs::is_directory(world_status)) {
    return fail("world folder {} is not a folder", path_to_lossy_utf8(world_folder));
  }
  auto files = walk_world(world_folder, options.log);
  if (files && !options.leave_out.empty()) {
    std::erase_if(*files, [&](const WorldFile& file) {
      return std::find(options.leave_out.begin(), options.leave_out.end(), file.path) != options.leave_out.end();
    });
  }
  if (files) {
    if (auto unique = refuse_case_collisions(*files); !unique) files = std::unexpected(unique.error());
  }
  if (!files) return std::unexpected(files.error());

  // The snapshot folder (and with it the backup folder) is made next, so
  // that a backup folder that cannot be made fails as the snapshot folder.
  const fs::path snapshot_folder = snapshot_folder_of(backup_folder, location);
  if (auto made = create_folders(snapshot_folder); !made) {
    return fail("create snapshot directory {}: {}", path_to_lossy_utf8(snapshot_folder), made.error().message);
  }

  // Names are chosen, objects written and the store pruned under the lock,
  // so another process never prunes this snapshot's fresh objects.
  BackupLock lock = CK_TRY(BackupLock::acquire(backup_folder, options.log, options.stop));
  remove_stale_temporary_manifests(snapshot_folder);

  const fs::path final_path =
      manifest_name(snapshot_folder, base_name_of(location.world_name), replace_previous, force_dated);
  const fs::path temporary = temporary_manifest_path(final_path);
  auto remove_temporary = [&] { remove_path_quietly(temporary); };

  const fs::path store = shared_store_path(backup_folder);
  if (auto made = create_folders(store); !made) {
    remove_temporary();
    return fail("create object store {}: {}", path_to_lossy_utf8(store), made.error().message);
  }

  ChunkWriterOptions writer_options;
  writer_options.log = options.log;
  writer_options.progress = options.progress;
  writer_options.worker_threads = options.worker_threads;
  writer_options.worker_priority = options.worker_priority;
  writer_options.stop = options.stop;
  StoreSummary stored;
  writer_options.summary = &stored;
  const std::uint64_t file_count = files->size();
  auto recorded = store_files(store, world_sources(std::move(*files)), writer_options);
  if (!recorded) {
    remove_temporary();
    return std::unexpected(recorded.error());
  }

  if (options.summary != nullptr) {
    *options.summary = SnapshotSummary{.files = file_count,
                                       .bytes_read = stored.bytes_read,
                                       .objects_added = stored.objects_added,
                                       .bytes_added = stored.bytes_added};
  }

  SnapshotManifest manifest;
  manifest.format = std::string(kManifestFormat);
  manifest.version = 3;
  manifest.store_scope = "shared";
  manifest.files = std::move(*recorded);
  manifest.origin = std::string(options.origin);
  manifest.created = std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count();
  if (auto written = write_manifest(manifest, final_path); !written) {
    remove_temporary();
    return std::unexpected(written.error());
  }

  (void)prune_shared_store_locked(backup_folder, lock, options.stop);
  return final_path;
}

}  // namespace ck

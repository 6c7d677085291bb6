#include "storage/snapshot.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/utf8.hpp"
#include "platform/file.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/chunk_writer.hpp"
#include "storage/manifest.hpp"
#include "storage/prune.hpp"
#include "storage/store_layout.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

// The last name of a path, ignoring trailing separators and "." parts;
// nothing for a root, an empty path or one that ends in "..".
std::optional<fs::path> last_name(const fs::path& path) {
  fs::path last;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

// The path without its last name (as last_name sees it); nothing when the
// path has a single name or none.
std::optional<fs::path> parent_of(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part);
  }
  if (parts.empty()) return std::nullopt;
  fs::path parent = path.root_path();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent /= parts[i];
  if (parent.empty()) return fs::path();  // a relative path of one name has the empty parent
  return parent;
}

std::string base_name_of(const fs::path& world_name) {
  std::string name = path_to_lossy_utf8(world_name);
  for (char& c : name) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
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
  const fs::path dated = snapshot_folder / path_from_utf8(fmt::format("{} {:02}-{:02}-{:04} {:02}{:02} hrs.ckp", base,
                                                                      now.day, now.month, now.year, now.hour,
                                                                      now.minute));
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
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

constexpr std::size_t kReadBlock = 256 * 1024;

// One regular file found by the walk.
struct WorldFile {
  fs::path source;
  std::string path;  // relative, '/'-separated text for the manifest
  std::uint64_t size_hint = 0;
};

// The part of a walked path below the world folder, as manifest text.
std::optional<std::string> relative_text(const fs::path& world_folder, const fs::path& entry) {
  const auto& root = world_folder.native();
  const auto& full = entry.native();
  if (full.size() <= root.size() || full.compare(0, root.size(), root) != 0) return std::nullopt;
  std::size_t start = root.size();
  while (start < full.size() && (full[start] == fs::path::preferred_separator || full[start] == '/')) ++start;
  if (start == full.size()) return std::nullopt;
  std::string text = path_to_lossy_utf8(fs::path(full.substr(start)));
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

Result<std::vector<WorldFile>> walk_world(const fs::path& world_folder) {
  std::vector<WorldFile> files;
  std::error_code ec;
  auto walk_error = [&](const fs::path& where) {
    return fail("{}: {}", path_to_lossy_utf8(where), ec.message());
  };
  fs::recursive_directory_iterator it(world_folder, fs::directory_options::none, ec);
  if (ec) return walk_error(world_folder);
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return walk_error(it->path());
    if (!fs::is_directory(status) && !fs::is_symlink(status)) {
      auto text = relative_text(world_folder, it->path());
      if (!text) return fail("could not relate {} to the world folder", path_to_lossy_utf8(it->path()));
      std::uint64_t size = 0;
      if (fs::is_regular_file(status)) {
        const auto length = it->file_size(ec);
        if (!ec) size = length;
        ec.clear();
      }
      files.push_back(WorldFile{it->path(), std::move(*text), size});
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

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string game_id(const fs::path& game_folder) {
  std::string name = "minecraft";
  if (auto last = last_name(game_folder)) {
    if (auto text = path_to_utf8(*last)) name = std::move(*text);
  }
  const std::uint64_t hash = fnv1a64(unicode_lowercase(path_to_lossy_utf8(game_folder)));
  return fmt::format("{}-{:016x}", name, hash);
}

Result<fs::path> create_snapshot(const fs::path& world_folder, const fs::path& backup_folder, bool replace_previous,
                                 bool force_dated, const SnapshotOptions& options) {
  const auto world_name = last_name(world_folder);
  if (!world_name) return fail("world folder has no name");
  const auto saves_folder = parent_of(world_folder);
  const auto game_folder = saves_folder ? parent_of(*saves_folder) : std::nullopt;
  if (!game_folder) return fail("could not resolve world folder");

  // The snapshot folder (and with it the backup folder) is made first, so
  // that a backup folder that cannot be made fails as the snapshot folder.
  const fs::path snapshot_folder = backup_folder / path_from_utf8(game_id(*game_folder)) / *world_name;
  std::error_code ec;
  fs::create_directories(snapshot_folder, ec);
  if (ec) return fail("create snapshot directory: {}", ec.message());

  // Names are chosen, objects written and the store pruned under the lock,
  // so another process never prunes this snapshot's fresh objects.
  BackupLock lock = CK_TRY(BackupLock::acquire(backup_folder, options.log, options.stop));
  remove_stale_temporary_manifests(snapshot_folder);

  const fs::path final_path = manifest_name(snapshot_folder, base_name_of(*world_name), replace_previous, force_dated);
  const fs::path temporary = temporary_manifest_path(final_path);
  auto remove_temporary = [&] {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  };

  const fs::path store = shared_store_path(backup_folder);
  fs::create_directories(store, ec);
  if (ec) {
    remove_temporary();
    return fail("create object store: {}", ec.message());
  }

  auto files = walk_world(world_folder);
  if (files) {
    if (auto unique = refuse_case_collisions(*files); !unique) files = std::unexpected(unique.error());
  }
  if (!files) {
    remove_temporary();
    return std::unexpected(files.error());
  }

  ChunkWriterOptions writer_options;
  writer_options.log = options.log;
  writer_options.progress = options.progress;
  writer_options.worker_threads = options.worker_threads;
  writer_options.stop = options.stop;
  auto recorded = store_files(store, world_sources(std::move(*files)), writer_options);
  if (!recorded) {
    remove_temporary();
    return std::unexpected(recorded.error());
  }

  SnapshotManifest manifest;
  manifest.format = std::string(kManifestFormat);
  manifest.version = 3;
  manifest.store_scope = "shared";
  manifest.files = std::move(*recorded);
  if (auto written = write_manifest(manifest, final_path); !written) {
    remove_temporary();
    return std::unexpected(written.error());
  }

  (void)prune_shared_store_locked(backup_folder, lock, options.stop);
  return final_path;
}

}  // namespace ck

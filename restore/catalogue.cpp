#include "restore/catalogue.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/utf8.hpp"
#include "game/game_folder_worlds.hpp"
#include "game/restore_work_folders.hpp"
#include "platform/canonical_path.hpp"
#include "platform/file.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_text.hpp"
#include "restore/restore_point_icon.hpp"
#include "storage/backup_tree.hpp"
#include "storage/restore_point_order.hpp"
#include "storage/snapshot.hpp"
#include "storage/snapshot_folder.hpp"
#include "storage/store_layout.hpp"
#include "storage/world_location.hpp"

namespace fs = std::filesystem;

namespace ck {

const PreviewCache::Value* PreviewCache::find(const Key& key) {
  if (auto it = current_.find(key); it != current_.end()) return &it->second;
  auto it = previous_.find(key);
  if (it == previous_.end()) return nullptr;
  auto moved = current_.insert(previous_.extract(it));
  return &moved.position->second;
}

void PreviewCache::insert(const Key& key, Value value) {
  current_.insert_or_assign(key, std::move(value));
}

void PreviewCache::finish_build() {
  previous_ = std::move(current_);
  current_.clear();
}

namespace {

// The last component of a folder path, also when the path ends in a separator.
fs::path last_component(const fs::path& folder) {
  if (folder.has_filename()) return folder.filename();
  return folder.parent_path().filename();
}

std::string game_label_of(const fs::path& game_folder) {
  const fs::path name = last_component(game_folder);
  if (name.empty()) return "Minecraft";
  std::optional<std::string> text = path_to_utf8(name);
  if (!text || text->empty()) return "Minecraft";
  return std::move(*text);
}

using NativeName = fs::path::string_type;

// The worlds of one game folder, by their exact (native) names, each with
// the folder of the backup folder that holds its restore points, if any.
using WorldNames = std::map<NativeName, std::optional<fs::path>>;

// The world folders of the game folder (links followed; a restore's staging
// and aside folders are no worlds). Unreadable folders add nothing.
void add_world_names(const fs::path& game_folder, bool server, WorldNames& names) {
  if (server) {
    // Only the server's own worlds: the rest of a server folder is plugins,
    // logs and libraries.
    for (const fs::path& world : world_folders_of(game_folder)) names.try_emplace(world.filename().native());
    return;
  }
  auto listed = list_folders(saves_folder_of(game_folder));
  if (!listed) return;
  for (const fs::path& entry : *listed) {
    if (!is_restore_work_folder(entry)) names.try_emplace(entry.native());
  }
}

// The worlds whose restore points lie in the game folder's backup
// subfolder, by the world each folder records (storage/snapshot_folder.hpp).
void add_backed_up_worlds(const fs::path& backup_subfolder, WorldNames& names) {
  auto listed = list_folders(backup_subfolder);
  if (!listed) return;
  const fs::path store_name = path_from_utf8(kStoreFolderName);
  for (const fs::path& entry : *listed) {
    if (entry == store_name || is_restore_work_folder(entry)) continue;
    const fs::path folder = backup_subfolder / entry;
    const fs::path world = snapshot_folder_world(folder).value_or(entry);
    auto [it, added] = names.try_emplace(world.native(), folder);
    if (!added && !it->second) {
      it->second = folder;
    } else if (!added && it->second != folder) {
      // Two folders for one world (one of them copied in by hand): the one
      // a backup of the world would use.
      it->second = find_snapshot_folder(backup_subfolder, world);
    }
  }
}

struct ListedPoints {
  std::vector<RestorePoint> points;                // newest first
  std::ptrdiff_t newest_local = -1;                // the newest one in the backup folder
  std::uint64_t newest_size = 0;                   // its size
  std::vector<std::string> newest_links_left_out;  // what its backup left out
};

// The restore points of the walk, by the folder that holds them. Both sides
// are the backup folder joined with the same names, so their texts match.
using PointsByFolder = std::unordered_map<fs::path::string_type, std::vector<const FoundRestorePoint*>>;

PointsByFolder points_by_folder(const BackupTree& tree) {
  PointsByFolder by_folder;
  for (const FoundRestorePoint& found : tree.restore_points) {
    by_folder[found.path.parent_path().native()].push_back(&found);
  }
  return by_folder;
}

// The off-site restore points that the walk did not find here, as found
// ones (with no size: they are not here to be read).
std::vector<FoundRestorePoint> offsite_only(std::span<const OffsiteRestorePoint> offsite, const BackupTree& tree) {
  std::set<fs::path::string_type> local;
  for (const FoundRestorePoint& found : tree.restore_points) local.insert(found.path.native());
  std::vector<FoundRestorePoint> missing;
  for (const OffsiteRestorePoint& point : offsite) {
    if (local.contains(point.file_path.native())) continue;
    FoundRestorePoint found;
    found.path = point.file_path;
    found.modified = point.modified_time;
    missing.push_back(std::move(found));
  }
  return missing;
}

ListedPoints list_restore_points(const PointsByFolder& by_folder, const PointsByFolder& offsite_by_folder,
                                 const fs::path& folder, ManifestHeadCache* manifest_heads) {
  ListedPoints result;
  std::vector<FoundRestorePoint> found;
  std::set<fs::path::string_type> from_offsite;
  if (const auto listed = by_folder.find(folder.native()); listed != by_folder.end()) {
    for (const FoundRestorePoint* point : listed->second) found.push_back(*point);
  }
  if (const auto listed = offsite_by_folder.find(folder.native()); listed != offsite_by_folder.end()) {
    for (const FoundRestorePoint* point : listed->second) {
      found.push_back(*point);
      from_offsite.insert(point->path.native());
    }
  }
  if (found.empty()) return result;
  // Off-site ones are not here to be read: their time is the target's.
  sort_newest_first(found, manifest_heads);
  result.points.reserve(found.size());
  for (FoundRestorePoint& file : found) {
    RestorePoint point;
    point.file_name = path_to_lossy_utf8(file.path.filename());
    point.offsite_only = from_offsite.contains(file.path.native());
    // The preview comes from the newest restore point that is here.
    if (!point.offsite_only && result.newest_local < 0) {
      result.newest_local = static_cast<std::ptrdiff_t>(result.points.size());
      result.newest_size = file.size;
      result.newest_links_left_out = std::move(file.links_left_out);
    }
    point.file_path = std::move(file.path);
    point.modified_time = file.made;
    point.file_modified = file.modified;
    point.unreadable = std::move(file.unreadable);
    result.points.push_back(std::move(point));
  }
  return result;
}

std::optional<std::vector<std::uint8_t>> read_icon_file(const fs::path& path) {
  auto text = read_whole_file(path, kMaxIconBytes);
  if (!text) return std::nullopt;
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

std::shared_ptr<const PreviewImage> decode_shared(const std::vector<std::uint8_t>& bytes) {
  std::optional<PreviewImage> image = decode_png(bytes);
  if (!image) return nullptr;
  return std::make_shared<const PreviewImage>(std::move(*image));
}

PreviewCache::Key cache_key(const fs::path& path, std::uint64_t size, std::optional<fs::file_time_type> modified,
                            bool from_restore_point) {
  PreviewCache::Key key;
  key.path = path.native();
  key.size = size;
  if (modified) key.modified = modified->time_since_epoch().count();
  key.from_restore_point = from_restore_point;
  return key;
}

struct IconFile {
  std::uint64_t size = 0;
  std::optional<fs::file_time_type> modified;
};

// Size and time of the world's icon.png; nothing when it cannot be examined.
std::optional<IconFile> examine_icon(const fs::path& world_path) {
  const fs::path icon = world_path / path_from_utf8(kWorldIconName);
  std::error_code error;
  const auto modified = fs::last_write_time(icon, error);
  if (error) return std::nullopt;
  const std::uintmax_t size = fs::file_size(icon, error);
  if (error) return std::nullopt;
  return IconFile{size, modified};
}

// The world's own icon: read is false when the file cannot be read.
PreviewCache::Value world_icon(const fs::path& world_path, const IconFile& file, PreviewCache* cache) {
  const fs::path icon = world_path / path_from_utf8(kWorldIconName);
  const PreviewCache::Key key = cache_key(icon, file.size, file.modified, false);
  if (cache != nullptr) {
    if (const auto* cached = cache->find(key)) return *cached;
  }
  PreviewCache::Value value;
  if (auto bytes = read_icon_file(icon)) {
    value.read = true;
    value.image = decode_shared(*bytes);
  }
  if (cache != nullptr) cache->insert(key, value);
  return value;
}

std::shared_ptr<const PreviewImage> restore_point_icon(const RestorePoint& point, std::uint64_t size,
                                                       PreviewCache* cache) {
  const PreviewCache::Key key = cache_key(point.file_path, size, point.file_modified, true);
  if (cache != nullptr) {
    if (const auto* cached = cache->find(key)) return cached->image;
  }
  PreviewCache::Value value;
  if (auto bytes = read_restore_point_icon(point.file_path)) {
    value.read = true;
    value.image = decode_shared(*bytes);
  }
  if (cache != nullptr) cache->insert(key, value);
  return value.image;
}

// One world name of one game folder, while the catalogue is built.
struct Candidate {
  WorldEntry entry;
  fs::path points_folder;
  // Filled by examine(), which touches only this candidate.
  bool world_exists = false;
  std::optional<IconFile> icon;

  void examine() {
    std::error_code error;
    world_exists = fs::exists(entry.world_path, error);
    if (world_exists) icon = examine_icon(entry.world_path);
  }
};

// Folder listings dominate a rebuild and wait on the file system, so large
// catalogues list their worlds on a few threads.
void examine_all(std::vector<Candidate>& candidates) {
  constexpr std::size_t kCandidatesPerThread = 16;
  constexpr unsigned kMaxThreads = 4;
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  const auto threads =
      static_cast<unsigned>(std::min<std::size_t>({kMaxThreads, cores, candidates.size() / kCandidatesPerThread}));
  if (threads <= 1) {
    for (Candidate& candidate : candidates) candidate.examine();
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < candidates.size(); i = next++) candidates[i].examine();
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the threads there are do the rest
    }
  }
  work();
}

}  // namespace

std::vector<WorldEntry> build_catalogue(std::span<const fs::path> game_folders, const fs::path& backup_folder,
                                        PreviewCache* cache, ManifestHeadCache* manifest_heads,
                                        std::span<const OffsiteRestorePoint> offsite) {
  const BackupTree tree = walk_backup_tree(backup_folder);
  const PointsByFolder by_folder = points_by_folder(tree);
  BackupTree offsite_tree;
  offsite_tree.restore_points = offsite_only(offsite, tree);
  const PointsByFolder offsite_by_folder = points_by_folder(offsite_tree);

  std::vector<Candidate> candidates;
  for (const fs::path& game_folder : game_folders) {
    // Keyed and labelled by the folder's resolved form, as backups are, so
    // that `.` or a linked spelling finds the same restore points.
    const fs::path resolved = resolved_path(game_folder);
    const std::string game_key = game_id_of_exact_path(resolved);
    const std::string game_label = game_label_of(resolved);
    const bool server = game_folder_kind(game_folder) == GameFolderKind::Server;
    const fs::path backup_subfolder = backup_folder / path_from_utf8(game_key);

    // The cloud listing adds no names: this edition has no cloud storage.
    WorldNames names;
    add_world_names(game_folder, server, names);
    add_backed_up_worlds(backup_subfolder, names);
    // Worlds whose restore points are only off-site (a new computer, a lost
    // backup folder): their folder is not here to record its world.
    for (const FoundRestorePoint& point : offsite_tree.restore_points) {
      const fs::path world_folder = point.path.parent_path();
      if (world_folder.parent_path() != backup_subfolder) continue;
      auto [it, added] = names.try_emplace(world_folder.filename().native(), world_folder);
      if (!added && !it->second) it->second = world_folder;
    }

    for (const auto& [native, points_folder] : names) {
      const fs::path native_name(native);
      Candidate candidate;
      candidate.entry.world_path = world_path_in(game_folder, native_name);
      candidate.entry.game_label = game_label;
      candidate.entry.game_key = game_key;
      // A name that is not Unicode is listed by its lossy text; its path
      // keeps the name as the file system has it.
      candidate.entry.world_name = path_to_lossy_utf8(native_name);
      if (points_folder) candidate.points_folder = *points_folder;
      candidates.push_back(std::move(candidate));
    }
  }

  examine_all(candidates);

  std::vector<WorldEntry> entries;
  entries.reserve(candidates.size());
  for (Candidate& candidate : candidates) {
    WorldEntry& entry = candidate.entry;
    ListedPoints points = list_restore_points(by_folder, offsite_by_folder, candidate.points_folder, manifest_heads);
    entry.restore_points = std::move(points.points);
    entry.links_left_out = std::move(points.newest_links_left_out);
    if (entry.restore_points.empty() && !candidate.world_exists) continue;

    PreviewCache::Value icon;
    if (candidate.icon) icon = world_icon(entry.world_path, *candidate.icon, cache);
    if (icon.read) {
      entry.preview = std::move(icon.image);
    } else if (points.newest_local >= 0) {
      entry.preview = restore_point_icon(entry.restore_points[static_cast<std::size_t>(points.newest_local)],
                                         points.newest_size, cache);
    }
    entries.push_back(std::move(entry));
  }

  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(unicode_lowercase(entries[i].world_name), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<WorldEntry> sorted;
  sorted.reserve(entries.size());
  for (auto& [lowered, index] : order) sorted.push_back(std::move(entries[index]));

  if (cache != nullptr) cache->finish_build();
  if (manifest_heads != nullptr) manifest_heads->finish_build();
  return sorted;
}

void Catalogue::rebuild(std::span<const fs::path> game_folders, const fs::path& backup_folder) {
  worlds_ = build_catalogue(game_folders, backup_folder, &cache_, &manifest_heads_);
  if (selected_) {
    const bool present = std::any_of(worlds_.begin(), worlds_.end(),
                                     [this](const WorldEntry& entry) { return entry.world_path == *selected_; });
    if (!present) selected_.reset();
  }
  rebuilt_at_ = std::chrono::steady_clock::now();
}

}  // namespace ck

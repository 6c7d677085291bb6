// The catalogue of worlds and their restore points that the dashboard and
// `cairnkeep-cli list` show.
//
// For each game folder (in the order given) the worlds are the folders of
// <game folder>/saves (a server folder's own worlds, for a server folder),
// links followed, without a restore's staging and aside folders
// (game/restore_work_folders.hpp), and the worlds whose restore points the
// game folder's backup subfolder (<backup folder>/<game id>) holds, each
// folder there known by the world it records (storage/snapshot_folder.hpp),
// without ".cairnkeep-store". A world whose name is not Unicode is listed by
// its lossy name; its path keeps the name as the file system has it. A
// world's restore points are the ".ckp" and ".zip" entries of its folder in
// the backup subfolder that the backup-folder walk finds
// (storage/backup_tree.hpp, the walk that pruning, store figures and
// verification use), newest first by when they were made
// (storage/restore_point_order.hpp); one that cannot be read (a link that
// leads nowhere) is listed too, last, with the reason. Restore points the
// off-site copy holds and the backup folder lacks are listed among them,
// marked (`offsite_only`), at the path they would have in the backup folder;
// their world names count as the backup subfolder's. A world with neither a
// folder nor a restore point is left out. Entries are sorted by
// their lowercased name, byte by byte, stably (earlier game folders first).
//
// Previews are decoded pixels, never textures. A Catalogue keeps them in a
// cache keyed by the source file's path, size and modification time, so a
// rebuild over unchanged folders reads no icon and no restore point again,
// and an unchanged preview is the same shared object from one rebuild to the
// next (so a texture made from it can be kept).
//
// A Catalogue belongs to one thread at a time (the user-interface thread);
// build_catalogue may run on any thread. Large catalogues list their folders
// on up to four short-lived helper threads inside one build.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "restore/png_image.hpp"
#include "storage/restore_point_order.hpp"

namespace ck {

struct RestorePoint {
  std::filesystem::path file_path;
  std::string file_name;  // lossy UTF-8 of the file's name
  // When the restore point was made (storage/restore_point_order.hpp: the
  // manifest's created time, else the file's last-write time); nothing when
  // neither is known. Restore points are ordered by it.
  std::optional<std::filesystem::file_time_type> modified_time;
  // The file's last-write time from the folder listing; nothing when it
  // could not be read.
  std::optional<std::filesystem::file_time_type> file_modified;
  // Why the file cannot be read (a link that leads nowhere, no regular
  // file); nothing for a readable one.
  std::optional<std::string> unreadable;
  // Only in the off-site copy: restoring it downloads it first.
  bool offsite_only = false;
};

// A restore point of the off-site copy, at the path it would have in the
// backup folder (offsite/offsite_layout.hpp), with its time there.
struct OffsiteRestorePoint {
  std::filesystem::path file_path;
  std::optional<std::filesystem::file_time_type> modified_time;
};

struct WorldEntry {
  std::shared_ptr<const PreviewImage> preview;  // null: no preview
  std::filesystem::path world_path;             // <game folder>/saves/<world name> (<server folder>/<world
                                                // name>); may not exist
  std::string game_label;                       // the game folder's name, else "Minecraft"
  std::string game_key;                         // the game folder's backup subfolder name
  std::string world_name;
  std::vector<RestorePoint> restore_points;  // newest first, undated last
  // The links of the world its newest restore point left out (paths below
  // the world folder, storage/manifest.hpp).
  std::vector<std::string> links_left_out;
};

// The previews of the last build, keyed by the file they came from.
class PreviewCache {
 public:
  struct Key {
    std::filesystem::path::string_type path;
    std::uintmax_t size = 0;
    std::optional<std::filesystem::file_time_type::rep> modified;
    bool from_restore_point = false;
    auto operator<=>(const Key&) const = default;
  };
  struct Value {
    bool read = false;  // the file could be read (a world icon that cannot falls back)
    std::shared_ptr<const PreviewImage> image;
  };

  [[nodiscard]] const Value* find(const Key& key);
  void insert(const Key& key, Value value);
  // Ends one build: entries that it did not use are dropped.
  void finish_build();

 private:
  std::map<Key, Value> current_;
  std::map<Key, Value> previous_;
};

// Builds the catalogue; with caches, previews and the times of unchanged
// files come from them.
[[nodiscard]] std::vector<WorldEntry> build_catalogue(std::span<const std::filesystem::path> game_folders,
                                                      const std::filesystem::path& backup_folder,
                                                      PreviewCache* cache = nullptr,
                                                      ManifestHeadCache* manifest_heads = nullptr,
                                                      std::span<const OffsiteRestorePoint> offsite = {});

// The catalogue as the dashboard keeps it: the entries, the selected world
// and the preview cache.
class Catalogue {
 public:
  // Replaces the entries, clears the selection when its world is gone and
  // records the rebuild time.
  void rebuild(std::span<const std::filesystem::path> game_folders, const std::filesystem::path& backup_folder);

  [[nodiscard]] const std::vector<WorldEntry>& worlds() const { return worlds_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& selected_world() const { return selected_; }
  void select_world(std::optional<std::filesystem::path> world_path) { selected_ = std::move(world_path); }
  // Steady-clock time of the last rebuild; nothing before the first.
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> rebuilt_at() const { return rebuilt_at_; }

 private:
  std::vector<WorldEntry> worlds_;
  std::optional<std::filesystem::path> selected_;
  std::optional<std::chrono::steady_clock::time_point> rebuilt_at_;
  PreviewCache cache_;
  ManifestHeadCache manifest_heads_;
};

}  // namespace ck

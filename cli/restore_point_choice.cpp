/*
 * Turns what the user typed into the path of one restore point, or into an error that says what to
 * type instead. choose_restore_point settles existing paths and missing files first, and only then
 * walks the backup folder; choose_among matches against a tree it is handed. Both end in
 * choose_in, which groups the restore points by folder and picks by position or by file name. The
 * helpers pass pointers into the groups choose_in owns, so only copied paths may leave it.
 */
#include "cli/restore_point_choice.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "cli/cli_context.hpp"
#include "platform/path_text.hpp"
#include "storage/restore_point_order.hpp"
#include "storage/snapshot_folder.hpp"
#include "storage/world_location.hpp"

namespace fs = std::filesystem;

namespace ck::cli {
namespace {

std::string file_name_of(const FoundRestorePoint& point) {
  return display_path(point.path.filename());
}

// Looks at the entry itself without following a symbolic link, so a dangling link still counts as
// existing. A lookup that fails for another reason counts as absent.
bool path_entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A Windows drive path ("C:\..." or "C:/...") is a path even when it does not exist.
bool looks_like_drive_path(std::string_view text) {
  return text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/') &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The whole text must be a number: "12" gives 12, but "2024-05" stops at the dash and gives
// nothing, which lets the caller try it as a name prefix. Zero, empty text and a value too large
// for size_t give nothing too.
std::optional<std::size_t> positive_number(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

std::string names_of(const std::vector<const FoundRestorePoint*>& points) {
  std::string names;
  for (std::size_t i = 0; i < points.size() && i < 5; ++i) {
    if (!names.empty()) names += ", ";
    names += file_name_of(*points[i]);
  }
  if (points.size() > 5) names += ", ...";
  return names;
}

// Compares against the displayed file name and succeeds only on a single match. An empty prefix
// matches every candidate, so it picks one only when there is just one.
Result<fs::path> by_prefix(std::string_view prefix, const std::vector<const FoundRestorePoint*>& candidates,
                           std::string_view where) {
  std::vector<const FoundRestorePoint*> matches;
  for (const FoundRestorePoint* point : candidates) {
    if (file_name_of(*point).starts_with(prefix)) matches.push_back(point);
  }
  if (matches.size() == 1) return matches.front()->path;
  if (matches.empty()) {
    return fail("no restore point {} has a name that starts with \"{}\"; `cairnkeep-cli list` shows them", where,
                prefix);
  }
  return fail("\"{}\" names {} restore points {} ({}); give more of the name, or WORLD:N", prefix, matches.size(),
              where, names_of(matches));
}

// The backup subfolder of WORLD: a world folder, else a unique world name.
Result<const WorldBackups*> find_world(std::string_view world, const std::vector<WorldBackups>& worlds,
                                       const fs::path& backup_folder) {
  const fs::path as_path = argument_path(std::string(world));
  std::error_code error;
  if (fs::is_directory(as_path, error)) {
    const WorldLocation location = CK_TRY(locate_world(as_path));
    const auto found = find_snapshot_folder(backup_folder / path_from_utf8(game_id_of_exact_path(location.game_folder)),
                                            location.world_name);
    for (const WorldBackups& entry : worlds) {
      // The result points into `worlds`, which must outlive it. Normalising both sides keeps
      // redundant dots or separators from hiding a match.
      if (found && entry.folder.lexically_normal() == found->lexically_normal()) return &entry;
    }
    return fail("world folder {} has no restore points in {}; back it up first with `cairnkeep-cli backup {}`",
                display_path(as_path), display_path(backup_folder), display_path(as_path));
  }
  std::vector<const WorldBackups*> named;
  for (const WorldBackups& entry : worlds) {
    if (entry.world_name == world) named.push_back(&entry);
  }
  if (named.size() == 1) return named.front();
  if (named.empty()) {
    return fail("no world named \"{}\" has restore points in {}; `cairnkeep-cli list` shows the worlds", world,
                display_path(backup_folder));
  }
  std::string folders;
  for (const WorldBackups* entry : named) folders += fmt::format("\n  {}", display_path(entry->folder));
  return fail("several game folders hold a world named \"{}\"; name the world folder instead of its name:{}", world,
              folders);
}

}  // namespace

std::vector<WorldBackups> backups_by_world(const BackupTree& tree) {
  std::vector<WorldBackups> worlds;
  std::map<fs::path, std::size_t> index;
  for (const FoundRestorePoint& point : tree.restore_points) {
    const fs::path folder = point.path.parent_path();
    // `worlds.size()` is the position a new folder is about to get: the third distinct folder gets
    // 2. For a folder already seen, emplace changes nothing and returns the old position.
    auto [it, added] = index.emplace(folder, worlds.size());
    if (added) {
      // Named by the world it records (storage/snapshot_folder.hpp).
      const auto world = snapshot_folder_world(folder);
      worlds.push_back(WorldBackups{folder, display_path(world.value_or(folder.filename())), {}});
    }
    worlds[it->second].restore_points.push_back(point);
  }
  // choose_in relies on this order: the front is `latest`, and N counts from it.
  for (WorldBackups& world : worlds) ck::sort_newest_first(world.restore_points);
  return worlds;
}

namespace {

// WORLD:latest, WORLD:N, WORLD:PREFIX or PREFIX among the tree's restore points.
Result<fs::path> choose_in(std::string_view text, const fs::path& backup_folder, const BackupTree& tree) {
  // Splits at the last colon, so a world name may hold colons itself: "a:b:latest" gives world
  // "a:b". A colon in first place names no world, and the whole text is then a prefix.
  const std::size_t colon = text.rfind(':');
  const bool has_world = colon != std::string_view::npos && colon > 0;
  const std::vector<WorldBackups> worlds = backups_by_world(tree);

  if (!has_world) {
    std::vector<const FoundRestorePoint*> all;
    for (const WorldBackups& world : worlds) {
      for (const FoundRestorePoint& point : world.restore_points) all.push_back(&point);
    }
    return by_prefix(text, all, fmt::format("in {}", display_path(backup_folder)));
  }

  const std::string_view world_text = text.substr(0, colon);
  const std::string_view selector = text.substr(colon + 1);
  const WorldBackups* world = CK_TRY(find_world(world_text, worlds, backup_folder));
  const auto& points = world->restore_points;
  if (selector == "latest") return points.front().path;  // a folder in the walk holds at least one
  // Numbers are tried before prefixes, so "2024" means the 2024th newest, not a name that starts
  // so.
  if (const auto number = positive_number(selector)) {
    if (*number > points.size()) {
      return fail("world \"{}\" has {} restore point(s), so it has no number {}", world->world_name, points.size(),
                  *number);
    }
    // N counts from 1, so 1 reads index 0; positive_number ruled out zero, and the check above a
    // number past the end.
    return points[*number - 1].path;
  }
  std::vector<const FoundRestorePoint*> candidates;
  for (const FoundRestorePoint& point : points) candidates.push_back(&point);
  return by_prefix(selector, candidates, fmt::format("of world \"{}\"", world->world_name));
}

}  // namespace

Result<fs::path> choose_restore_point(std::string_view text, const fs::path& backup_folder) {
  const fs::path as_path = argument_path(std::string(text));
  if (path_entry_exists(as_path)) return as_path;

  const std::size_t colon = text.rfind(':');
  const bool has_world = colon != std::string_view::npos && colon > 0;
  const bool looks_like_path = text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
  // Nothing exists at this path, so text with a separator and no world part is reported missing at
  // once. "C:/old.zip" needs the drive test, because its colon would otherwise make "C" a world.
  if ((!has_world && looks_like_path) || looks_like_drive_path(text)) {
    return fail("the selected backup file is missing: {}; `cairnkeep-cli list` shows the restore points",
                display_path(as_path));
  }
  if (auto usable = require_backup_folder(backup_folder); !usable) return std::unexpected(usable.error());
  return choose_in(text, backup_folder, walk_backup_tree(backup_folder));
}

Result<fs::path> choose_among(std::string_view text, const fs::path& backup_folder, const BackupTree& tree) {
  const fs::path as_path = argument_path(std::string(text));
  for (const FoundRestorePoint& point : tree.restore_points) {
    // Compares paths without touching the disk, since the tree's files need not exist here.
    // Joining an absolute path to the backup folder yields that path unchanged.
    if (point.path == as_path || point.path == backup_folder / as_path) return point.path;
  }
  return choose_in(text, backup_folder, tree);
}

}  // namespace ck::cli

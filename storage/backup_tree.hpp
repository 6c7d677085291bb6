// The one walk of a backup folder: every restore point it holds, found the
// same way for pruning, store figures, `verify --all`, consolidation, legacy
// conversion and the catalogue, so that none of them sees a restore point
// that another misses.
//
// What the walk visits:
// - every folder below the backup folder except object stores (folders
//   named ".cairnkeep-store", reached directly or through a link), which
//   hold objects, never restore points;
// - links to folders, followed, as the catalogue and extraction follow them
//   (a game-id folder moved to another disk and linked back is part of the
//   backup folder). Each folder is visited once: a folder reached a second
//   time (through a second link, or a link back to a folder above it) is
//   not listed again, so link loops end. Folders reached without a link are
//   walked before any linked folder, so a folder reached both ways is seen
//   at its own place.
// What it yields:
// - every entry that is not a folder and whose name has the extension
//   exactly ".ckp" (a manifest) or ".zip" (a legacy backup): files, links
//   to files, and links that lead nowhere. An entry that cannot be examined,
//   or is no regular file, carries the reason, so that every caller reports
//   it as unreadable instead of missing it.
// - the first folder or link that could not be listed or examined, as an
//   error ("list {}: {}"); the walk goes on with the rest. A caller that
//   deletes on the strength of the walk (pruning) must stop on it.
//
// Paths are the backup folder joined with the names that lead to the entry
// (through links, not resolved), so the store a manifest resolves by its
// place is the one the catalogue and extraction use.
//
// Pure file-system reads; takes no lock. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ck {

struct SnapshotManifest;

enum class RestorePointKind { Manifest, LegacyZip };

struct FoundRestorePoint {
  std::filesystem::path path;
  RestorePointKind kind = RestorePointKind::Manifest;
  bool is_link = false;       // the entry itself is a link
  bool through_link = false;  // a folder on the way to it is a link
  // Why it cannot be read: the system's text for a link that leads nowhere
  // or an entry that cannot be examined, or "not a regular file". Nothing
  // for a regular file (links followed).
  std::optional<std::string> unreadable;
  std::uint64_t size = 0;                                   // of a readable file
  std::optional<std::filesystem::file_time_type> modified;  // of a readable file, when the system gave it
  // When it was made (storage/restore_point_order.hpp); filled by
  // sort_newest_first, never by the walk.
  std::optional<std::filesystem::file_time_type> made;
};

struct BackupTree {
  // In walk order: a folder's restore points in name order, then its
  // sub-folders depth first in name order; folders reached through links
  // after all others.
  std::vector<FoundRestorePoint> restore_points;
  // The first folder or link that could not be listed or examined
  // ("list {}: {}"); what was found elsewhere is still in restore_points.
  std::optional<Error> error;
};

[[nodiscard]] BackupTree walk_backup_tree(const std::filesystem::path& backup_folder);

// Reads and validates a manifest the walk found: its `unreadable` reason
// ("{}" as given), else the manifest reader's own message.
[[nodiscard]] Result<SnapshotManifest> read_found_manifest(const FoundRestorePoint& found);

}  // namespace ck

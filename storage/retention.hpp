// Forgetting old restore points by a retention policy (base/retention_policy.hpp).
//
// The selection is pure: given a world's restore points as instants with the
// local time zone's offset at each, newest first, it says which to keep. An
// hour, day, week or month is a period of local time; weeks are ISO weeks
// (Monday to Sunday, numbered within their ISO year), so a week that spans
// New Year is one period.
//
// forget_restore_points applies a policy to the manifests (".ckp") of each
// world folder of a backup folder, under the backup-folder lock. A restore
// point's time is when it was made (storage/restore_point_order.hpp: its
// manifest's created time, else the file's modification time), so copying
// the backup folder or a clock that was wrong for a while changes nothing.
// Safety backups are restore points like the others. Never touched: legacy
// ZIPs (conversion owns them), restore points that cannot be examined, ones
// without a time (their age is unknown), and the restore point named in
// ForgetOptions::keep (the one a backup has just made). A world whose
// newest restore point was made more than 5 minutes in the future (a clock
// that ran ahead) keeps all its restore points, and its report says why.
// An empty policy is refused. With prune, the store's unreferenced objects
// are deleted after the manifests, under the same lock. Safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/retention_policy.hpp"

namespace ck {

struct RetentionInstant {
  std::int64_t unix_seconds = 0;
  std::int64_t utc_offset_seconds = 0;  // local time = UTC + offset
};

// One flag per instant (given newest first): whether the policy keeps it.
[[nodiscard]] std::vector<bool> select_kept(const RetentionPolicy& policy,
                                            const std::vector<RetentionInstant>& newest_first);

// The periods an instant falls in, as keys that are equal exactly when two
// instants share the period (exposed for tests).
struct RetentionPeriods {
  std::int64_t hour = 0;
  std::int64_t day = 0;
  std::int64_t week = 0;   // ISO year * 100 + ISO week number
  std::int64_t month = 0;  // year * 12 + month - 1
};
[[nodiscard]] RetentionPeriods periods_of(const RetentionInstant& instant);

struct ForgetOptions {
  bool dry_run = false;  // decide and report, delete nothing
  bool prune = false;    // then delete the objects no restore point needs
  // Only this world folder of the backup folder (<backup>/<game id>/<world>).
  std::optional<std::filesystem::path> world_folder;
  // Kept whatever the policy says: the restore point a backup has just made.
  std::optional<std::filesystem::path> keep;
  // The present, against which restore points from the future are told; the
  // system clock when not given.
  std::optional<std::chrono::system_clock::time_point> now;
};

// How far in the future a restore point may lie before retention stops
// trusting the clock.
inline constexpr std::chrono::minutes kRetentionFutureTolerance{5};

struct WorldForgetReport {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> kept;       // newest first
  std::vector<std::filesystem::path> forgotten;  // newest first (deleted unless dry run)
  // Why nothing of this world was forgotten, when retention left it alone:
  // "its newest restore point {} was made {} in the future; the clock is or
  // was wrong, so nothing of this world is forgotten".
  std::optional<std::string> left_alone;
};

struct ForgetReport {
  std::vector<WorldForgetReport> worlds;
  std::size_t pruned_objects = 0;
  std::uint64_t pruned_bytes = 0;
};

// Fails with "the retention policy keeps nothing: give at least one keep
// rule above 0" for an empty policy, the walk's listing error (before
// deleting anything), or "forget {}: {}" when a manifest cannot be deleted.
[[nodiscard]] Result<ForgetReport> forget_restore_points(const std::filesystem::path& backup_folder,
                                                         const RetentionPolicy& policy, const ForgetOptions& options);

}  // namespace ck

// Forgetting old restore points by a retention policy (base/retention_policy.hpp).
//
// The selection is pure: given a world's restore points as instants with the
// local time zone's offset at each, newest first, it says which to keep. An
// hour, day, week or month is a period of local time; weeks are ISO weeks
// (Monday to Sunday, numbered within their ISO year), so a week that spans
// New Year is one period.
//
// forget_restore_points applies a policy to the manifests (".ckp") of each
// world folder of a backup folder, under the backup-folder lock. Safety
// backups are restore points like the others. Never touched: legacy ZIPs
// (conversion owns them), restore points that cannot be examined, and ones
// without a modification time (their age is unknown). An empty policy is
// refused. With prune, the store's unreferenced objects are deleted after
// the manifests, under the same lock. Safe from any thread.
#pragma once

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
};

struct WorldForgetReport {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> kept;       // newest first
  std::vector<std::filesystem::path> forgotten;  // newest first (deleted unless dry run)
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

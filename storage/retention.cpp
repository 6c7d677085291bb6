/*
 * Decides which manifests of each world folder a retention policy keeps, and deletes the rest.
 * forget_restore_points takes the lock, walks the tree, groups the readable manifests by folder
 * and sorts each group newest first. It then turns their times into instants with local offsets,
 * and select_kept marks the union of what the rules keep. Deletion follows world by world, and
 * pruning comes last because an object can lose its last reference only once manifests are gone.
 */
#include "storage/retention.hpp"

#include <algorithm>
#include <map>

#include "base/civil_time.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/backup_tree.hpp"
#include "storage/prune.hpp"
#include "storage/restore_point_order.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

// ISO weekday of a day number, Monday 0 ... Sunday 6 (1970-01-01 was a Thursday).
std::int64_t iso_weekday(std::int64_t days) {
  // Day 0 is a Thursday, hence the shift by 3. Flooring keeps the result in 0 to 6 for days before
  // 1970: day -4 gives -1 + 7 = 6, a Sunday.
  return floor_div(days + 3, 7) * -7 + days + 3;
}

// ISO year * 100 + week: the week belongs to the year that holds its Thursday.
std::int64_t iso_week_key(std::int64_t days) {
  // Monday 2024-12-30 has its Thursday on 2025-01-02, so its key is 202501 although the date is
  // still in 2024.
  const std::int64_t thursday = days - iso_weekday(days) + 3;
  const std::int64_t year = civil_from_days(thursday).year;
  const std::int64_t week = (thursday - days_from_civil(year, 1, 1)) / 7 + 1;
  return year * 100 + week;
}

// How many restore points one rule keeps, newest first: the first of each
// new period, until it has kept `count`.
template <typename Key>
void keep_by(std::uint32_t count, const std::vector<RetentionInstant>& instants, std::vector<bool>& kept, Key key) {
  // Comparing with the last period alone is enough because the input is newest first, so equal
  // periods are adjacent. With count 2 and days 10, 10, 9, 8, entries 0 and 2 are kept. A period
  // counts even if another rule has already kept its entry, so the rules overlap instead of adding
  // up.
  std::optional<std::int64_t> last;
  for (std::size_t i = 0; i < instants.size() && count > 0; ++i) {
    const std::int64_t period = key(instants[i]);
    if (last && *last == period) continue;
    last = period;
    kept[i] = true;
    --count;
  }
}

}  // namespace

RetentionPeriods periods_of(const RetentionInstant& instant) {
  const std::int64_t local = instant.unix_seconds + instant.utc_offset_seconds;
  const std::int64_t days = floor_div(local, 86400);
  const CivilDate date = civil_from_days(days);
  // The hour key counts hours since the local epoch, not the hour of the day, so 14:00 on two days
  // gives two periods.
  return RetentionPeriods{.hour = floor_div(local, 3600),
                          .day = days,
                          .week = iso_week_key(days),
                          .month = date.year * 12 + date.month - 1};
}

std::vector<bool> select_kept(const RetentionPolicy& policy, const std::vector<RetentionInstant>& newest_first) {
  std::vector<bool> kept(newest_first.size(), false);
  if (policy.empty()) return std::vector<bool>(newest_first.size(), true);
  for (std::size_t i = 0; i < newest_first.size() && i < policy.keep_last.value_or(0); ++i) kept[i] = true;
  keep_by(policy.keep_hourly.value_or(0), newest_first, kept, [](const auto& t) { return periods_of(t).hour; });
  keep_by(policy.keep_daily.value_or(0), newest_first, kept, [](const auto& t) { return periods_of(t).day; });
  keep_by(policy.keep_weekly.value_or(0), newest_first, kept, [](const auto& t) { return periods_of(t).week; });
  keep_by(policy.keep_monthly.value_or(0), newest_first, kept, [](const auto& t) { return periods_of(t).month; });
  return kept;
}

Result<ForgetReport> forget_restore_points(const fs::path& backup_folder, const RetentionPolicy& policy,
                                           const ForgetOptions& options) {
  if (policy.empty()) return fail("the retention policy keeps nothing: give at least one keep rule above 0");
  std::error_code error;
  if (!fs::is_directory(backup_folder, error)) {
    return fail("backup folder {} does not exist", path_to_lossy_utf8(backup_folder));
  }
  // Taken before the walk and held through deletion and pruning, so the decision and the deletions
  // rest on the same locked folder.
  BackupLock lock = CK_TRY(BackupLock::acquire(backup_folder));
  BackupTree tree = walk_backup_tree(backup_folder);
  // A folder that could not be listed may hold restore points that change
  // what is newest; nothing is decided on half a picture.
  if (tree.error) return std::unexpected(std::move(*tree.error));

  std::map<fs::path, std::vector<FoundRestorePoint>> by_folder;
  // The map sorts by path; this list keeps the worlds in the order the walk met them, which is the
  // order of the report.
  std::vector<fs::path> folder_order;
  const std::optional<fs::path> only =
      options.world_folder ? std::optional(options.world_folder->lexically_normal()) : std::nullopt;
  for (const FoundRestorePoint& found : tree.restore_points) {
    if (found.kind != RestorePointKind::Manifest || found.unreadable) continue;
    const fs::path folder = found.path.parent_path();
    if (only && folder.lexically_normal() != *only) continue;
    auto [it, added] = by_folder.try_emplace(folder);
    if (added) folder_order.push_back(folder);
    it->second.push_back(found);
  }

  const auto now = options.now.value_or(std::chrono::system_clock::now());
  const fs::file_time_type file_now =
      std::chrono::time_point_cast<fs::file_time_type::duration>(std::chrono::file_clock::from_sys(now));
  const std::optional<fs::path> keep = options.keep ? std::optional(options.keep->lexically_normal()) : std::nullopt;
  ForgetReport report;
  for (const fs::path& folder : folder_order) {
    std::vector<FoundRestorePoint>& points = by_folder[folder];
    // Also fills `made`, which the erase below and the age check depend on.
    sort_newest_first(points);
    // Without a time a restore point's age is unknown: it is never forgotten.
    std::erase_if(points, [](const FoundRestorePoint& point) { return !point.made; });
    WorldForgetReport world{.folder = folder, .kept = {}, .forgotten = {}, .left_alone = {}};
    // Only the newest point needs checking, as none in the sorted list is later. Exactly 5 minutes
    // ahead still passes. The `continue` below skips this world alone; other worlds and the prune
    // still run.
    if (!points.empty() && *points.front().made - file_now > kRetentionFutureTolerance) {
      const auto ahead = std::chrono::duration_cast<std::chrono::minutes>(*points.front().made - file_now);
      world.left_alone = fmt::format(
          "its newest restore point {} was made {} minute(s) in the future; the clock is or was wrong, so nothing "
          "of this world is forgotten",
          path_to_lossy_utf8(points.front().path), ahead.count());
      for (const FoundRestorePoint& point : points) world.kept.push_back(point.path);
      report.worlds.push_back(std::move(world));
      continue;
    }
    std::vector<RetentionInstant> instants;
    for (const FoundRestorePoint& point : points) {
      const std::int64_t seconds = unix_seconds_of(*point.made);
      // The offset is looked up for each instant, so points made in summer and winter time each
      // fall in the local hour and day of their own date.
      instants.push_back({seconds, utc_offset_at(seconds)});
    }
    std::vector<bool> kept = select_kept(policy, instants);
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Set after the rules have run, so the protected point does not use up any rule's count.
      if (keep && points[i].path.lexically_normal() == *keep) kept[i] = true;
    }
    for (std::size_t i = 0; i < points.size(); ++i) (kept[i] ? world.kept : world.forgotten).push_back(points[i].path);
    if (!options.dry_run) {
      for (const fs::path& path : world.forgotten) {
        fs::remove(path, error);
        // Stops at the first failure: manifests already removed stay removed, and neither later
        // worlds nor the prune are reached.
        if (error) return fail("forget {}: {}", path_to_lossy_utf8(path), error.message());
      }
    }
    report.worlds.push_back(std::move(world));
  }
  if (options.prune) {
    // Receives the lock already held here, so manifests and objects are handled under one
    // acquisition.
    const PruneResult pruned = CK_TRY(prune_shared_store_report_locked(backup_folder, lock, options.dry_run));
    report.pruned_objects = pruned.files;
    report.pruned_bytes = pruned.bytes;
  }
  return report;
}

}  // namespace ck

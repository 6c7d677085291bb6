#include "storage/retention.hpp"

#include <algorithm>
#include <map>

#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/backup_tree.hpp"
#include "storage/prune.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
  return quotient;
}

struct CivilDate {
  std::int64_t year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// The proleptic Gregorian date of a day number (days since 1970-01-01).
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// ISO weekday of a day number, Monday 0 ... Sunday 6 (1970-01-01 was a Thursday).
std::int64_t iso_weekday(std::int64_t days) {
  return floor_div(days + 3, 7) * -7 + days + 3;
}

// ISO year * 100 + week: the week belongs to the year that holds its Thursday.
std::int64_t iso_week_key(std::int64_t days) {
  const std::int64_t thursday = days - iso_weekday(days) + 3;
  const std::int64_t year = civil_from_days(thursday).year;
  const std::int64_t week = (thursday - days_from_civil(year, 1, 1)) / 7 + 1;
  return year * 100 + week;
}

// How many restore points one rule keeps, newest first: the first of each
// new period, until it has kept `count`.
template <typename Key>
void keep_by(std::uint32_t count, const std::vector<RetentionInstant>& instants, std::vector<bool>& kept, Key key) {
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
  BackupLock lock = CK_TRY(BackupLock::acquire(backup_folder));
  BackupTree tree = walk_backup_tree(backup_folder);
  // A folder that could not be listed may hold restore points that change
  // what is newest; nothing is decided on half a picture.
  if (tree.error) return std::unexpected(std::move(*tree.error));

  std::map<fs::path, std::vector<const FoundRestorePoint*>> by_folder;
  std::vector<fs::path> folder_order;
  const std::optional<fs::path> only =
      options.world_folder ? std::optional(options.world_folder->lexically_normal()) : std::nullopt;
  for (const FoundRestorePoint& found : tree.restore_points) {
    if (found.kind != RestorePointKind::Manifest || found.unreadable || !found.modified) continue;
    const fs::path folder = found.path.parent_path();
    if (only && folder.lexically_normal() != *only) continue;
    auto [it, added] = by_folder.try_emplace(folder);
    if (added) folder_order.push_back(folder);
    it->second.push_back(&found);
  }

  ForgetReport report;
  for (const fs::path& folder : folder_order) {
    std::vector<const FoundRestorePoint*>& points = by_folder[folder];
    std::stable_sort(points.begin(), points.end(),
                     [](const auto* a, const auto* b) { return *a->modified > *b->modified; });
    std::vector<RetentionInstant> instants;
    for (const FoundRestorePoint* point : points) {
      const auto seconds =
          std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(*point->modified).time_since_epoch())
              .count();
      instants.push_back({seconds, utc_offset_at(seconds)});
    }
    const std::vector<bool> kept = select_kept(policy, instants);
    WorldForgetReport world{.folder = folder, .kept = {}, .forgotten = {}};
    for (std::size_t i = 0; i < points.size(); ++i) (kept[i] ? world.kept : world.forgotten).push_back(points[i]->path);
    if (!options.dry_run) {
      for (const fs::path& path : world.forgotten) {
        fs::remove(path, error);
        if (error) return fail("forget {}: {}", path_to_lossy_utf8(path), error.message());
      }
    }
    report.worlds.push_back(std::move(world));
  }
  if (options.prune) {
    const PruneResult pruned = CK_TRY(prune_shared_store_report_locked(backup_folder, lock, options.dry_run));
    report.pruned_objects = pruned.files;
    report.pruned_bytes = pruned.bytes;
  }
  return report;
}

}  // namespace ck

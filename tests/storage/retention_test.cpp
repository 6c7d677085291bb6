// Retention: which periods an instant falls in (local time, ISO weeks) and
// which restore points a policy keeps; then forgetting real restore points.
#include "storage/retention.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/snapshot.hpp"
#include "tests/support/made_time.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kHour = 3600;

struct PeriodCase {
  const char* what;
  RetentionInstant a;
  RetentionInstant b;
  bool same_hour, same_day, same_week, same_month;
};

// Pairs of instants (UTC seconds with the offset in force) on either side
// of the boundaries that matter.
const PeriodCase kPeriodCases[] = {
    {"New Year's Eve and Day share ISO week 2026-W53", {1798759800, 0}, {1798763400, 0}, false, false, true, false},
    {"an hour east of UTC moves Sunday 23:30 to Monday",
     {1772407800, kHour},
     {1772402400, kHour},
     false,
     false,
     false,
     true},
    {"the same instants in UTC are one day", {1772407800, 0}, {1772402400, 0}, false, true, true, true},
    {"five hours west, 02:00 UTC on Jan 1 is still December",
     {1798768800, -5 * kHour},
     {1797336000, -5 * kHour},
     false,
     false,
     false,
     true},
    {"Sunday 23:59:59 and Monday 00:00 are two weeks", {1798415999, 0}, {1798416000, 0}, false, false, false, true},
    {"Sunday 2021-01-03 belongs to 2020-W53 with Monday 2020-12-28",
     {1609675200, 0},
     {1609113600, 0},
     false,
     false,
     true,
     false},
    {"Monday 2021-01-04 starts 2021-W01", {1609718400, 0}, {1609675200, 0}, false, false, false, true},
    {"leap day and March 1st are two months", {1709251199, 0}, {1709251200, 0}, false, false, true, false},
    {"before 1970: Dec 31 1969 23:00 and Jan 1 1970 share ISO week 1970-W01",
     {-3600, 0},
     {0, 0},
     false,
     false,
     true,
     false},
    {"the hour repeated when the clocks go back is one local hour",
     {1792888200, 2 * kHour},
     {1792891800, kHour},
     true,
     true,
     true,
     true},
};

TEST(RetentionPeriods, BoundariesOfHoursDaysWeeksAndMonths) {
  for (const PeriodCase& c : kPeriodCases) {
    SCOPED_TRACE(c.what);
    const RetentionPeriods a = periods_of(c.a);
    const RetentionPeriods b = periods_of(c.b);
    EXPECT_EQ(a.hour == b.hour, c.same_hour);
    EXPECT_EQ(a.day == b.day, c.same_day);
    EXPECT_EQ(a.week == b.week, c.same_week);
    EXPECT_EQ(a.month == b.month, c.same_month);
  }
}

TEST(RetentionPeriods, IsoWeekNumbers) {
  EXPECT_EQ(periods_of({1798759800, 0}).week, 202653);  // Thursday 2026-12-31
  EXPECT_EQ(periods_of({1609675200, 0}).week, 202053);  // Sunday 2021-01-03
  EXPECT_EQ(periods_of({1609718400, 0}).week, 202101);  // Monday 2021-01-04
  EXPECT_EQ(periods_of({-3600, 0}).week, 197001);       // Wednesday 1969-12-31
}

// Restore points every six hours from Monday 2026-12-28 00:00 UTC back over
// five weeks, newest first.
std::vector<RetentionInstant> every_six_hours(std::int64_t offset) {
  std::vector<RetentionInstant> instants;
  for (int i = 0; i < 5 * 7 * 4; ++i) instants.push_back({1798416000 - i * 6 * kHour, offset});
  return instants;
}

std::vector<std::size_t> kept_indices(const RetentionPolicy& policy, const std::vector<RetentionInstant>& instants) {
  const std::vector<bool> kept = select_kept(policy, instants);
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]) indices.push_back(i);
  }
  return indices;
}

TEST(RetentionSelection, TheNewestOfEachPeriodIsKept) {
  struct Case {
    const char* what;
    RetentionPolicy policy;
    std::int64_t offset;
    std::vector<std::size_t> kept;
  };
  const Case cases[] = {
      {"keep_last 3", {.keep_last = 3}, 0, {0, 1, 2}},
      // Index 0 is Monday 00:00; 1-4 are Sunday 18:00 ... 00:00; 5 Saturday 18:00.
      {"keep_daily 3", {.keep_daily = 3}, 0, {0, 1, 5}},
      {"keep_hourly 2 (every point is its own hour)", {.keep_hourly = 2}, 0, {0, 1}},
      // Week of Monday 12-28, then the weeks before: their newest is each Sunday 18:00.
      {"keep_weekly 3", {.keep_weekly = 3}, 0, {0, 1, 29}},
      // December, then November (its newest is 11-30 18:00, 27 days 6 hours = 109 points back).
      {"keep_monthly 2", {.keep_monthly = 2}, 0, {0, 109}},
      // Six hours west, Monday 00:00 UTC is Sunday 18:00 local: one day with 1-3.
      {"keep_daily 2 at UTC-6", {.keep_daily = 2}, -6 * kHour, {0, 4}},
      {"rules add up, kept once", {.keep_last = 2, .keep_daily = 2}, 0, {0, 1}},
      {"a rule of 0 keeps nothing by itself", {.keep_last = 0, .keep_daily = 1}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kept_indices(c.policy, every_six_hours(c.offset)), c.kept);
  }
}

TEST(RetentionSelection, AnEmptyPolicyKeepsEverything) {
  const auto instants = every_six_hours(0);
  EXPECT_EQ(kept_indices(RetentionPolicy{}, instants).size(), instants.size());
  EXPECT_EQ(kept_indices(RetentionPolicy{.keep_daily = 0}, instants).size(), instants.size());
}

// Real restore points with chosen times: forgetting deletes the manifests the
// policy does not keep, a dry run deletes nothing, and the store is pruned.
TEST(ForgetRestorePoints, DeletesWhatThePolicyDoesNotKeep) {
  test::TempDir dir;
  const fs::path world = dir / "game" / "saves" / "World";
  const fs::path backups = dir / "backups";
  std::vector<fs::path> points;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < 4; ++i) {
    test::write_file(world / "level.dat", "state " + std::to_string(i));
    points.push_back(create_snapshot(world, backups, false, true).value());
    // Days apart, oldest first.
    test::set_made_time(points.back(), now - std::chrono::hours(24 * (4 - i)));
  }
  const RetentionPolicy policy{.keep_last = 2};
  const ForgetReport dry = forget_restore_points(backups, policy, {.dry_run = true, .prune = true}).value();
  ASSERT_EQ(dry.worlds.size(), 1u);
  EXPECT_EQ(dry.worlds[0].kept, (std::vector{points[3], points[2]}));
  EXPECT_EQ(dry.worlds[0].forgotten, (std::vector{points[1], points[0]}));
  for (const auto& point : points) EXPECT_TRUE(fs::exists(point)) << "a dry run deletes nothing";

  const ForgetReport done = forget_restore_points(backups, policy, {.prune = true}).value();
  EXPECT_FALSE(fs::exists(points[0]));
  EXPECT_FALSE(fs::exists(points[1]));
  EXPECT_TRUE(fs::exists(points[2]));
  EXPECT_EQ(done.pruned_objects, 2u) << "the objects only the forgotten states used";
  EXPECT_GT(done.pruned_bytes, 0u);

  EXPECT_FALSE(forget_restore_points(backups, RetentionPolicy{}, {}).has_value());
}

}  // namespace
}  // namespace ck

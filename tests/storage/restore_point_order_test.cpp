#include "storage/restore_point_order.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/made_time.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr const char* kEarlierVersion =
    R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "files": []})";

std::vector<std::string> names_newest_first(const fs::path& folder) {
  std::vector<FoundRestorePoint> points = walk_backup_tree(folder).restore_points;
  sort_newest_first(points);
  std::vector<std::string> names;
  for (const auto& point : points) names.push_back(path_to_lossy_utf8(point.path.filename()));
  return names;
}

// Manifests of earlier versions, all with one modification time (a copy):
// their names tell the order in which they were made.
TEST(RestorePointOrder, EqualTimesFollowTheOrderTheNamesRecord) {
  test::TempDir dir;
  const std::vector<std::string> made = {"World 31-12-2024 2359 hrs.ckp", "World 01-01-2025 0900 hrs.ckp",
                                         "World 01-01-2025 0900 hrs (2).ckp", "World 01-01-2025 0900 hrs (10).ckp",
                                         "World 02-01-2025 0800 hrs.ckp"};
  const auto same_time = fs::file_time_type::clock::now();
  for (const auto& name : made) {
    test::write_file(dir / name, kEarlierVersion);
    fs::last_write_time(dir / name, same_time);
  }
  EXPECT_EQ(names_newest_first(dir.path()), (std::vector<std::string>(made.rbegin(), made.rend())));
}

// A recorded time wins over the file's, and a restore point without one
// falls back to its file's time.
TEST(RestorePointOrder, TheRecordedTimeWinsOverTheFilesTime) {
  test::TempDir dir;
  const auto now = std::chrono::system_clock::now();
  test::write_file(dir / "a.ckp", kEarlierVersion);
  test::set_made_time(dir / "a.ckp", now - std::chrono::hours(3));
  test::write_file(dir / "b.ckp", kEarlierVersion);
  test::set_made_time(dir / "b.ckp", now - std::chrono::hours(1));
  test::write_file(dir / "old.ckp", kEarlierVersion);
  fs::last_write_time(dir / "old.ckp", fs::file_time_type::clock::now() - std::chrono::hours(2));
  // The files' times say otherwise: b is touched last but one, a last.
  fs::last_write_time(dir / "b.ckp", fs::file_time_type::clock::now() - std::chrono::minutes(1));
  fs::last_write_time(dir / "a.ckp", fs::file_time_type::clock::now());
  EXPECT_EQ(names_newest_first(dir.path()), (std::vector<std::string>{"b.ckp", "old.ckp", "a.ckp"}));
}

}  // namespace
}  // namespace ck

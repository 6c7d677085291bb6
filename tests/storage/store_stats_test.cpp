/*
 * Builds a backup folder with repeated, distinct and broken restore points, then compares the
 * reported figures with sizes measured on disk.
 */
#include <gtest/gtest.h>

#include "storage/snapshot.hpp"
#include "storage/store_stats.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

// Sums regular files only. The iterator throws when the root does not exist, so callers pass
// folders that do.
std::uint64_t bytes_below(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

TEST(StoreStats, CountsWorldsRestorePointsAndDeduplicatedBytes) {
  test::TempDir dir;
  const fs::path world = dir / "game/saves/World";
  const fs::path other = dir / "game/saves/Other";
  const fs::path backups = dir / "backups";
  test::copy_fixture("worlds/small", world);
  test::write_file(other / "level.dat", test::random_text(100000, 7));

  ASSERT_TRUE(create_snapshot(world, backups, false, true));
  ASSERT_TRUE(create_snapshot(world, backups, false, true));  // the same content again: nothing new stored
  ASSERT_TRUE(create_snapshot(other, backups, false, true));
  // An unreadable restore point is counted apart, not silently as data.
  test::write_file(backups / "broken" / "World" / "bad.ckp", "{");

  const StoreStats stats = store_stats(backups);
  // The folder with the unreadable manifest adds no third world.
  EXPECT_EQ(stats.worlds, 2u);
  EXPECT_EQ(stats.restore_points, 3u);
  EXPECT_EQ(stats.unreadable_manifests, 1u);
  // World counts twice because two restore points hold it, although its content is stored once.
  EXPECT_EQ(stats.logical_bytes, 2 * bytes_below(world) + 100000u);
  EXPECT_EQ(stats.stored_bytes, bytes_below(backups / ".cairnkeep-store"));
  // Taken as logical over stored bytes, sharing World alone gives (2W + 100000) / (W + 100000),
  // which stays below 2. Passing 2 needs further savings, such as compression.
  EXPECT_GT(stats.dedup_ratio(), 2.0);
}

TEST(StoreStats, AnEmptyOrMissingBackupFolderHasNoFigures) {
  test::TempDir dir;
  const StoreStats stats = store_stats(dir / "missing");
  EXPECT_EQ(stats.restore_points, 0u);
  EXPECT_EQ(stats.stored_bytes, 0u);
  // With nothing stored the ratio is a plain zero, not the result of dividing zero by zero.
  EXPECT_EQ(stats.dedup_ratio(), 0.0);
}

}  // namespace
}  // namespace ck

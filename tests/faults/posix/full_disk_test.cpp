// Backup, conversion and restore on a disk that really is full: a small
// tmpfs as the backup folder, or as the world's saves folder. Each fails
// with the system's "No space left on device", nothing committed is damaged,
// the world is intact, and once there is room again the next run succeeds
// and leaves nothing temporary behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "legacy/zip_conversion.hpp"
#include "platform/path_text.hpp"
#include "restore/restore_world.hpp"
#include "storage/extract_snapshot.hpp"
#include "storage/snapshot.hpp"
#include "tests/faults/fault_scene.hpp"
#include "tests/faults/posix/tmpfs_mount.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using testing::HasSubstr;

constexpr const char* kNoSpace = "No space left on device";

void expect_committed_points_verify(const test::Scene& scene) {
  for (const auto& point : scene.committed_points()) {
    const auto verified = verify_snapshot(point);
    EXPECT_TRUE(verified) << path_to_lossy_utf8(point) << ": " << verified.error().message;
  }
}

void expect_no_temporary_files(const fs::path& folder) {
  for (const auto& file : test::files_below(folder)) {
    EXPECT_FALSE(path_to_lossy_utf8(file.filename()).ends_with(".partial")) << path_to_lossy_utf8(file);
  }
}

Result<fs::path> back_up(const test::Scene& scene) {
  SnapshotOptions options;
  options.worker_threads = 1;
  return create_snapshot(scene.world(), scene.backup(), false, true, options);
}

TEST(FullDisk, ABackupIntoAFullBackupFolderFailsAndKeepsWhatWasCommitted) {
  test::Scene scene;
  const test::TmpfsMount disk(scene.backup(), "size=2m");
  CK_MOUNT_OR_SKIP(disk);
  scene.commit_backup();
  // A new region file that cannot fit.
  test::write_file(scene.world() / "region" / "r.5.5.mca", test::random_text(3'000'000, 55));
  scene.remember_world();

  const auto failed = back_up(scene);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message, HasSubstr(kNoSpace));
  EXPECT_THAT(failed.error().message, HasSubstr(path_to_lossy_utf8(scene.backup())));
  EXPECT_EQ(scene.committed_points().size(), 1u);
  expect_committed_points_verify(scene);
  EXPECT_EQ(test::tree_contents(scene.world()), scene.world_before());

  // Room again (the new file is gone): the next backup succeeds and cleans up.
  fs::remove(scene.world() / "region" / "r.5.5.mca");
  ASSERT_TRUE(back_up(scene));
  expect_no_temporary_files(scene.backup());
  expect_committed_points_verify(scene);
}

TEST(FullDisk, AConversionOnAFullDiskKeepsTheLegacyZip) {
  test::Scene scene;
  const test::TmpfsMount disk(scene.backup(), "size=2m");
  CK_MOUNT_OR_SKIP(disk);
  scene.put_legacy_zip();
  const std::string zip_bytes = test::read_file(scene.legacy_zip());
  disk.fill("filler", 8 * 1024);

  const auto failed = convert_legacy_backup(scene.legacy_zip(), scene.backup());
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message, HasSubstr(kNoSpace));
  EXPECT_THAT(failed.error().message, HasSubstr(path_to_lossy_utf8(scene.backup())));
  EXPECT_EQ(test::read_file(scene.legacy_zip()), zip_bytes);
  EXPECT_TRUE(scene.committed_points().empty());

  fs::remove(disk.folder() / "filler");
  const auto converted = convert_legacy_backup(scene.legacy_zip(), scene.backup());
  ASSERT_TRUE(converted) << converted.error().message;
  EXPECT_TRUE(verify_snapshot(*converted));
  expect_no_temporary_files(scene.backup());
}

// The world's saves folder is the small disk; the backup folder is elsewhere.
class FullSavesDisk : public testing::Test {
 protected:
  test::TempDir outer;
};

TEST_F(FullSavesDisk, ARestoreThatCannotFitIsRefusedBeforeItWritesAnything) {
  const test::TmpfsMount disk(outer / "game" / "saves", "size=1m");
  CK_MOUNT_OR_SKIP(disk);
  test::Scene scene(outer.path());
  scene.commit_backup();
  // A restore point, made elsewhere, of a world larger than the whole disk.
  test::Scene larger(outer / "elsewhere");
  test::write_file(larger.world() / "region" / "r.9.9.mca", test::random_text(1'500'000, 9));
  const fs::path point = larger.commit_backup();
  const std::size_t points = scene.committed_points().size();

  const Status refused = restore_world(point, scene.world(), scene.backup());
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message,
              testing::MatchesRegex("not enough free space to restore this world: "
                                    "[0-9.]+ (MB|bytes) needed, [0-9.]+ (MB|bytes) free on .*"));
  EXPECT_THAT(refused.error().message, HasSubstr(path_to_lossy_utf8(disk.folder())));
  EXPECT_EQ(test::tree_contents(scene.world()), scene.world_before());
  EXPECT_THAT(test::names_in(disk.folder()), testing::ElementsAre("World"));
  EXPECT_EQ(scene.committed_points().size(), points) << "no safety backup was written";
}

TEST_F(FullSavesDisk, ARestoreThatRunsOutOfRoomLeavesTheWorldAsItWas) {
  // Room enough by the bytes, but too few files: each restored file takes an
  // inode, and the disk runs out of them half way through the extraction.
  const test::TmpfsMount disk(outer / "game" / "saves", "size=4m,nr_inodes=40");
  CK_MOUNT_OR_SKIP(disk);
  test::Scene scene(outer.path());
  for (int i = 0; i < 30; ++i) test::write_file(scene.world() / "data" / ("map_" + std::to_string(i) + ".dat"), "m");
  const fs::path point = scene.commit_backup();
  test::write_file(scene.world() / "level.dat", "played since");
  scene.remember_world();

  const Status failed = restore_world(point, scene.world(), scene.backup());
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message, HasSubstr(kNoSpace));
  EXPECT_THAT(failed.error().message, HasSubstr(path_to_lossy_utf8(disk.folder())));
  EXPECT_EQ(test::tree_contents(scene.world()), scene.world_before());
  auto names = test::names_in(disk.folder());
  EXPECT_THAT(names, testing::ElementsAre("World"));
  expect_committed_points_verify(scene);
}

}  // namespace
}  // namespace ck

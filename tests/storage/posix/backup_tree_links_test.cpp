// The backup-folder walk through links, and the callers that rely on it:
// pruning must keep what a linked restore point uses, and everyone sees a
// link that leads nowhere as an unreadable restore point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/backup_tree.hpp"
#include "storage/prune.hpp"
#include "storage/store_stats.hpp"
#include "tests/storage/backup_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;
using test::digest_of;
using test::manifest_naming;

class BackupTreeLinks : public ::testing::Test {
 protected:
  fs::path backup() const { return dir / "backups"; }
  fs::path elsewhere() const { return dir / "other disk"; }
  fs::path object(char c) const { return object_path(shared_store_path(backup()), digest_of(c)); }

  static void put_manifest(const fs::path& path, char digest) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_manifest(manifest_naming(3, "shared", {digest_of(digest)}), path));
  }

  // A game-id folder moved to another disk and linked back, as users move them.
  void link_moved_game_folder() {
    put_manifest(elsewhere() / "game-moved/World/b.ckp", 'b');
    fs::create_directories(backup());
    fs::create_directory_symlink(elsewhere() / "game-moved", backup() / "game-moved");
  }

  Result<std::size_t> prune() {
    auto lock = BackupLock::acquire(backup());
    EXPECT_TRUE(lock);
    return try_prune_shared_store_locked(backup(), *lock);
  }

  test::TempDir dir;
};

TEST_F(BackupTreeLinks, FollowsEachLinkedFolderOnceAndEndsLoops) {
  put_manifest(backup() / "game-real/World/a.ckp", 'a');
  test::write_file(backup() / "game-real/World/old.zip", "a legacy backup");
  link_moved_game_folder();
  // Loops: back to the backup folder, and a linked folder to itself.
  fs::create_directory_symlink(backup(), backup() / "game-real/World/loop");
  fs::create_directory_symlink(".", elsewhere() / "game-moved/World/self");
  // A second way into a folder walked already: seen at its own place only.
  fs::create_directory_symlink(backup() / "game-real", backup() / "game-twice");
  // A restore point that leads nowhere.
  fs::create_symlink(dir / "vanished.ckp", backup() / "game-real/World/gone.ckp");
  // Object stores hold objects, not restore points, however they are reached.
  test::write_file(object('c'), "object");
  fs::create_directory_symlink(shared_store_path(backup()), backup() / "game-real/store-link");

  const BackupTree tree = walk_backup_tree(backup());

  EXPECT_FALSE(tree.error) << tree.error->message;
  struct Expected {
    std::string path;
    RestorePointKind kind;
    bool is_link;
    bool through_link;
    bool unreadable;
  };
  // Walk order: folders of the backup folder's own tree first, then linked ones.
  const std::vector<Expected> expected = {
      {"game-real/World/a.ckp", RestorePointKind::Manifest, false, false, false},
      {"game-real/World/gone.ckp", RestorePointKind::Manifest, true, false, true},
      {"game-real/World/old.zip", RestorePointKind::LegacyZip, false, false, false},
      {"game-moved/World/b.ckp", RestorePointKind::Manifest, false, true, false},
  };
  ASSERT_EQ(tree.restore_points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const FoundRestorePoint& found = tree.restore_points[i];
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(found.path, backup() / expected[i].path);
    EXPECT_EQ(found.kind, expected[i].kind);
    EXPECT_EQ(found.is_link, expected[i].is_link);
    EXPECT_EQ(found.through_link, expected[i].through_link);
    EXPECT_EQ(found.unreadable.has_value(), expected[i].unreadable);
    EXPECT_EQ(found.modified.has_value(), !expected[i].unreadable);
  }
}

TEST_F(BackupTreeLinks, PruneKeepsWhatALinkedRestorePointUses) {
  put_manifest(backup() / "game-real/World/a.ckp", 'a');
  link_moved_game_folder();
  for (char c : {'a', 'b', 'd'}) test::write_file(object(c), "object");

  const auto deleted = prune();

  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ(*deleted, 1U);
  EXPECT_TRUE(fs::exists(object('a')));
  EXPECT_TRUE(fs::exists(object('b')));
  EXPECT_FALSE(fs::exists(object('d')));
}

TEST_F(BackupTreeLinks, ALinkThatLeadsNowhereStopsThePruneAndCountsAsUnreadable) {
  put_manifest(backup() / "game-real/World/a.ckp", 'a');
  link_moved_game_folder();
  fs::create_symlink(dir / "vanished.ckp", backup() / "game-real/World/gone.ckp");
  test::write_file(object('d'), "object");

  const auto deleted = prune();

  ASSERT_FALSE(deleted);
  EXPECT_NE(deleted.error().message.find(path_to_lossy_utf8(backup() / "game-real/World/gone.ckp")), std::string::npos)
      << deleted.error().message;
  EXPECT_TRUE(fs::exists(object('d')));

  const StoreStats stats = store_stats(backup());
  EXPECT_EQ(stats.restore_points, 2U);  // the linked game folder's too
  EXPECT_EQ(stats.worlds, 2U);
  EXPECT_EQ(stats.unreadable_manifests, 1U);
}

}  // namespace
}  // namespace ck

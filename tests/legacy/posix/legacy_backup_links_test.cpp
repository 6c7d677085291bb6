// Conversion deletes the ZIP it converts, so it takes only the ZIPs that lie
// in the backup folder's own tree: not a link to a ZIP, nothing reached
// through a linked folder (whose data stays on its own disk).
#include <gtest/gtest.h>

#include <vector>

#include "legacy/legacy_backup_walk.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

TEST(LegacyBackupLinks, OnlyZipsOfTheBackupFoldersOwnTreeAreConverted) {
  test::TempDir dir;
  const fs::path backup = dir / "backups";
  test::write_file(backup / "game-a/World/World 2024.zip", "zip");
  test::write_file(dir / "other disk/game-b/World/World 2023.zip", "zip");
  fs::create_directory_symlink(dir / "other disk/game-b", backup / "game-b");
  fs::create_symlink(backup / "game-a/World/World 2024.zip", backup / "game-a/World/link.zip");
  fs::create_symlink(dir / "vanished.zip", backup / "game-a/World/gone.zip");

  EXPECT_EQ(find_legacy_backups(backup), std::vector<fs::path>{backup / "game-a/World/World 2024.zip"});
}

}  // namespace
}  // namespace ck

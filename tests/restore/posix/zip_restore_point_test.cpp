// Legacy ZIP restore points, made by Info-ZIP's zip as the older backups
// were: restored like snapshots, and a source of previews.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "restore/catalogue.hpp"
#include "restore/restore_world.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::string quoted(const fs::path& path) {
  return "'" + path_to_lossy_utf8(path) + "'";
}

// Zips the content of `folder` (entries relative to it) into `archive`.
bool zip_folder(const fs::path& folder, const fs::path& archive) {
  const std::string command = "cd " + quoted(folder) + " && zip -qr " + quoted(archive) + " . >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool have_zip() {
  return std::system("command -v zip >/dev/null 2>&1") == 0;
}

TEST(ZipRestorePoint, RestoresAndGivesThePreviewOfAWorldWithoutFolder) {
  if (!have_zip()) GTEST_SKIP() << "zip is not installed";
  test::TempDir root;
  const fs::path game = root / "game";
  const fs::path backup = root / "backup";
  const fs::path source = root / "source";
  test::copy_fixture("worlds/small", source);
  const fs::path points = backup / game_id(game) / "Old";
  fs::create_directories(points);
  const fs::path archive = points / "Old 01-02-2024 1200 hrs.zip";
  ASSERT_TRUE(zip_folder(source, archive));

  const std::vector<fs::path> games = {game};
  const auto entries = build_catalogue(games, backup);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].world_name, "Old");
  ASSERT_NE(entries[0].preview, nullptr);
  EXPECT_GT(entries[0].preview->width, 0);

  const Status restored = restore_world(archive, entries[0].world_path, backup);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(test::tree_contents(entries[0].world_path), test::tree_contents(source));
}

}  // namespace
}  // namespace ck

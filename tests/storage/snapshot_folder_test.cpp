#include "storage/snapshot_folder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/retention.hpp"
#include "storage/snapshot.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A world folder of the game folder <root>/game, made when this system can
// hold its name; nothing otherwise.
std::optional<fs::path> make_world(const test::TempDir& root, const std::string& name, const std::string& content) {
  const fs::path world = root / "game" / "saves" / path_from_utf8(name);
  std::error_code error;
  fs::create_directories(world, error);
  if (error) return std::nullopt;
  bool listed = false;
  for (const auto& entry : fs::directory_iterator(world.parent_path()))
    listed |= entry.path().filename() == world.filename();
  if (!listed) return std::nullopt;
  test::write_file(world / "level.dat", content);
  return world;
}

TEST(SnapshotFolder, FolderNamesFollowTheFileNameRulesOfEverySystem) {
  const struct {
    const char* world;
    const char* folder;
  } cases[] = {
      {"World", "World"},        {"a:b", "a_b"},     {"a:b.", "a_b"},        {"x<y>z?*|\"", "x_y_z____"},
      {"tab\there", "tab_here"}, {"...", "World"},   {"CON", "CON_"},        {"nul.txt", "nul.txt_"},
      {"com1", "com1_"},         {"COM10", "COM10"}, {"Wörld ☃", "Wörld ☃"},
  };
  for (const auto& c : cases) EXPECT_EQ(portable_folder_name(path_from_utf8(c.world)), c.folder) << c.world;
}

// Two worlds whose names map to one folder name never share a folder: the
// second gets "<name> (2)", each folder records its world, and everything
// that reads restore points by world keeps them apart.
TEST(SnapshotFolder, WorldsWhoseNamesMapAlikeGetFoldersOfTheirOwn) {
  test::TempDir root;
  const fs::path backups = root / "backups";
  const auto plain = make_world(root, "a_b", "plain");
  ASSERT_TRUE(plain);
  const auto first = create_snapshot(*plain, backups, false, true);
  ASSERT_TRUE(first) << first.error().message;
  // Where ':' is a name's character (not on Windows), "a:b" maps to "a_b".
  const auto colon = make_world(root, "a:b", "colon");
  if (!colon) GTEST_SKIP() << "this system cannot name a folder a:b";
  const auto second = create_snapshot(*colon, backups, false, true);
  ASSERT_TRUE(second) << second.error().message;

  const fs::path game_subfolder = first->parent_path().parent_path();
  EXPECT_EQ(first->parent_path(), game_subfolder / "a_b");
  EXPECT_EQ(second->parent_path(), game_subfolder / "a_b (2)");
  EXPECT_EQ(snapshot_folder_world(first->parent_path()), fs::path("a_b"));
  EXPECT_EQ(snapshot_folder_world(second->parent_path()), path_from_utf8("a:b"));
  EXPECT_EQ(find_snapshot_folder(game_subfolder, path_from_utf8("a:b")), second->parent_path());
  // The next backups go where the first went.
  EXPECT_EQ(create_snapshot(*colon, backups, false, true).value().parent_path(), second->parent_path());
  EXPECT_EQ(create_snapshot(*plain, backups, false, true).value().parent_path(), first->parent_path());
}

// "World" and "world" where the file system may not tell letter case apart
// (Windows, exFAT): the second world's backups never land in the first's
// folder. The two are made one after the other, as only a file system that
// does tell case apart can hold both at once.
TEST(SnapshotFolder, WorldsWhoseNamesDifferInLetterCaseNeverShareAFolder) {
  test::TempDir root;
  const fs::path backups = root / "backups";
  const auto upper = make_world(root, "World", "upper");
  ASSERT_TRUE(upper);
  const auto first = create_snapshot(*upper, backups, false, true);
  ASSERT_TRUE(first) << first.error().message;
  fs::rename(*upper, root / "game" / "saves" / "Elsewhere");
  const auto lower = make_world(root, "world", "lower");
  ASSERT_TRUE(lower);
  const auto second = create_snapshot(*lower, backups, false, true);
  ASSERT_TRUE(second) << second.error().message;
  // Not one folder by two spellings either.
  EXPECT_FALSE(fs::equivalent(second->parent_path(), first->parent_path()));
  EXPECT_EQ(snapshot_folder_world(second->parent_path()), fs::path("world"));
  EXPECT_EQ(snapshot_folder_world(first->parent_path()), fs::path("World"));

  // Retention of one world never judges the other's restore points.
  ForgetOptions options;
  options.world_folder = second->parent_path();
  ASSERT_TRUE(create_snapshot(*lower, backups, false, true));
  const auto forgotten = forget_restore_points(backups, {.keep_last = 1}, options);
  ASSERT_TRUE(forgotten) << forgotten.error().message;
  EXPECT_TRUE(fs::exists(*first));
  ASSERT_EQ(forgotten->worlds.size(), 1u);
  EXPECT_EQ(forgotten->worlds[0].folder, second->parent_path());
  EXPECT_EQ(forgotten->worlds[0].forgotten, std::vector<fs::path>{*second});
}

// A folder made by an earlier version, named exactly after its world and
// without a record, stays that world's and gets its record.
TEST(SnapshotFolder, AFolderOfAnEarlierVersionStaysItsWorlds) {
  test::TempDir root;
  const fs::path backups = root / "backups";
  const auto world = make_world(root, "World", "level");
  ASSERT_TRUE(world);
  const fs::path first = create_snapshot(*world, backups, false, true).value();
  const fs::path folder = first.parent_path();
  fs::remove(folder / kWorldRecordName);
  ASSERT_EQ(snapshot_folder_world(folder), fs::path("World"));

  const fs::path second = create_snapshot(*world, backups, false, true).value();
  EXPECT_EQ(second.parent_path(), folder);
  EXPECT_TRUE(fs::exists(folder / kWorldRecordName));

  // A record that cannot be read makes the folder no world's.
  test::write_file(folder / kWorldRecordName, "{ damaged");
  EXPECT_EQ(snapshot_folder_world(folder), std::nullopt);
  EXPECT_NE(create_snapshot(*world, backups, false, true).value().parent_path(), folder);
}

}  // namespace
}  // namespace ck

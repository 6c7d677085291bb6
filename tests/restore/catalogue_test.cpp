/*
 * Tests how worlds and their restore points are gathered from game folders and a backup folder.
 * Each test lays out real folders in its own temporary directory, runs build_catalogue or
 * Catalogue::rebuild over them and compares the entries, mostly as names written world@label. The
 * Layout helpers give the places where worlds and restore points are looked for, and set_age sets
 * the modification times that decide the newest-first order and whether a cached preview still
 * counts. A Catalogue object differs from a plain build in what it carries from one rebuild to the
 * next: the previews it has read and the selected world.
 */
#include "restore/catalogue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Paths of one test's folders. The helpers only compute paths; a test has to create what it needs
// below the root. root is declared first because backup is initialised from it, and members are
// initialised in declaration order.
struct Layout {
  test::TempDir root;
  fs::path backup = root / "backup";

  fs::path game(std::string_view name) const { return root / name; }
  // Ordinary game folders keep their worlds under saves. Server worlds lie directly in the server
  // folder, so the server test builds its paths without this helper.
  fs::path world(std::string_view game_name, std::string_view world_name) const {
    return game(game_name) / "saves" / path_from_utf8(world_name);
  }
  // Restore points lie under the backup folder, then the id made from the game folder's path, then
  // the world name. An empty world name gives the game's own backup folder, the parent of the
  // world folders.
  fs::path restore_points(std::string_view game_name, std::string_view world_name) const {
    return backup / path_from_utf8(game_id(game(game_name))) / path_from_utf8(world_name);
  }
};

// Sets a file's modification time `age` before a fixed moment.
void set_age(const fs::path& path, std::chrono::minutes age) {
  // The base lies a day back, so even age 0 is older than a file the test has just written. A
  // larger age means an older file: with ages 10 and 20 the second file is about ten minutes older
  // than the first.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(path, base - age);
}

// Joins world and label so that one comparison checks names, owners and order together: "World" in
// the game folder "second" becomes "World@second".
std::vector<std::string> world_names(const std::vector<WorldEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.world_name + "@" + entry.game_label);
  return names;
}

// Keeps the order of the entry, so comparing the result also checks the newest-first sorting.
std::vector<std::string> point_names(const WorldEntry& entry) {
  std::vector<std::string> names;
  for (const auto& point : entry.restore_points) names.push_back(point.file_name);
  return names;
}

// The pointer leads into `entries`, so it holds only while that vector lives unchanged. Among
// equal names the first entry wins; no match gives null, which the callers assert against before
// they use it.
const WorldEntry* find_world(const std::vector<WorldEntry>& entries, std::string_view name) {
  for (const auto& entry : entries) {
    if (entry.world_name == name) return &entry;
  }
  return nullptr;
}

// Comparing plain bytes would put "World" before "banana", because capitals come before small
// letters. "world" and "World" are equal once lowercased, so they follow the order of `games`:
// first, then second. They lie in different game folders, so the test also works where letter case
// does not count.
TEST(Catalogue, SortsByLowercasedNameKeepingGameFolderOrderAmongEqualNames) {
  Layout layout;
  for (const auto& [game, world] : std::vector<std::pair<const char*, const char*>>{
           {"first", "world"}, {"first", "banana"}, {"second", "World"}, {"second", "Apple"}, {"second", "cherry"}}) {
    fs::create_directories(layout.world(game, world));
  }
  const std::vector<fs::path> games = {layout.game("first"), layout.game("second")};
  const auto entries = build_catalogue(games, layout.backup);
  EXPECT_EQ(world_names(entries),
            (std::vector<std::string>{"Apple@second", "banana@first", "cherry@second", "world@first", "World@second"}));
  // The size has to be certain before entries[3] is read, since a failed EXPECT above does not
  // stop the test.
  ASSERT_EQ(entries.size(), 5U);
  EXPECT_EQ(entries[3].world_path, layout.world("first", "world"));
  EXPECT_EQ(entries[3].game_key, game_id(layout.game("first")));
}

TEST(Catalogue, WorldsComeFromSavesAndBackupSubfolder) {
  Layout layout;
  fs::create_directories(layout.world("game", "Played"));
  // The content is no real manifest and the file is listed all the same: a restore point's place
  // in the list does not depend on reading it.
  test::write_file(layout.restore_points("game", "Deleted") / "Deleted 01-02-2026 1200 hrs.ckp", "{}");
  fs::create_directories(layout.restore_points("game", "Nothing left"));
  // The empty world name puts the store folder directly into the game's backup folder, beside the
  // world folders, where it could be mistaken for a world.
  fs::create_directories(layout.restore_points("game", "") / kStoreFolderName);
  test::write_file(layout.game("game") / "saves" / "a file, not a world", "x");

  const std::vector<fs::path> games = {layout.game("game")};
  const auto entries = build_catalogue(games, layout.backup);
  EXPECT_EQ(world_names(entries), (std::vector<std::string>{"Deleted@game", "Played@game"}));
  const WorldEntry* deleted = find_world(entries, "Deleted");
  ASSERT_NE(deleted, nullptr);
  // The path is where the world would lie in saves, although no such folder exists, so a restore
  // has a target.
  EXPECT_EQ(deleted->world_path, layout.world("game", "Deleted"));
  EXPECT_EQ(point_names(*deleted), std::vector<std::string>{"Deleted 01-02-2026 1200 hrs.ckp"});
}

// A folder of the backup folder lists the world it records, not its own
// name: "World" and "world" where letter case does not count keep their
// restore points apart, each under its own world.
TEST(Catalogue, BackedUpWorldsAreTheWorldsTheirFoldersRecord) {
  Layout layout;
  const fs::path upper = layout.world("game", "World");
  test::write_file(upper / "level.dat", "upper");
  const fs::path upper_point = create_snapshot(upper, layout.backup, false, true).value();
  // Moves the first world away before the second is made. Where letter case does not count, both
  // names would otherwise mean the same folder.
  fs::rename(upper, layout.world("game", "Renamed"));
  const fs::path lower = layout.world("game", "world");
  test::write_file(lower / "level.dat", "lower");
  const fs::path lower_point = create_snapshot(lower, layout.backup, false, true).value();
  // If both snapshots shared a folder, the checks below could not tell whose restore point is
  // whose.
  ASSERT_NE(upper_point.parent_path(), lower_point.parent_path());

  const std::vector<fs::path> games = {layout.game("game")};
  const auto entries = build_catalogue(games, layout.backup);
  EXPECT_EQ(world_names(entries), (std::vector<std::string>{"Renamed@game", "World@game", "world@game"}));
  ASSERT_EQ(entries.size(), 3U);
  // This is the path the world had when it was backed up, not the folder it was renamed to.
  EXPECT_EQ(entries[1].world_path, upper);
  ASSERT_EQ(entries[1].restore_points.size(), 1U);
  EXPECT_EQ(entries[1].restore_points[0].file_path, upper_point);
  EXPECT_EQ(entries[2].world_path, lower);
  ASSERT_EQ(entries[2].restore_points.size(), 1U);
  EXPECT_EQ(entries[2].restore_points[0].file_path, lower_point);
}

// A server folder's worlds are its level and dimensions beside
// server.properties, not its other folders; their restore points sit under
// the server folder's game id, as a backup puts them.
TEST(Catalogue, AServerFoldersWorldsAreItsLevelAndDimensions) {
  Layout layout;
  const fs::path server = layout.game("server");
  // From the level name "survival" follow the dimension names "survival_nether" and
  // "survival_the_end". The level and the nether exist on disk, the end only as a backup, so both
  // sources of worlds are covered.
  test::write_file(server / "server.properties", "level-name=survival\n");
  fs::create_directories(server / "survival");
  fs::create_directories(server / "survival_nether");
  fs::create_directories(server / "plugins");
  fs::create_directories(server / "logs");
  test::write_file(layout.backup / path_from_utf8(game_id(server)) / "survival_the_end" / "survival_the_end.ckp", "{}");

  const std::vector<fs::path> games = {server};
  const auto entries = build_catalogue(games, layout.backup);
  EXPECT_EQ(world_names(entries),
            (std::vector<std::string>{"survival@server", "survival_nether@server", "survival_the_end@server"}));
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.world_path, server / path_from_utf8(entry.world_name));
    EXPECT_EQ(entry.game_key, game_id(server));
  }
}

// An interrupted restore can leave its staging or aside folder in saves;
// neither is a world to list (or to restore into).
TEST(Catalogue, ARestoresStagingAndAsideFoldersAreNoWorlds) {
  Layout layout;
  // All four folders hold a level.dat, so only the name can rule one out. A leading dot alone is
  // no reason: ".hidden world" stays in the list, while the names with a restore marker and a
  // number go.
  for (const char* name :
       {"World", ".World.restore-1735552609123456789", ".World.before-restore-1735552609123456789", ".hidden world"}) {
    test::write_file(layout.world("game", name) / "level.dat", "level");
  }
  const std::vector<fs::path> games = {layout.game("game")};
  EXPECT_EQ(world_names(build_catalogue(games, layout.backup)),
            (std::vector<std::string>{".hidden world@game", "World@game"}));
}

TEST(Catalogue, RestorePointsAreCkpAndZipFilesNewestFirst) {
  Layout layout;
  fs::create_directories(layout.world("game", "World"));
  const fs::path folder = layout.restore_points("game", "World");
  // The files that must be refused carry age 0, so one that slipped in would appear at the front
  // as well as raise the count. They have a further ending after .ckp, a capital .CKP, another
  // extension, or no dot at all.
  const std::vector<std::pair<const char*, int>> files = {
      {"middle.zip", 20},         {"newest.ckp", 10}, {"oldest.ckp", 30}, {"tie-a.ckp", 25}, {"tie-b.ckp", 25},
      {"writing.ckp.partial", 0}, {"upper.CKP", 0},   {"notes.txt", 0},   {"ckp", 0}};
  for (const auto& [name, age] : files) {
    test::write_file(folder / name, "x");
    set_age(folder / name, std::chrono::minutes(age));
  }
  // A directory is no restore point, even when its name fits.
  fs::create_directories(folder / "folder.ckp");

  const std::vector<fs::path> games = {layout.game("game")};
  const auto entries = build_catalogue(games, layout.backup);
  ASSERT_EQ(entries.size(), 1U);
  const auto names = point_names(entries[0]);
  ASSERT_EQ(names.size(), 5U);
  EXPECT_EQ(names[0], "newest.ckp");
  EXPECT_EQ(names[1], "middle.zip");
  // Both files were given age 25 and their order between themselves is left open. What counts is
  // their place after age 20 and before age 30.
  EXPECT_TRUE((names[2] == "tie-a.ckp" && names[3] == "tie-b.ckp") ||
              (names[2] == "tie-b.ckp" && names[3] == "tie-a.ckp"));
  EXPECT_EQ(names[4], "oldest.ckp");
  EXPECT_EQ(entries[0].restore_points[0].file_path, folder / "newest.ckp");
  EXPECT_TRUE(entries[0].restore_points[0].modified_time.has_value());
}

TEST(Catalogue, PreviewComesFromWorldIconElseFromNewestRestorePoint) {
  Layout layout;
  // "Here" has its own icon; "Gone" only has restore points: the newest
  // holds an icon, the older one does not. "Gone2" is the other way round.
  test::copy_fixture("worlds/small", layout.world("game", "Here"));
  const fs::path staging = layout.root / "staging";
  // Backs up a fresh copy of the fixture under the given name and ages the restore point. The
  // folder is rebuilt on each call because an earlier one may have removed the icon. A failed
  // ASSERT in here leaves the lambda, not the whole test.
  const auto back_up = [&](std::string_view world_name, bool with_icon, int age) {
    const fs::path world = layout.world("game", world_name);
    fs::remove_all(world);
    test::copy_fixture("worlds/small", world);
    if (!with_icon) fs::remove(world / "icon.png");
    auto manifest = create_snapshot(world, layout.backup, false, true);
    ASSERT_TRUE(manifest) << manifest.error().message;
    set_age(*manifest, std::chrono::minutes(age));
  };
  back_up("Gone", false, 20);
  back_up("Gone", true, 10);
  back_up("Gone2", true, 20);
  back_up("Gone2", false, 10);
  // With their folders gone, these two worlds can get a preview from the backup alone.
  fs::remove_all(layout.world("game", "Gone"));
  fs::remove_all(layout.world("game", "Gone2"));

  const std::vector<fs::path> games = {layout.game("game")};
  const auto entries = build_catalogue(games, layout.backup);
  ASSERT_EQ(world_names(entries), (std::vector<std::string>{"Gone@game", "Gone2@game", "Here@game"}));
  // Entry 0 is "Gone", whose picture comes out of the backup; entry 2 is "Here", whose picture is
  // read from the world folder.
  for (const WorldEntry* entry : {&entries[0], &entries[2]}) {
    SCOPED_TRACE(entry->world_name);
    ASSERT_NE(entry->preview, nullptr);
    EXPECT_GT(entry->preview->width, 0);
    EXPECT_GT(entry->preview->height, 0);
    // Four bytes for each pixel: a picture of 64 by 64 would need 16384.
    EXPECT_EQ(entry->preview->rgba.size(),
              static_cast<std::size_t>(entry->preview->width) * static_cast<std::size_t>(entry->preview->height) * 4);
  }
  EXPECT_EQ(entries[0].preview->rgba, entries[2].preview->rgba) << "the same icon, from the store and from disk";
  EXPECT_EQ(entries[1].preview, nullptr) << "only the newest restore point is asked";
}

// An icon that cannot be decoded costs the world its preview, not its place in the list.
TEST(Catalogue, WorldIconThatIsNotAPngGivesNoPreview) {
  Layout layout;
  test::write_file(layout.world("game", "World") / "icon.png", "not a picture");
  const std::vector<fs::path> games = {layout.game("game")};
  const auto entries = build_catalogue(games, layout.backup);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].preview, nullptr);
}

// The cache answers for an unchanged restore point without reading it; a
// changed one is read again. Removing the store shows which happened.
TEST(Catalogue, RebuildReadsOnlyChangedRestorePoints) {
  Layout layout;
  const fs::path world = layout.world("game", "World");
  test::copy_fixture("worlds/small", world);
  auto manifest = create_snapshot(world, layout.backup, false, true);
  ASSERT_TRUE(manifest) << manifest.error().message;
  // Without the world folder the preview has to come from the restore point, the case the cache is
  // for.
  fs::remove_all(world);

  const std::vector<fs::path> games = {layout.game("game")};
  Catalogue catalogue;
  catalogue.rebuild(games, layout.backup);
  ASSERT_EQ(catalogue.worlds().size(), 1U);
  // Holding this pointer keeps the image alive, so a later image cannot take over its address and
  // pass the comparison below by chance.
  const std::shared_ptr<const PreviewImage> first = catalogue.worlds()[0].preview;
  ASSERT_NE(first, nullptr);

  fs::remove_all(shared_store_path(layout.backup));
  catalogue.rebuild(games, layout.backup);
  ASSERT_EQ(catalogue.worlds().size(), 1U);
  // Comparing shared pointers compares addresses, so this asks for the very same image object, not
  // for an equal picture decoded again.
  EXPECT_EQ(catalogue.worlds()[0].preview, first) << "an unchanged restore point was read again";

  // Only the modification time changes, not the content. That must be enough to drop the cached
  // preview, and with the store removed the new read finds no picture.
  set_age(*manifest, std::chrono::minutes(1));
  catalogue.rebuild(games, layout.backup);
  ASSERT_EQ(catalogue.worlds().size(), 1U);
  EXPECT_EQ(catalogue.worlds()[0].preview, nullptr) << "a changed restore point was not read again";
}

TEST(Catalogue, SelectionIsClearedOnlyWhenItsWorldIsGone) {
  Layout layout;
  fs::create_directories(layout.world("game", "Kept"));
  fs::create_directories(layout.world("game", "Removed"));
  const std::vector<fs::path> games = {layout.game("game")};
  Catalogue catalogue;
  // The time is unset until the first rebuild, which tells a catalogue that was never built from
  // one that is empty.
  EXPECT_FALSE(catalogue.rebuilt_at().has_value());

  // The selection is made while the catalogue is still empty. The rebuild that finds "Kept" leaves
  // it standing.
  catalogue.select_world(layout.world("game", "Kept"));
  catalogue.rebuild(games, layout.backup);
  EXPECT_EQ(catalogue.selected_world(), layout.world("game", "Kept"));
  EXPECT_TRUE(catalogue.rebuilt_at().has_value());

  catalogue.select_world(layout.world("game", "Removed"));
  // The rebuild above still found "Removed", so this is a world that disappears between two
  // rebuilds.
  fs::remove_all(layout.world("game", "Removed"));
  catalogue.rebuild(games, layout.backup);
  EXPECT_FALSE(catalogue.selected_world().has_value());
}

TEST(Catalogue, GameLabelIsTheGameFolderName) {
  Layout layout;
  fs::create_directories(layout.world(".minecraft", "World"));
  // Appending an empty path leaves a trailing separator, and filename() of such a path is empty.
  // The label must come out as the folder name anyway.
  const std::vector<fs::path> games = {layout.game(".minecraft") / ""};
  const auto entries = build_catalogue(games, layout.backup);
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].game_label, ".minecraft");
}

}  // namespace
}  // namespace ck

namespace ck {
namespace {

// Restore points only the off-site copy holds are listed among the local
// ones, newest first, marked; a world whose restore points are all off-site
// (and whose folder is gone) is there too.
TEST(Catalogue, OffsiteRestorePointsJoinTheLocalOnes) {
  Layout layout;
  fs::create_directories(layout.world("game", "Here"));
  test::write_file(layout.restore_points("game", "Here") / "Here b.ckp", "{}");
  set_age(layout.restore_points("game", "Here") / "Here b.ckp", std::chrono::minutes(10));
  // A day back as in set_age, so that times here and on disk compare: c at 5 minutes, b at 10 and
  // a at 20 give the order c, b, a. The gap between the two clock readings is tiny beside these
  // steps.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const std::vector<OffsiteRestorePoint> offsite = {
      {layout.restore_points("game", "Here") / "Here a.ckp", base - std::chrono::minutes(20)},
      {layout.restore_points("game", "Here") / "Here b.ckp", base - std::chrono::minutes(10)},  // also here
      {layout.restore_points("game", "Here") / "Here c.ckp", base - std::chrono::minutes(5)},
      {layout.restore_points("game", "Gone") / "Gone 1.ckp", base},
      {layout.backup / "other-game-0000000000000000" / "Elsewhere" / "x.ckp", base},
  };
  const std::vector<fs::path> games = {layout.game("game")};
  const auto entries = build_catalogue(games, layout.backup, nullptr, nullptr, offsite);
  // "Elsewhere" is absent because its folder belongs to none of the given games.
  EXPECT_EQ(world_names(entries), (std::vector<std::string>{"Gone@game", "Here@game"}));
  const WorldEntry* here = find_world(entries, "Here");
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(point_names(*here), (std::vector<std::string>{"Here c.ckp", "Here b.ckp", "Here a.ckp"}));
  EXPECT_TRUE(here->restore_points[0].offsite_only);
  // "Here b.ckp" exists in both places. It is listed once, and the file on disk decides the mark.
  EXPECT_FALSE(here->restore_points[1].offsite_only);
  EXPECT_TRUE(here->restore_points[2].offsite_only);
  const WorldEntry* gone = find_world(entries, "Gone");
  ASSERT_NE(gone, nullptr);
  ASSERT_EQ(gone->restore_points.size(), 1u);
  EXPECT_TRUE(gone->restore_points[0].offsite_only);
  // The path is the one the restore point would have in the local backup folder, although no file
  // lies there.
  EXPECT_EQ(gone->restore_points[0].file_path, layout.restore_points("game", "Gone") / "Gone 1.ckp");
}

}  // namespace
}  // namespace ck

/*
 * Checks which folders a restore may replace and how it words the refusal of others. Each test
 * builds a Home, a fresh tree of small files, and hands a destination and a backup folder to
 * judge_restore_destination, mostly through expect_judged, which compares the verdict with what
 * accepted or refused describes. Only the verdict is tested; no restore runs. The tests for held
 * worlds, links and letter case skip themselves where the system cannot provide what they need.
 */
#include "game/restore_destination.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canonical_path.hpp"
#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// A home folder as players and server admins have them: the default backup
// folder in Documents, a game folder with worlds, a server folder.
struct Home {
  // Comes first because the paths below are built from it, and members are initialized in the
  // order they are declared. For the same reason documents precedes backups and game precedes
  // saves.
  test::TempDir root;
  fs::path documents = root / "home/Documents";
  fs::path backups = documents / "Minecraft World Backups";
  fs::path game = root / "home/.minecraft";
  fs::path saves = game / "saves";
  fs::path server = root / "srv/minecraft";

  Home() {
    test::write_file(backups / "game-0123456789abcdef/World/World 01-02-2025 1200 hrs.ckp", "{}");
    fs::create_directories(backups / ".cairnkeep-store/ab");
    test::write_file(documents / "letter.txt", "dear");
    test::write_file(saves / "World/level.dat", "level");
    test::write_file(saves / "World/region/r.0.0.mca", "region");
    test::write_file(saves / "Held/level.dat", "level");
    test::write_file(saves / "Nested/level.dat", "level");
    // A second level.dat one folder down: replacing Nested would take this other world with it.
    test::write_file(saves / "Nested/copy of Old/level.dat", "level");
    test::write_file(saves / "Inner/level.dat", "level");
    // The game folder sits two levels down, under a plain folder, so looking only at the direct
    // children of Inner would miss it.
    test::write_file(saves / "Inner/keep/.minecraft/saves/x.txt", "");
    test::write_file(server / "server.properties", "level-name=world\n");
    test::write_file(server / "server.jar", "jar");
    test::write_file(server / "world/level.dat", "level");
    // A second world beside the first, so that one can be held open while the other stays free.
    test::write_file(server / "world_nether/level.dat", "level");
    fs::create_directories(root / "empty");
    test::write_file(root / "notes/todo.txt", "todo");
    test::write_file(root / "file.txt", "a file");
  }
};

// With kind set the destination must be accepted as that kind, and the other two fields are not
// looked at. Without it the destination must be refused with this error and message.
struct Expected {
  std::optional<DestinationKind> kind;  // accepted as
  ErrorKind error = ErrorKind::Refused;
  std::string message;  // the refusal's start, after the destination's own path
};

Expected accepted(DestinationKind kind) {
  // The error kind only fills the field; expect_judged returns before it would compare it.
  return {kind, ErrorKind::Io, ""};
}
Expected refused(std::string start, ErrorKind kind = ErrorKind::Refused) {
  return {std::nullopt, kind, start};
}

// Judges one destination and checks the verdict. read_from lists further paths the restore reads,
// which the destination may not hold either. A failing ASSERT leaves only this function, so a
// caller that loops over a table goes on with its next row.
void expect_judged(const fs::path& destination, const fs::path& backups, const Expected& expected,
                   std::span<const fs::path> read_from = {}) {
  const auto judged = judge_restore_destination(destination, backups, read_from);
  if (expected.kind) {
    ASSERT_TRUE(judged) << judged.error().message;
    EXPECT_EQ(judged->kind, *expected.kind);
    return;
  }
  // The kind is read only when the assertion fails, which is just when there is a value to read.
  ASSERT_FALSE(judged) << "accepted as " << static_cast<int>(judged->kind);
  EXPECT_EQ(judged.error().kind, expected.error) << judged.error().message;
  // Comparing the start lets a row stop after the words that matter, as "lies inside" does.
  EXPECT_TRUE(judged.error().message.starts_with(expected.message)) << judged.error().message;
}

// Runs a table of destinations against one Home. Judging must leave the tree as it is, since the
// rows share it.
TEST(RestoreDestination, OnlyANewOrEmptyFolderOrOneWorldIsEverReplaced) {
  Home home;
  const std::string backups = path_to_lossy_utf8(home.backups);
  // Most refusals begin with the destination's path and a space, so the rows add only the reason.
  const auto at = [&](const fs::path& path) { return path_to_lossy_utf8(path) + " "; };
  struct Case {
    const char* name;
    fs::path destination;
    Expected expected;
  };
  // Several rows fit more than one reason and so fix which one wins. The home folder holds both
  // the backups and a game folder, and the backups are named. The folder "look" does not exist,
  // yet it is refused for lying inside the backup folder instead of being accepted as Missing.
  const std::vector<Case> cases = {
      {"a new folder", home.saves / "Fresh", accepted(DestinationKind::Missing)},
      {"a new folder in a new folder", home.root / "new/deeper", accepted(DestinationKind::Missing)},
      {"an empty folder", home.root / "empty", accepted(DestinationKind::Empty)},
      {"a world", home.saves / "World", accepted(DestinationKind::World)},
      {"a world, with a trailing separator", home.saves / "World" / "", accepted(DestinationKind::World)},
      {"a server's world", home.server / "world", accepted(DestinationKind::World)},
      {"the backup folder", home.backups, refused(at(home.backups) + "is the backup folder " + backups)},
      {"the Documents folder that holds it", home.documents,
       refused(at(home.documents) + "holds the backup folder " + backups)},
      {"the home folder", home.root / "home", refused(at(home.root / "home") + "holds the backup folder")},
      {"a world folder of the backups", home.backups / "game-0123456789abcdef/World",
       refused(at(home.backups / "game-0123456789abcdef/World") + "lies inside the backup folder " + backups)},
      {"a new folder inside the backup folder", home.backups / "look",
       refused(at(home.backups / "look") + "lies inside the backup folder")},
      {"the object store", home.backups / ".cairnkeep-store",
       refused(at(home.backups / ".cairnkeep-store") + "lies inside")},
      {"a game folder", home.game, refused(at(home.game) + "is a game folder")},
      {"a saves folder", home.saves, refused(at(home.saves) + "is a folder of worlds")},
      {"a server folder", home.server, refused(at(home.server) + "is a server folder")},
      {"a world with another world in it", home.saves / "Nested",
       refused(at(home.saves / "Nested") + "holds another world")},
      {"a world with a game folder in it", home.saves / "Inner",
       refused(at(home.saves / "Inner") + "holds a game folder")},
      {"a folder without level.dat", home.root / "notes", refused(at(home.root / "notes") + "is not a world folder")},
      {"a file", home.root / "file.txt", refused(at(home.root / "file.txt") + "is not a folder")},
  };
  for (const Case& c : cases) {
    // The checks fail on the same lines of expect_judged for every row, so the trace is what names
    // the row.
    SCOPED_TRACE(c.name);
    expect_judged(c.destination, home.backups, c.expected);
  }
}

TEST(RestoreDestination, ABackupFolderInsideAWorldKeepsThatWorldFromBeingReplaced) {
  Home home;
  const fs::path world = home.saves / "World";
  const fs::path inside = world / "backups";
  // The same world is accepted in the table above when the backups lie elsewhere. The inner backup
  // folder is never created here, so the refusal has to come from the paths alone.
  expect_judged(world, inside,
                refused(path_to_lossy_utf8(world) + " holds the backup folder " + path_to_lossy_utf8(inside)));
  // Nor may a world hold what the restore reads.
  const fs::path point = world / "old.ckp";
  test::write_file(point, "{}");
  // The backup folder is the usual one outside the world this time, so only this source can cause
  // the refusal.
  const fs::path sources[] = {point};
  expect_judged(world, home.backups, refused(path_to_lossy_utf8(world) + " holds " + path_to_lossy_utf8(point)),
                sources);
}

TEST(RestoreDestination, AWorldAGameOrServerHoldsIsRefused) {
  if (const std::string reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  Home home;
  // Both holders must live through the checks below, because the refusals depend on their locks.
  auto game = test::LockHolder::start(home.saves / "Held/session.lock");
  ASSERT_NE(game, nullptr);
  auto server = test::LockHolder::start(home.server / "world/session.lock");
  ASSERT_NE(server, nullptr);
  // This message starts with the advice and not with the path, and its kind is InUse, unlike the
  // refusals in the table.
  expect_judged(home.saves / "Held", home.backups,
                refused("close this world in Minecraft before restoring a backup", ErrorKind::InUse));
  // Without the held world this folder is refused as a server folder. The open world inside it
  // takes precedence.
  expect_judged(home.server, home.backups,
                refused(path_to_lossy_utf8(home.server) + " holds a world that a running game or server has open",
                        ErrorKind::InUse));
  // The lock on world does not spread to its sibling.
  expect_judged(home.server / "world_nether", home.backups, accepted(DestinationKind::World));

  // Once the lock is gone the same folder is accepted, so it was the hold that mattered and not
  // the folder's content.
  game->release();
  expect_judged(home.saves / "Held", home.backups, accepted(DestinationKind::World));
}

// Links are followed: what counts is the folder a link leads to.
TEST(RestoreDestination, ALinkIsJudgedByTheFolderItLeadsTo) {
  Home home;
  std::error_code error;
  // Some systems or accounts may not create links. That skips the test, but once the first link
  // works the second one has to work too.
  fs::create_directory_symlink(home.saves / "World", home.root / "linked world", error);
  if (error) GTEST_SKIP() << "no folder links here: " << error.message();
  fs::create_directory_symlink(home.backups, home.root / "linked backups", error);
  ASSERT_FALSE(error) << error.message();

  // Called directly because expect_judged does not look at the folder in the verdict, which must
  // be the link's target and not the link.
  const auto world = judge_restore_destination(home.root / "linked world", home.backups);
  ASSERT_TRUE(world) << world.error().message;
  EXPECT_EQ(world->kind, DestinationKind::World);
  EXPECT_EQ(world->folder, canonical_path(home.saves / "World").value());

  // The judgement follows the link, while the message keeps the path as it was given.
  expect_judged(home.root / "linked backups", home.backups,
                refused(path_to_lossy_utf8(home.root / "linked backups") + " is the backup folder"));
  // The other way round: here the backup folder is given as a link and the destination by its real
  // path.
  expect_judged(home.backups / "look", home.root / "linked backups",
                refused(path_to_lossy_utf8(home.backups / "look") + " lies inside the backup folder"));
}

// On Windows names differ in letter case only in how they were typed.
TEST(RestoreDestination, LetterCaseNamesTheSameFolderOnWindows) {
  if (os_family() != OsFamily::Windows) GTEST_SKIP() << "names differ by case on this system";
  Home home;
  const fs::path typed = home.documents / "minecraft world BACKUPS";
  // The folder is recognised despite the other spelling, and the message repeats what was typed.
  expect_judged(typed, home.backups, refused(path_to_lossy_utf8(typed) + " is the backup folder"));
  // The last part does not exist yet, so the comparison has to ignore case in the existing folders
  // above it.
  expect_judged(home.documents / "MINECRAFT WORLD BACKUPS" / "new", home.backups,
                refused(path_to_lossy_utf8(home.documents / "MINECRAFT WORLD BACKUPS" / "new") + " lies inside"));
}

}  // namespace
}  // namespace ck

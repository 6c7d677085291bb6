/*
 * Checks how leftovers of killed restores are cleared up. Each test lays out a saves folder by
 * hand as an interrupted restore would leave it, runs recover_interrupted_restores and compares
 * the names that remain, with file contents, log lines or the returned count where they matter.
 * The table covers the stages of one restore, and the other two tests cover the choice of a single
 * world and lock files with no work folder.
 */
#include "game/restore_recovery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/restore_work_folders.hpp"
#include "platform/file_lock.hpp"
#include "platform/path_text.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Lines = test::RecordingLog;

using test::names_in;

// Ends the aside and staging names and comes before .lock in the lock's name, which ties the three
// to one restore.
constexpr std::uint64_t kCount = 1735552609123456789;

TEST(RestoreRecovery, PutsBackWorldsAndRemovesWhatKilledRestoresLeft) {
  struct Case {
    const char* name;
    bool world;    // the world folder is there
    bool aside;    // the old world under its aside name
    bool staging;  // a staging folder
    bool running;  // the restore's lock is held
    std::vector<std::string> after;
    std::optional<std::string> world_content;  // level.dat of the world afterwards
    std::vector<std::string> logged;           // the lines: {0} the world, {1} staging, {2} aside
  };
  const std::string aside = ".World.before-restore-" + std::to_string(kCount);
  const std::string staging = ".World.restore-" + std::to_string(kCount);
  const std::string lock = staging + ".lock";
  // The world folder decides what becomes of an aside. If the world is missing, the aside is the
  // old world and gets its name back; if it is there, the swap was finished and the aside is
  // removed. In the rows with a held lock nothing may move and nothing is logged.
  const Case cases[] = {
      {"killed between the renames",
       false,
       true,
       false,
       false,
       {"World"},
       "old",
       {"Recovered {0} from an interrupted restore"}},
      {"killed before the first rename",
       true,
       false,
       true,
       false,
       {"World"},
       "old",
       {"Removed {1} left by an interrupted restore"}},
      {"killed between the renames, staging left",
       false,
       true,
       true,
       false,
       {"World"},
       "old",
       {"Recovered {0} from an interrupted restore", "Removed {1} left by an interrupted restore"}},
      {"killed after the swap",
       true,
       true,
       false,
       false,
       {"World"},
       "new",
       {"Removed {2} left by an interrupted restore"}},
      {"still running, between the renames", false, true, true, true, {aside, staging, lock}, std::nullopt, {}},
      {"still running, extracting", true, false, true, true, {staging, lock, "World"}, "old", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path saves = dir / "saves";
    fs::create_directories(saves);
    // The content tells the two worlds apart: beside an aside the world is already the restored
    // one, otherwise it is still the old one.
    if (c.world) test::write_file(saves / "World" / "level.dat", c.aside ? "new" : "old");
    if (c.aside) test::write_file(saves / aside / "level.dat", "old");
    if (c.staging) test::write_file(saves / staging / "level.dat", "half");
    // A killed restore leaves its lock file; a running one holds it.
    std::optional<FileLock> held;
    if (c.running) {
      // The first star opens the result and the second the lock inside it. held is declared after
      // dir, so it is released before the temporary folder is removed.
      held = std::move(**FileLock::try_acquire(saves / lock));
    } else {
      // The rows with this file do not list it in after, so recovery has to remove it along with
      // the rest.
      test::write_file(saves / lock, "");
    }
    // A world without leftovers, which must survive every row unchanged in name.
    test::write_file(saves / "Other" / "level.dat", "other");

    Lines log;
    (void)recover_interrupted_restores(saves, &log);

    std::vector<std::string> expected = c.after;
    expected.push_back("Other");
    // The rows list names in any order, while the comparison with names_in is exact.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(saves), expected);
    if (c.world_content) EXPECT_EQ(test::read_file(saves / "World" / "level.dat"), *c.world_content);
    std::vector<std::string> logged;
    for (const auto& line : c.logged) {
      // The pattern comes from the table at run time, so fmt cannot check it while compiling. Each
      // pattern uses just one of the three paths.
      logged.push_back(fmt::format(fmt::runtime(line), path_to_lossy_utf8(saves / "World"),
                                   path_to_lossy_utf8(saves / staging), path_to_lossy_utf8(saves / aside)));
    }
    EXPECT_EQ(log.lines(), logged);
  }
}

TEST(RestoreRecovery, OnlyTheNamedWorldAndNeverAnAsideWhoseWorldIsMissing) {
  test::TempDir dir;
  const fs::path saves = dir / "saves";
  test::write_file(saves / ".A.before-restore-5" / "level.dat", "a");
  test::write_file(saves / ".B.before-restore-6" / "level.dat", "b");
  // A file in the way of the world's name: the aside cannot go back, and stays.
  test::write_file(saves / ".C.before-restore-7" / "level.dat", "c");
  test::write_file(saves / "C", "not a world");

  Lines log;
  // The count is of worlds put back. Naming A leaves B and C alone although both of their worlds
  // are missing too.
  EXPECT_EQ(recover_interrupted_restores(saves, &log, fs::path("A")), 1u);
  EXPECT_EQ(names_in(saves), (std::vector<std::string>{".B.before-restore-6", ".C.before-restore-7", "A", "C"}));
  EXPECT_EQ(test::read_file(saves / "A" / "level.dat"), "a");

  // Without a name all worlds are considered. The 1 is B: A is already back, and C is blocked by
  // the file.
  EXPECT_EQ(recover_interrupted_restores(saves, &log), 1u);
  EXPECT_EQ(names_in(saves), (std::vector<std::string>{".C.before-restore-7", "A", "B", "C"}));
  // This aside is the only copy of that world, so a failed move must leave its content whole.
  EXPECT_EQ(test::read_file(saves / ".C.before-restore-7" / "level.dat"), "c");
}

// Neither lock is held and neither has a staging or aside folder beside it, so age is the only
// difference between them.
TEST(RestoreRecovery, ALockFileAloneGoesOnlyOnceItIsOld) {
  test::TempDir dir;
  const fs::path saves = dir / "saves";
  const fs::path fresh = restore_lock_file(saves, "World", 1);
  const fs::path old = restore_lock_file(saves, "World", 2);
  test::write_file(fresh, "");
  test::write_file(old, "");
  // Five minutes counts as old and a file just written does not. The test does not fix where the
  // limit lies between them.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::minutes(5));

  (void)recover_interrupted_restores(saves, nullptr);
  EXPECT_EQ(names_in(saves), (std::vector<std::string>{path_to_lossy_utf8(fresh.filename())}));
}

}  // namespace
}  // namespace ck

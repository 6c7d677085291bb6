/*
 * Tests restore_world on real folders, from the first refusal checks through safety backup and
 * extraction to the swap of the world folder. BackedUpWorld supplies the usual start: a restore
 * point, then a world that has changed since, with both states recorded for comparison. The tests
 * step into a running restore through RestoreOptions, whose log, progress, cancel and rename hooks
 * let them observe it, stop it or make a step fail. Most then compare the world's files, the names
 * left in saves and the manifests in the backup folder, which together show how far the restore
 * came.
 */
#include "restore/restore_world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "legacy/restore_point.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/backup_lock.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/snapshot.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// Collects the log lines for comparison. The mutex is needed because one test reads the lines
// while a restore on another thread is still writing them.
class RecordingLog final : public LogSink {
 public:
  void log(std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(message);
  }
  // Returns a copy made under the lock, so the caller can go through it while more lines arrive.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

using test::names_in;

// Every ".ckp" file below `folder`.
std::vector<fs::path> manifests_in(const fs::path& folder) {
  // A folder that does not exist gives an empty list, because the error code ends the loop instead
  // of an exception. Directory order is unspecified, so the result is sorted.
  std::vector<fs::path> manifests;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".ckp") manifests.push_back(it->path());
  }
  std::sort(manifests.begin(), manifests.end());
  return manifests;
}

// The store finds an object by the SHA-256 of its content, so a test can locate the object of a
// short file from the text it wrote.
std::string object_digest(std::string_view content) {
  auto digest = sha256_hex({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  EXPECT_TRUE(digest);
  return digest.value_or("");
}

// <root>/game/saves/World and <root>/backup, as a game folder and a backup
// folder lie on a real machine.
struct Layout {
  // The paths below are built from root, so it has to be declared before them.
  test::TempDir root;
  fs::path saves = root / "game/saves";
  fs::path world = saves / "World";
  fs::path backup = root / "backup";

  // A failure is recorded but does not stop the test, since ASSERT cannot be used in a function
  // that returns a value. The caller then gets an empty path.
  fs::path snapshot(const fs::path& world_folder) {
    auto manifest = create_snapshot(world_folder, backup, false, true);
    EXPECT_TRUE(manifest) << manifest.error().message;
    return manifest.value_or(fs::path());
  }
};

// The fixture world, backed up; then changed as a play session changes it,
// plus a file that the restore point does not have.
struct BackedUpWorld : Layout {
  fs::path first_point;
  Tree first_state;
  Tree changed_state;

  // The order matters: the first state is recorded and backed up before the session's changes go
  // over it, and the changed state is recorded last. A finished restore must give first_state, and
  // an untouched world or its safety backup changed_state.
  BackedUpWorld() {
    test::copy_fixture("worlds/small", world);
    first_state = test::tree_contents(world);
    first_point = snapshot(world);
    test::copy_fixture("worlds/small-after-session", world);
    test::write_file(world / "added-later.txt", "not in the first restore point");
    changed_state = test::tree_contents(world);
  }
};

TEST(RestoreWorld, WorldHeldByTheGameIsRefusedBeforeAnythingIsWritten) {
  if (const std::string reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  Layout layout;
  test::copy_fixture("worlds/small", layout.world);
  // Kept outside layout.backup, which therefore does not exist until a restore writes a safety
  // backup. The check after the refusal relies on that.
  const fs::path points = layout.root / "points";
  auto point = create_snapshot(layout.world, points, false, true);
  ASSERT_TRUE(point) << point.error().message;
  // Makes the world differ from the restore point, so a restore that went ahead anyway would be
  // noticed.
  test::write_file(layout.world / "level.dat", "changed after the backup");
  const Tree before = test::tree_contents(layout.world);

  auto holder = test::LockHolder::start(layout.world / "session.lock");
  ASSERT_NE(holder, nullptr);
  const Status refused = restore_world(*point, layout.world, layout.backup);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "close this world in Minecraft before restoring a backup");
  EXPECT_EQ(test::tree_contents(layout.world), before);
  EXPECT_FALSE(fs::exists(layout.backup)) << "a safety backup was written";
  EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"});

  // Once the game has let go, the same restore goes ahead.
  holder->release();
  const Status restored = restore_world(*point, layout.world, layout.backup);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(test::tree_contents(layout.world), test::tree_contents(test::fixture_path("worlds/small")));
}

// The safety backup is a backup like any other: it says that it waits for
// another process and which damaged object it replaced, where the restore
// reports.
TEST(RestoreWorld, TheSafetyBackupReportsItsWaitAndItsRepairs) {
  BackedUpWorld layout;
  // Backs up the changed world, which puts "added-later.txt" into the store. The safety backup
  // will need that object again, while the first restore point does not have the file, so the
  // damage does not get in the way of the extraction.
  const fs::path earlier = layout.snapshot(layout.world);
  std::string digest;
  const SnapshotManifest manifest = read_manifest(earlier).value();
  for (const SnapshotFile& file : manifest.files) {
    if (file.path == "added-later.txt") digest = file.chunks.at(0).sha256;
  }
  const fs::path object = object_path(shared_store_path(layout.backup), digest);
  // Three bytes remain under a name that stands for the full content, so the next backup to need
  // the object finds it damaged.
  fs::resize_file(object, 3);

  RecordingLog log;
  RestoreOptions options;
  options.log = &log;
  auto held = BackupLock::acquire(layout.backup);
  ASSERT_TRUE(held) << held.error().message;
  // Starts as a failure, so the check after the join passes only when the restore itself has
  // reported success.
  Status restored = fail("not run");
  // No ASSERT may stand between here and the join: leaving the test with the thread still joinable
  // would end the whole program.
  std::thread restore([&] { restored = restore_world(layout.first_point, layout.world, layout.backup, options); });
  // Released after the waiting line, or after 10 s when it never comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (log.lines().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  { auto release = std::move(*held); }
  // Only after the join may this thread read `restored`, which the other thread writes.
  restore.join();

  ASSERT_TRUE(restored) << restored.error().message;
  // The order is part of the check: the wait comes before the safety backup can start, the repair
  // happens while it is written, and the restore line closes.
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "Waiting for another Cairnkeep process to finish with the backup folder " + path_to_lossy_utf8(layout.backup),
          "Replaced a damaged backup object with a verified copy: " + path_to_lossy_utf8(object),
          "Restored " + path_to_lossy_utf8(layout.world) + " from " + path_to_lossy_utf8(layout.first_point),
      }));
}

TEST(RestoreWorld, ReplacesTheWorldAndKeepsTheOldOneAsSafetyBackup) {
  BackedUpWorld layout;
  RecordingLog log;
  RestoreOptions options;
  options.log = &log;

  const Status restored = restore_world(layout.first_point, layout.world, layout.backup, options);
  ASSERT_TRUE(restored) << restored.error().message;

  EXPECT_EQ(test::tree_contents(layout.world), layout.first_state);
  EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"}) << "staging or aside folder left behind";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Restored " + path_to_lossy_utf8(layout.world) + " from " +
                                                  path_to_lossy_utf8(layout.first_point)});

  const std::vector<fs::path> manifests = manifests_in(layout.backup);
  ASSERT_EQ(manifests.size(), 2U);
  // One of the two manifests is the restore point that was used; the other has to be the safety
  // backup.
  const fs::path safety = manifests[0] == layout.first_point ? manifests[1] : manifests[0];
  const fs::path check = layout.root / "safety-check";
  ASSERT_TRUE(extract_backup(safety, check));
  // The safety backup must hold the world with its later changes, including the file that the
  // restore removed.
  EXPECT_EQ(test::tree_contents(check), layout.changed_state);
}

// Restores under a name that does not exist yet. There is nothing to save, so the backup folder
// keeps its single manifest, and the neighbouring world stays.
TEST(RestoreWorld, MissingWorldFolderIsRestoredWithoutSafetyBackupOrAsideFolder) {
  BackedUpWorld layout;
  const fs::path new_world = layout.saves / "Fresh";

  const Status restored = restore_world(layout.first_point, new_world, layout.backup);
  ASSERT_TRUE(restored) << restored.error().message;

  EXPECT_EQ(test::tree_contents(new_world), layout.first_state);
  EXPECT_EQ(manifests_in(layout.backup), std::vector<fs::path>{layout.first_point});
  EXPECT_EQ(names_in(layout.saves), (std::vector<std::string>{"Fresh", "World"}));
}

TEST(RestoreWorld, RelativeWorldPathAndTrailingSeparatorNameTheSameFolder) {
  BackedUpWorld layout;
  std::error_code error;
  const fs::path previous = fs::current_path();
  fs::current_path(layout.saves);
  const Status restored = restore_world(layout.first_point, fs::path("World") / "", layout.backup);
  // The working directory belongs to the whole process, so it is set back before the first ASSERT
  // can leave the test. The form with an error code does not throw.
  fs::current_path(previous, error);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(test::tree_contents(layout.world), layout.first_state);
  EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"});
}

// A restore point whose data cannot be read back must not touch the world.
TEST(RestoreWorld, FailedExtractionLeavesTheWorldUntouchedAndNoStagingFolder) {
  // Content that no other file here has, so it gets an object of its own and damaging it leaves
  // level.dat restorable.
  const std::string unique = std::string(1000, 'u') + "only in the restore point";
  struct Case {
    const char* name;
    std::function<void(const fs::path& object, const fs::path& other_object)> damage;
    std::string expected_message;  // empty: any message
  };
  const std::vector<Case> cases = {
      {"missing object", [](const fs::path& object, const fs::path&) { fs::remove(object); }, ""},
      {"object of other content",
       [](const fs::path& object, const fs::path& other) {
         // Puts a readable object with the wrong content in place. It unpacks without trouble, so
         // the mismatch shows only when the content is checked, and the message names the file
         // concerned.
         fs::remove(object);
         fs::copy_file(other, object);
       },
       "backup data failed integrity check for unique.dat"},
      {"object that is not an archive",
       [](const fs::path& object, const fs::path&) { test::write_file(object, "garbage"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    test::write_file(layout.world / "level.dat", "level");
    test::write_file(layout.world / "unique.dat", unique);
    const fs::path point = layout.snapshot(layout.world);
    // The file must leave the world before the restore. Otherwise the safety backup would need the
    // same object and could replace the damaged one before the extraction reads it.
    fs::remove(layout.world / "unique.dat");
    test::write_file(layout.world / "level.dat", "level after a session");
    const Tree before = test::tree_contents(layout.world);

    const fs::path store = shared_store_path(layout.backup);
    // The first path is the object of unique.dat; the second is that of the original level.dat,
    // used as the source of wrong content.
    c.damage(object_path(store, object_digest(unique)), object_path(store, object_digest("level")));

    const Status restored = restore_world(point, layout.world, layout.backup);
    ASSERT_FALSE(restored);
    if (!c.expected_message.empty()) EXPECT_EQ(restored.error().message, c.expected_message);
    EXPECT_EQ(test::tree_contents(layout.world), before);
    EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"});
  }
}

// Refusals that happen before anything is written: no safety backup, no
// staging folder, the world as it was.
TEST(RestoreWorld, RefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::function<fs::path(Layout&)> prepare;  // returns the restore point to use
    std::string message;
  };
  const std::vector<Case> cases = {
      {"restore point missing", [](Layout& l) { return l.root / "gone.ckp"; }, "the selected backup file is missing"},
      {"restore point is a folder",
       [](Layout& l) {
         // A folder at the path counts as missing, because a restore point has to be a file.
         fs::create_directories(l.root / "folder.ckp");
         return l.root / "folder.ckp";
       },
       "the selected backup file is missing"},
      {"session.lock that cannot be tested",
       [](Layout& l) {
         test::write_file(l.root / "point.ckp", "{}");
         fs::remove(l.world / "session.lock");
         // A folder in place of the lock file cannot be tested like a lock. An unclear answer
         // refuses the restore, just as a held lock does.
         fs::create_directories(l.world / "session.lock");
         return l.root / "point.ckp";
       },
       "could not verify that Minecraft has released this world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    test::copy_fixture("worlds/small", layout.world);
    const fs::path point = c.prepare(layout);
    // Recorded after prepare, because one case changes the world itself.
    const Tree before = test::tree_contents(layout.world);

    const Status restored = restore_world(point, layout.world, layout.backup);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().message, c.message);
    EXPECT_EQ(test::tree_contents(layout.world), before);
    EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"});
    // The backup folder was never created, so the refusal came before the safety backup.
    EXPECT_FALSE(fs::exists(layout.backup));
  }
}

TEST(RestoreWorld, FailedRenameKeepsTheOldWorldInPlace) {
  struct Case {
    const char* name;
    int failing_call;  // 1: world to aside name, 2: staging to world name
  };
  for (const Case c : {Case{"first rename", 1}, Case{"second rename", 2}}) {
    SCOPED_TRACE(c.name);
    BackedUpWorld layout;
    int calls = 0;
    RestoreOptions options;
    // Counts the renames and makes just the chosen one fail; the others are carried out. With
    // failing_call 2 the world has already been moved aside, so it has to be moved back for the
    // checks below to pass.
    options.rename = [&](const fs::path& from, const fs::path& to, std::error_code& error) {
      if (++calls == c.failing_call) {
        error = std::make_error_code(std::errc::permission_denied);
        return;
      }
      fs::rename(from, to, error);
    };

    const Status restored = restore_world(layout.first_point, layout.world, layout.backup, options);
    ASSERT_FALSE(restored);
    EXPECT_THAT(restored.error().message, testing::StartsWith("could not rename "));
    // The reason given by the system has to reach the user at the end of the message.
    EXPECT_THAT(restored.error().message,
                testing::EndsWith(": " + std::make_error_code(std::errc::permission_denied).message()));
    EXPECT_EQ(test::tree_contents(layout.world), layout.changed_state);
    EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"});
    EXPECT_EQ(manifests_in(layout.backup).size(), 2U) << "the safety backup stays";
  }
}

// A restore killed between its renames left the world under its aside name
// (and its staging folder). The next restore of that world puts the world
// back first, so that its safety backup holds it, and then restores.
TEST(RestoreWorld, ARestoreAfterAKilledOnePutsTheWorldBackFirst) {
  BackedUpWorld layout;
  const fs::path aside = layout.saves / ".World.before-restore-42";
  const fs::path staging = layout.saves / ".World.restore-42";
  // Rebuilds what a killed restore leaves: no folder under the world's own name, the world under
  // its aside name and a half-filled staging folder. The number ties the two leftovers to one
  // restore.
  fs::rename(layout.world, aside);
  test::write_file(staging / "level.dat", "half extracted");
  RecordingLog log;
  RestoreOptions options;
  options.log = &log;

  const Status restored = restore_world(layout.first_point, layout.world, layout.backup, options);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(test::tree_contents(layout.world), layout.first_state);
  EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"});
  const auto lines = log.lines();
  // At least two, since the line about the finished restore may follow the two that are checked.
  ASSERT_GE(lines.size(), 2u);
  // The log names the folders in their plain resolved form.
  const fs::path saves = absolute_path(resolved_path(layout.saves));
  // The world is brought back before the staging folder is cleared away.
  EXPECT_EQ(lines[0], "Recovered " + path_to_lossy_utf8(saves / "World") + " from an interrupted restore");
  EXPECT_EQ(lines[1], "Removed " + path_to_lossy_utf8(saves / staging.filename()) + " left by an interrupted restore");

  // The safety backup holds the world that had been put aside.
  const auto manifests = manifests_in(layout.backup);
  ASSERT_EQ(manifests.size(), 2u);
  const fs::path safety = manifests[0] == layout.first_point ? manifests[1] : manifests[0];
  const fs::path out = layout.root / "safety";
  ASSERT_TRUE(extract_backup(safety, out));
  // This is the real proof of the order: had the safety backup run before the recovery, it could
  // not hold these files.
  EXPECT_EQ(test::tree_contents(out), layout.changed_state);
}

// Hears progress and runs `on_first` once, at the first update (inside the
// extraction: after the first test of the world and before the swap).
class FirstUpdate final : public Progress {
 public:
  explicit FirstUpdate(std::function<void()> on_first) : on_first_(std::move(on_first)) {}
  // call_once ignores later updates, and it would still run the function a single time if updates
  // came from several threads.
  void update(std::string_view, std::uint64_t, std::uint64_t) override { std::call_once(once_, on_first_); }

 private:
  std::once_flag once_;
  std::function<void()> on_first_;
};

// Works on its own copy, so the caller's tree stays complete.
Tree without_session_lock(Tree tree) {
  std::erase_if(tree, [](const auto& file) { return file.first == "session.lock"; });
  return tree;
}

// The game may reopen the world while the safety backup and the extraction
// run. The restore then fails as it would have at the start, and the world
// the game holds stays in place, untouched.
TEST(RestoreWorld, AWorldTheGameOpensDuringTheRestoreIsNotSwapped) {
  if (const std::string reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  BackedUpWorld layout;
  std::unique_ptr<test::LockHolder> game;
  // Nobody holds the lock when the restore starts, so its first test passes. The holder appears at
  // the first progress update, and a second test before the swap has to notice it.
  FirstUpdate reopen([&] { game = test::LockHolder::start(layout.world / "session.lock"); });
  RestoreOptions options;
  options.progress = &reopen;

  const Status restored = restore_world(layout.first_point, layout.world, layout.backup, options);
  // Tells a restore that never reported progress, where the holder was not started, from one that
  // ran into the lock.
  ASSERT_NE(game, nullptr) << "the extraction reported no progress";
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message, "close this world in Minecraft before restoring a backup");
  // The holder still has session.lock open while the tree is read, so that file is left out on
  // both sides.
  EXPECT_EQ(without_session_lock(test::tree_contents(layout.world)), without_session_lock(layout.changed_state));
  EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"}) << "staging or aside folder left behind";
  // The first restore point and the safety backup, which was complete before the game came back.
  EXPECT_EQ(manifests_in(layout.backup).size(), 2U) << "the safety backup stays";
}

// A stop request (Ctrl+C on the command line) ends the restore before the
// swap: the staging folder goes and the world is as it was.
TEST(RestoreWorld, ACancelledRestoreRemovesItsStagingFolderAndKeepsTheWorld) {
  struct Case {
    const char* when;
    bool before_start;  // else at the extraction's first progress
  };
  for (const Case c : {Case{"before the restore starts", true}, Case{"during the extraction", false}}) {
    SCOPED_TRACE(c.when);
    BackedUpWorld layout;
    CancelFlag cancel;
    // In the first case the flag is set before restore_world is called; in the second the progress
    // hook sets it in the middle of the extraction. Both must end with the same message and the
    // same world.
    if (c.before_start) cancel.request();
    FirstUpdate stop([&cancel] { cancel.request(); });
    RestoreOptions options;
    options.progress = &stop;
    options.cancel = &cancel;

    const Status restored = restore_world(layout.first_point, layout.world, layout.backup, options);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().message, kRestoreInterrupted);
    // The world still has its later changes, so the swap did not take place.
    EXPECT_EQ(test::tree_contents(layout.world), layout.changed_state);
    EXPECT_EQ(names_in(layout.saves), std::vector<std::string>{"World"}) << "staging folder left behind";
  }
}

}  // namespace
}  // namespace ck

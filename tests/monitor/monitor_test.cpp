// The monitor loop against real lock holders (the game's kind of lock, in
// child processes), with fake storage operations. The sleep between polls is
// the test's script: it runs on the monitor's own thread, so each scenario
// takes and releases locks at exact poll numbers.
#include "monitor/monitor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/made_time.hpp"
#include "tests/support/rcon_test_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class RecordingLog final : public LogSink {
 public:
  void log(std::string_view message) override {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(message);
    if (on_line) on_line(lines_.back());
  }
  [[nodiscard]] Lines lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  std::function<void(const std::string&)> on_line;

 private:
  mutable std::mutex mutex_;
  Lines lines_;
};

struct SnapshotCall {
  std::string world;
  BackupMode style;
  int poll;
};

class MonitorScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  }

  fs::path world(const std::string& name) const { return game_ / "saves" / name; }
  std::string text(const fs::path& path) const { return path_to_lossy_utf8(path); }
  std::string world_text(const std::string& name) const { return text(world(name)); }

  // A world the game has never opened: a session.lock nobody holds.
  void add_world(const std::string& name) { test::write_file(world(name) / "session.lock", ""); }

  void hold(const std::string& name) {
    auto holder = test::LockHolder::start(world(name) / "session.lock");
    ASSERT_TRUE(holder);
    holders_[name] = std::move(holder);
  }
  void release(const std::string& name) { holders_.erase(name); }

  // Runs the monitor until the poll `last_poll`; `between(poll)` runs after
  // each poll, before the next one.
  Status run(int last_poll, std::function<void(int)> between = {}) {
    MonitorSettings settings;
    settings.game_folders = game_folders_.empty() ? std::vector<fs::path>{game_} : game_folders_;
    settings.backup_folder = backups_;
    settings.style = style_;
    settings.control = control_;
    settings.origin = origin_;
    settings.clock = [this] { return 1'700'000'000 + static_cast<std::uint64_t>(polls_done_); };
    settings.sleep = [this, last_poll, between](const StopFlag&, std::chrono::milliseconds) {
      ++polls_done_;
      if (between) between(polls_done_);
      if (polls_done_ == last_poll) control_->stop();
    };
    settings.operations.create_snapshot = [this](const fs::path& world_folder, const fs::path& backup_folder,
                                                 BackupMode style, LogSink&, Progress*) -> Result<fs::path> {
      EXPECT_EQ(backup_folder, backups_);
      const std::string name = path_to_lossy_utf8(world_folder.filename());
      snapshots_.push_back({name, style, polls_done_ + 1});
      if (failing_.contains(name)) return fail("create object: No space left on device");
      return backups_ / (name + ".ckp");
    };
    settings.operations.convert_legacy = [this](const fs::path&, LogSink&) {
      maintenance_.push_back("convert@" + std::to_string(polls_done_ + 1));
      return std::size_t{2};
    };
    settings.operations.consolidate = [this](const fs::path&, LogSink& log) {
      maintenance_.push_back("consolidate@" + std::to_string(polls_done_ + 1));
      log.log("Shared verified backup chunks across 1 world folder(s).");
      return std::size_t{1};
    };
    // Last, so that a test may replace any of the above.
    if (configure_) configure_(settings);
    return run_monitor(std::move(settings), log_);
  }

  // The log without the three start-up lines and the stop line.
  Lines events() const {
    Lines lines = log_.lines();
    EXPECT_GE(lines.size(), 4u);
    if (lines.size() < 4) return lines;
    return Lines(lines.begin() + 3, lines.end() - 1);
  }

  std::string backup_line(const std::string& name) const {
    return "Backup complete: " + world_text(name) + " -> " + text(backups_ / (name + ".ckp"));
  }

  // Forgets the backups and polls of the last run and arms a fresh stop
  // flag, for a table case or a second run in the same test.
  void start_again() {
    snapshots_.clear();
    polls_done_ = 0;
    control_ = std::make_shared<MonitorControl>();
  }

  static constexpr const char* kConverted = "Converted 2 legacy ZIP backup(s) to verified incremental storage.";
  static constexpr const char* kShared = "Shared verified backup chunks across 1 world folder(s).";

  test::TempDir dir_;
  fs::path game_ = dir_ / "game";
  fs::path backups_ = dir_ / "backups";
  std::shared_ptr<SharedBackupStyle> style_ = std::make_shared<SharedBackupStyle>(BackupMode::Separate);
  std::shared_ptr<MonitorControl> control_ = std::make_shared<MonitorControl>();
  MonitorOrigin origin_ = MonitorOrigin::Dashboard;
  RecordingLog log_;
  std::map<std::string, std::unique_ptr<test::LockHolder>> holders_;
  std::vector<SnapshotCall> snapshots_;
  std::vector<std::string> maintenance_;
  std::set<std::string> failing_;
  int polls_done_ = 0;
  std::vector<fs::path> game_folders_;  // empty: just game_
  std::function<void(MonitorSettings&)> configure_;
};

TEST_F(MonitorScenario, AWorldHeldThenReleasedIsBackedUpOnceAfterThreeFreePolls) {
  add_world("Alpha");
  hold("Alpha");
  ASSERT_TRUE(run(8, [this](int poll) {
    if (poll == 2) release("Alpha");
    // The style chosen on the dashboard applies to the next backup.
    if (poll == 4) style_->set(BackupMode::Overwrite);
  }));

  EXPECT_EQ(log_.lines(), (Lines{
                              "Monitor started from the dashboard.",
                              "Watching game folder: " + text(game_),
                              "Backup destination: " + text(backups_),
                              "Detected active world: " + world_text("Alpha"),
                              "World session ended: " + world_text("Alpha"),
                              backup_line("Alpha"),
                              kConverted,
                              kShared,
                              "Monitor stopped from the dashboard.",
                          }));
  // Free at polls 3, 4 and 5: backed up at the fifth, once, in the new style.
  ASSERT_EQ(snapshots_.size(), 1u);
  EXPECT_EQ(snapshots_[0].poll, 5);
  EXPECT_EQ(snapshots_[0].style, BackupMode::Overwrite);
  // The maintenance waits for the first poll with nothing tracked.
  EXPECT_EQ(maintenance_, (Lines{"convert@6", "consolidate@6"}));
}

// After a backup the retention policy judges that world's restore points
// (those beside the new one) and the store is pruned; an older restore point
// the policy does not keep is deleted and said so in the log.
TEST_F(MonitorScenario, TheRetentionPolicyIsAppliedAfterEachBackup) {
  const std::string empty_manifest =
      R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "files": []})";
  const fs::path old_point = backups_ / "game-id" / "Alpha" / "old.ckp";
  test::write_file(old_point, empty_manifest);
  fs::last_write_time(old_point, fs::file_time_type::clock::now() - std::chrono::hours(48));
  const fs::path other_world = backups_ / "game-id" / "Beta" / "old.ckp";
  test::write_file(other_world, empty_manifest);
  fs::last_write_time(other_world, fs::file_time_type::clock::now() - std::chrono::hours(48));
  configure_ = [&](MonitorSettings& settings) {
    settings.retention.keep_last = 1;
    settings.operations.create_snapshot = [&, this](const fs::path&, const fs::path&, BackupMode, LogSink&,
                                                    Progress*) -> Result<fs::path> {
      test::write_file(backups_ / "game-id" / "Alpha" / "new.ckp", empty_manifest);
      return backups_ / "game-id" / "Alpha" / "new.ckp";
    };
  };
  add_world("Alpha");
  hold("Alpha");
  ASSERT_TRUE(run(6, [this](int poll) {
    if (poll == 1) release("Alpha");
  }));
  const Lines lines = log_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Retention: forgot 1 old restore point(s) of " + world_text("Alpha") +
                          " and deleted 0 unreferenced object file(s)"),
            lines.end())
      << testing::PrintToString(lines);
  EXPECT_FALSE(fs::exists(old_point));
  EXPECT_TRUE(fs::exists(backups_ / "game-id" / "Alpha" / "new.ckp"));
  EXPECT_TRUE(fs::exists(other_world)) << "another world's restore points are not judged";
}

// The clock ran ahead for a while (a dual-boot mix-up) and was put right:
// the world's newest restore point lies hours in the future. Retention then
// forgets nothing and says why; and the restore point a backup has just made
// is never the one it forgets.
TEST_F(MonitorScenario, RetentionKeepsTheRestorePointJustMadeAndDistrustsOnesFromTheFuture) {
  const std::string empty_manifest =
      R"({"format": "Cairnkeep snapshot", "version": 3, "store_scope": "shared", "files": []})";
  const fs::path folder = backups_ / "game-id" / "Alpha";
  const fs::path new_point = folder / "new.ckp";
  struct Case {
    const char* name;
    std::chrono::minutes ahead;  // of the older restore point
    bool left_alone;
  };
  for (const Case c : {Case{"three hours ahead", std::chrono::minutes(180), true},
                       Case{"two minutes ahead", std::chrono::minutes(2), false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(backups_);
    const std::size_t lines_before = log_.lines().size();
    const fs::path stale = folder / "stale.ckp";
    test::write_file(stale, empty_manifest);
    test::set_made_time(stale, std::chrono::system_clock::now() + c.ahead);
    configure_ = [&](MonitorSettings& settings) {
      settings.retention.keep_last = 1;
      settings.operations.create_snapshot = [&](const fs::path&, const fs::path&, BackupMode, LogSink&,
                                                Progress*) -> Result<fs::path> {
        test::write_file(new_point, empty_manifest);
        test::set_made_time(new_point, std::chrono::system_clock::now());
        return new_point;
      };
    };
    add_world("Alpha");
    hold("Alpha");
    ASSERT_TRUE(run(6, [this](int poll) {
      if (poll == 1) release("Alpha");
    }));
    EXPECT_TRUE(fs::exists(new_point)) << "the restore point just made was forgotten";
    if (c.left_alone) {
      EXPECT_TRUE(fs::exists(stale));
      const Lines all = log_.lines();
      const Lines lines(all.begin() + static_cast<std::ptrdiff_t>(lines_before), all.end());
      const auto said = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Retention left ") && line.find("in the future") != std::string::npos;
      });
      EXPECT_NE(said, lines.end()) << testing::PrintToString(lines);
    }
    start_again();
  }
}

TEST_F(MonitorScenario, ALockReleasedForOneOrTwoPollsAndTakenAgainStartsSettlingAfresh) {
  for (const int gap : {1, 2}) {
    SCOPED_TRACE("free for " + std::to_string(gap) + " poll(s)");
    const std::string name = "World" + std::to_string(gap);
    add_world(name);
    hold(name);
    start_again();
    const int retaken = 1 + gap;
    const int released_for_good = retaken + 3;
    ASSERT_TRUE(run(released_for_good + 4, [&](int poll) {
      if (poll == 1 || poll == released_for_good) release(name);
      if (poll == retaken) hold(name);
    }));
    // Had the count not returned to 0, the backup would come right after the
    // lock was taken again; it comes three free polls after the final release.
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_[0].poll, released_for_good + 3);
    release(name);
  }
  // One session each: detected once, ended once.
  Lines lines = log_.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Detected active world: " + world_text("World1")), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "World session ended: " + world_text("World2")), 1);
}

// The backup that waits says so once, with the number of worlds it waits for.
TEST_F(MonitorScenario, NothingIsBackedUpWhileAnyWorldIsHeld) {
  add_world("A");
  add_world("B");
  hold("A");
  hold("B");
  ASSERT_TRUE(run(10, [this](int poll) {
    if (poll == 1) release("A");
    if (poll == 6) release("B");
  }));
  EXPECT_EQ(events(), (Lines{
                          "Detected active world: " + world_text("A"),
                          "Detected active world: " + world_text("B"),
                          "World session ended: " + world_text("A"),
                          "Backup of " + world_text("A") + " waits until 1 other world(s) are closed",
                          "World session ended: " + world_text("B"),
                          backup_line("A"),
                          backup_line("B"),
                          kConverted,
                          kShared,
                      }));
  // A's session ended at poll 4, but B was held until poll 6: both wait for
  // B's three free polls.
  ASSERT_EQ(snapshots_.size(), 2u);
  EXPECT_EQ(snapshots_[0].poll, 9);
  EXPECT_EQ(snapshots_[1].poll, 9);
}

TEST_F(MonitorScenario, AWorldDeletedBeforeItsBackupIsDroppedWithoutALogLine) {
  const struct {
    const char* when;
    int deleted_after_poll;
  } cases[] = {
      {"after its session ended, while another world is held", 5},
      {"while it was still settling", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    test::TempDir dir;
    game_ = dir / "game";
    start_again();
    add_world("A");
    add_world("B");
    hold("A");
    hold("B");
    const std::size_t lines_before = log_.lines().size();
    ASSERT_TRUE(run(12, [&](int poll) {
      if (poll == 1) release("A");
      if (poll == c.deleted_after_poll) fs::remove_all(world("A"));
      if (poll == 6) release("B");
    }));
    const Lines lines = log_.lines();
    const Lines after(lines.begin() + static_cast<long>(lines_before), lines.end());
    // Only B is backed up, and nothing is logged about A after it went.
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_[0].world, "B");
    EXPECT_EQ(snapshots_[0].poll, 9);
    EXPECT_EQ(std::count(after.begin(), after.end(), backup_line("B")), 1);
    for (const auto& line : after) {
      EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
      EXPECT_EQ(line.find(backup_line("A")), std::string::npos) << line;
    }
  }
}

TEST_F(MonitorScenario, ALockFileDeletedWhileItsWorldSettlesCountsAsFree) {
  const struct {
    const char* when;
    int deleted_after_poll;
  } cases[] = {
      {"as the game lets go", 2},
      {"after one free poll", 3},
      {"after two free polls", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    test::TempDir dir;
    game_ = dir / "game";
    start_again();
    add_world("A");
    add_world("Quiet");
    hold("A");
    ASSERT_TRUE(run(8, [&](int poll) {
      if (poll == 2) release("A");
      if (poll == c.deleted_after_poll) fs::remove(world("A") / "session.lock");
    }));
    // Free at polls 3, 4 and 5 whether the file was there or not; and with A
    // no longer tracked, the monitor goes on as usual.
    ASSERT_EQ(snapshots_.size(), 1u);
    EXPECT_EQ(snapshots_[0].world, "A");
    EXPECT_EQ(snapshots_[0].poll, 5);
  }
}

TEST_F(MonitorScenario, AWorldNeverOpenedIsNeverBackedUp) {
  add_world("Quiet");
  fs::create_directories(world("No lock file"));
  test::write_file(game_ / "saves" / "notes.txt", "not a world");
  ASSERT_TRUE(run(6));
  EXPECT_TRUE(snapshots_.empty());
  // Nothing in use and nothing tracked: the maintenance runs at the first poll.
  EXPECT_EQ(events(), (Lines{kConverted, kShared}));
  EXPECT_EQ(maintenance_, (Lines{"convert@1", "consolidate@1"}));
}

TEST_F(MonitorScenario, MaintenanceRunsOncePerRun) {
  add_world("Alpha");
  hold("Alpha");
  // Quiet polls, a session, quiet polls again: still one maintenance pass.
  ASSERT_TRUE(run(14, [this](int poll) {
    if (poll == 1) release("Alpha");
    if (poll == 7) hold("Alpha");
    if (poll == 8) release("Alpha");
  }));
  EXPECT_EQ(maintenance_, (Lines{"convert@5", "consolidate@5"}));
  EXPECT_EQ(snapshots_.size(), 2u);

  // A new run does it again.
  start_again();
  ASSERT_TRUE(run(3));
  EXPECT_EQ(maintenance_, (Lines{"convert@5", "consolidate@5", "convert@1", "consolidate@1"}));
}

TEST_F(MonitorScenario, AFailedBackupIsLoggedAndTheNextWorldIsStillBackedUp) {
  add_world("A");
  add_world("B");
  hold("A");
  hold("B");
  failing_ = {"A"};
  ASSERT_TRUE(run(6, [this](int poll) {
    if (poll == 1) {
      release("A");
      release("B");
    }
  }));
  EXPECT_EQ(events(), (Lines{
                          "Detected active world: " + world_text("A"),
                          "Detected active world: " + world_text("B"),
                          "World session ended: " + world_text("A"),
                          "World session ended: " + world_text("B"),
                          "ERROR: backup failed for " + world_text("A") + ": create object: No space left on device",
                          backup_line("B"),
                          kConverted,
                          kShared,
                      }));
}

// Start-up, stopping and the world list need no lock holder.
class MonitorRun : public ::testing::Test {
 protected:
  MonitorSettings settings(MonitorOrigin origin = MonitorOrigin::Dashboard) {
    MonitorSettings s;
    s.game_folders = {dir_ / "game"};
    s.backup_folder = dir_ / "backups" / "nested";
    s.style = std::make_shared<SharedBackupStyle>(BackupMode::Separate);
    s.control = control_;
    s.origin = origin;
    s.operations.create_snapshot = [](const fs::path&, const fs::path&, BackupMode, LogSink&,
                                      Progress*) -> Result<fs::path> { return fail("not expected"); };
    s.operations.convert_legacy = [](const fs::path&, LogSink&) { return std::size_t{0}; };
    s.operations.consolidate = [](const fs::path&, LogSink&) { return std::size_t{0}; };
    return s;
  }

  test::TempDir dir_;
  std::shared_ptr<MonitorControl> control_ = std::make_shared<MonitorControl>();
  RecordingLog log_;
};

TEST_F(MonitorRun, StartUpFailuresEndTheRunWithTheirLine) {
  test::write_file(dir_ / "a file", "in the way");
  auto blocked = settings();
  blocked.backup_folder = dir_ / "a file" / "backups";
  auto no_games = settings();
  no_games.game_folders.clear();

  const auto failed = run_monitor(std::move(blocked), log_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message.rfind("ERROR: cannot create backup folder: ", 0), 0u) << failed.error().message;
  EXPECT_GT(failed.error().message.size(), std::string("ERROR: cannot create backup folder: ").size());

  const auto empty = run_monitor(std::move(no_games), log_);
  ASSERT_FALSE(empty);
  EXPECT_EQ(log_.lines(), (Lines{failed.error().message, "ERROR: no Minecraft game folders found."}));
}

TEST_F(MonitorRun, TheStopFlagEndsTheRunWithTheOriginsLine) {
  const struct {
    MonitorOrigin origin;
    const char* started;
    const char* stopped;
  } cases[] = {
      {MonitorOrigin::Dashboard, "Monitor started from the dashboard.", "Monitor stopped from the dashboard."},
      {MonitorOrigin::CommandLine, "Monitor started from the command line.", "Monitor stopped from the command line."},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    auto s = settings(c.origin);
    s.game_folders = {dir_ / "game one", dir_ / "game two"};
    control_->stop();  // already set: the first poll ends the run
    ASSERT_TRUE(run_monitor(std::move(s), log));
    EXPECT_EQ(log.lines(),
              (Lines{c.started, "Watching game folder: " + path_to_lossy_utf8(dir_ / "game one"),
                     "Watching game folder: " + path_to_lossy_utf8(dir_ / "game two"),
                     "Backup destination: " + path_to_lossy_utf8(dir_ / "backups" / "nested"), c.stopped}));
    EXPECT_TRUE(fs::is_directory(dir_ / "backups" / "nested"));
    control_ = std::make_shared<MonitorControl>();
  }
}

TEST_F(MonitorRun, StoppingWakesTheSleepBetweenPolls) {
  auto s = settings();
  s.sleep = nullptr;  // the real sleep
  s.poll_interval = std::chrono::hours(1);
  // The maintenance line comes from the first poll; the monitor then sleeps.
  log_.on_line = [this](const std::string& line) {
    if (line.starts_with("Converted")) std::thread([control = control_] { control->stop(); }).detach();
  };
  ASSERT_TRUE(run_monitor(std::move(s), log_));
  EXPECT_EQ(log_.lines().back(), "Monitor stopped from the dashboard.");
}

TEST(CollectWorlds, ListsDirectoriesOfEverySavesFolderInLowercasePathOrder) {
  test::TempDir dir;
  const auto one = dir / "Game1";
  const auto zero = dir / "game0";
  for (const char* name : {"B", "A", "a b", "zebra",
                           "\xC3\x89"
                           "clair"}) {
    fs::create_directories(one / "saves" / path_from_utf8(name));
  }
  fs::create_directories(zero / "saves" / "Only");
  fs::create_directories(dir / "elsewhere" / "Linked world");
  // Links are followed; a broken one is skipped. (Windows may refuse to
  // create links without privileges; the rest still holds there.)
  std::error_code no_links;
  fs::create_directory_symlink(dir / "elsewhere" / "Linked world", one / "saves" / "linked", no_links);
  if (!no_links) fs::create_directory_symlink(dir / "nowhere", one / "saves" / "broken", no_links);
  test::write_file(one / "saves" / "level.dat", "a file, not a world");
  // An interrupted restore's staging and aside folders are not worlds.
  fs::create_directories(one / "saves" / ".A.restore-1735552609123456789");
  fs::create_directories(one / "saves" / ".A.before-restore-1735552609123456789");

  const auto worlds = collect_worlds({one, zero, dir / "no saves here", one});
  Lines names;
  for (const auto& world : worlds) {
    names.push_back(path_to_lossy_utf8(world.parent_path().parent_path().filename()) + "/" +
                    path_to_lossy_utf8(world.filename()));
  }
  // Case is ignored ("game0" before "Game1", "a b" before "B"); of a prefix
  // pair the shorter comes first ("A" before "a b"); bytes compare unsigned
  // ("É" lowercases to bytes above "z"); a game folder listed twice yields
  // its worlds once.
  Lines expected = {"game0/Only",
                    "Game1/A",
                    "Game1/a b",
                    "Game1/B",
                    "Game1/linked",
                    "Game1/zebra",
                    "Game1/\xC3\x89"
                    "clair"};
  if (no_links) std::erase(expected, "Game1/linked");
  EXPECT_EQ(names, expected);
}

// A restore killed between its renames left the world under its aside name
// and a staging folder: the monitor's start puts the world back, removes the
// staging folder and says so, before any poll looks for worlds.
TEST_F(MonitorRun, StartPutsBackAWorldThatAKilledRestoreLeftAside) {
  const fs::path saves = dir_ / "game" / "saves";
  test::write_file(saves / ".World.before-restore-12" / "level.dat", "the old world");
  test::write_file(saves / ".World.restore-12" / "level.dat", "half extracted");
  for (const MonitorOrigin origin : {MonitorOrigin::Dashboard, MonitorOrigin::CommandLine}) {
    Monitor monitor(settings(origin), log_);
    ASSERT_TRUE(monitor.start());
  }
  EXPECT_EQ(test::read_file(saves / "World" / "level.dat"), "the old world");
  EXPECT_FALSE(fs::exists(saves / ".World.before-restore-12"));
  EXPECT_FALSE(fs::exists(saves / ".World.restore-12"));
  const Lines lines = log_.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Recovered " + path_to_lossy_utf8(saves / "World") + " from an interrupted restore"),
            1);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(),
                 "Removed " + path_to_lossy_utf8(saves / ".World.restore-12") + " left by an interrupted restore"),
      1);
}

}  // namespace
}  // namespace ck

namespace ck {
namespace {

// A world of a game version before 1.16: a stand-in writes a new timestamp
// into session.lock (opening the world) and saves a region file for a few
// polls; once the files have been quiet for the idle time the session ends
// and the world is backed up. Start-up names the world.
TEST_F(MonitorScenario, AnOldVersionsSessionEndsAfterTheIdleTimeAndIsBackedUp) {
  const fs::path old = world("Old");
  test::write_file(old / "session.lock", std::string("\x00\x00\x01\x80\x00\x00\x00\x01", 8));
  test::write_file(old / "level.dat", "level");
  test::write_file(old / "region" / "r.0.0.mca", "region");
  add_world("Modern");
  configure_ = [](MonitorSettings& settings) { settings.legacy_idle_seconds = 5; };
  ASSERT_TRUE(run(16, [&](int poll) {
    if (poll == 2) test::write_file(old / "session.lock", std::string("\x00\x00\x01\x80\x00\x00\x00\x02", 8));
    // Each save makes the region file longer, so that it changes however
    // coarse the file system's clock is.
    if (poll >= 3 && poll <= 6) test::write_file(old / "region" / "r.0.0.mca", "region" + std::string(poll, '+'));
  }));
  Lines lines = log_.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "Watching by its changes (a game version before 1.16, which takes no lock): " + text(old));
  std::erase_if(lines, [](const std::string& line) { return line == kConverted || line == kShared; });
  EXPECT_EQ(Lines(lines.begin() + 4, lines.end() - 1), (Lines{
                                                           "Detected active world: " + text(old),
                                                           "World session ended: " + text(old),
                                                           backup_line("Old"),
                                                       }));
  // Opened at poll 3, last changed at poll 7, idle from poll 12 on, free for
  // three polls: backed up at poll 14, and only this world.
  ASSERT_EQ(snapshots_.size(), 1u);
  EXPECT_EQ(snapshots_[0].world, "Old");
  EXPECT_EQ(snapshots_[0].poll, 14);
}

class ServerScenario : public MonitorScenario {
 protected:
  fs::path server_ = dir_ / "server";

  void SetUp() override {
    MonitorScenario::SetUp();
    game_folders_ = {server_};
    configure_ = [this](MonitorSettings& settings) {
      settings.server_backup_interval = std::chrono::seconds(3);
      settings.rcon_timeouts.rcon = {std::chrono::milliseconds(2000), std::chrono::milliseconds(300)};
      settings.rcon_timeouts.save = std::chrono::milliseconds(300);
      settings.rcon_timeouts.at_start = settings.rcon_timeouts.rcon;
    };
  }

  void write_properties(const std::string& text) { test::write_file(server_ / "server.properties", text); }
  std::string rcon_properties(const test::RconTestServer& rcon) const {
    return fmt::format("enable-rcon=true\nrcon.port={}\nrcon.password=pw\n", rcon.port());
  }
  void hold_server_world(const std::string& name) {
    fs::create_directories(server_ / name);
    auto holder = test::LockHolder::start(server_ / name / "session.lock");
    ASSERT_TRUE(holder);
    holders_[name] = std::move(holder);
  }
  std::string server_world(const std::string& name) const { return text(server_ / name); }
  Lines lines_containing(const std::string& part) const {
    Lines found;
    for (const auto& line : log_.lines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
};

// At start save-on (an earlier run may have been killed before its own);
// then every interval while the server runs: save-off, save-all flush, the
// backup, save-on; a failing backup still ends with save-on. Each command
// is logged with the server's reply.
TEST_F(ServerScenario, ARunningServerIsBackedUpOverRconEveryInterval) {
  test::RconTestServer rcon("pw");
  write_properties(rcon_properties(rcon));
  hold_server_world("world");
  failing_ = {"world"};
  ASSERT_TRUE(run(10, [&](int) {
    if (!snapshots_.empty()) failing_.clear();
  }));
  // Seen running at poll 1 (time 0), backed up at times 3, 6 and 9.
  ASSERT_EQ(snapshots_.size(), 3u);
  EXPECT_EQ(snapshots_[0].poll, 4);
  EXPECT_EQ(snapshots_[1].poll, 7);
  const Lines round = {"save-off", "save-all flush", "save-on"};
  Lines expected = {"save-on"};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), round.begin(), round.end());
  EXPECT_EQ(rcon.commands(), expected);
  const std::string sent = fmt::format("Sent {{}} to RCON at 127.0.0.1:{}: {{}}", rcon.port());
  Lines sent_lines;
  for (const auto& command : expected) {
    sent_lines.push_back(fmt::format(fmt::runtime(sent), command, test::RconTestServer::default_reply(command)));
  }
  EXPECT_EQ(lines_containing("Sent "), sent_lines);
  EXPECT_EQ(lines_containing("ERROR"),
            (Lines{"ERROR: backup failed for " + server_world("world") + ": create object: No space left on device"}));
  EXPECT_EQ(lines_containing("Backup complete").size(), 2u);
  EXPECT_EQ(lines_containing("Backing up running server over RCON").size(), 3u);
}

TEST_F(ServerScenario, WithoutRconEachRunningWorldIsNamedOnce) {
  write_properties("level-name=survival\n");
  hold_server_world("survival");
  hold_server_world("survival_nether");
  ASSERT_TRUE(run(8));
  const std::string tail =
      " is in use by a running server; it is backed up when the server stops (configure RCON for backups while it "
      "runs)";
  EXPECT_EQ(lines_containing("running server"),
            (Lines{server_world("survival") + tail, server_world("survival_nether") + tail}));
  EXPECT_TRUE(snapshots_.empty());
}

// A console that refuses the password or never answers: one clear line per
// attempt, no backup, and the monitor goes on polling.
class RefusingConsole : public ServerScenario, public ::testing::WithParamInterface<test::RconTestServer::Behaviour> {};

TEST_P(RefusingConsole, IsALogLineAndNoBackup) {
  using Behaviour = test::RconTestServer::Behaviour;
  test::RconTestServer rcon("pw", GetParam());
  write_properties(rcon_properties(rcon));
  hold_server_world("world");
  ASSERT_TRUE(run(5));
  const std::string expected =
      GetParam() == Behaviour::RefuseLogin
          ? fmt::format("RCON at 127.0.0.1:{} refused the password", rcon.port())
          : fmt::format("RCON at 127.0.0.1:{} did not answer \"login\" within 0.3 s", rcon.port());
  EXPECT_EQ(lines_containing("ERROR"), (Lines{"ERROR: RCON backup of " + text(server_) + " failed: " + expected}));
  EXPECT_EQ(lines_containing("save-on"),
            (Lines{"Could not send save-on to " + text(server_) + " at start: " + expected}));
  EXPECT_TRUE(snapshots_.empty());
  EXPECT_TRUE(rcon.commands().empty());
}

// A console that never answers, with the default time-outs (seconds): a stop
// ends the wait within a fraction of a second, at start and in a backup.
TEST_F(ServerScenario, AStopEndsEveryWaitForAConsole) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  test::RconTestServer silent("pw", test::RconTestServer::Behaviour::NeverAnswer);
  test::RconTestServer hanging("pw");
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  hanging.set_responder([&](const std::string& command) {
    // A save that never ends, until the test is over.
    if (command == "save-all flush") {
      std::unique_lock lock(mutex);
      released.wait_for(lock, 20s, [&] { return release; });
    }
    return test::RconTestServer::default_reply(command);
  });
  hold_server_world("world");
  for (const auto* console : {&silent, &hanging}) {
    SCOPED_TRACE(console == &silent ? "never answers" : "hangs in save-all flush");
    start_again();
    write_properties(rcon_properties(*console));
    configure_ = [](MonitorSettings& settings) {
      settings.server_backup_interval = std::chrono::seconds(1);
      settings.rcon_timeouts.at_start = settings.rcon_timeouts.rcon;  // seconds, as in a backup
    };
    std::atomic<bool> waiting{false};
    std::thread stopper([&] {
      // Once the monitor waits for the console's answer (at start, or in the
      // backup's save-all flush), the stop comes.
      while (!waiting) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(200ms);
      control_->stop();
    });
    log_.on_line = [&](const std::string& line) {
      if (line.starts_with("Monitor started") && console == &silent) waiting = true;
      if (line.starts_with("Sent save-off")) waiting = true;
    };
    const auto started = Clock::now();
    // A run that would take many polls: the stop ends it.
    const Status ran = run(1000);
    const auto took = Clock::now() - started;
    stopper.join();
    log_.on_line = nullptr;
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(lines_containing("ERROR").empty()) << lines_containing("ERROR").front();
  }
  // save-on after the stop, over a new connection while the first one still
  // waits for the save.
  EXPECT_EQ(hanging.commands(), (Lines{"save-on", "save-off", "save-all flush", "save-on"}));
  EXPECT_EQ(lines_containing("stopped before it was complete"),
            (Lines{"Backup of the running server " + text(server_) + " stopped before it was complete"}));
  {
    const std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
}

INSTANTIATE_TEST_SUITE_P(Consoles, RefusingConsole,
                         ::testing::Values(test::RconTestServer::Behaviour::RefuseLogin,
                                           test::RconTestServer::Behaviour::NeverAnswer));

}  // namespace
}  // namespace ck

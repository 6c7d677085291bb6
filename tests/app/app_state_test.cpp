// The application record driven frame by frame, headless: real settings,
// real monitor and restore workers over real fixture worlds, the dashboard's
// actions scripted.
#include "app/app_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/status_texts.hpp"
#include "monitor/monitor_lock.hpp"
#include "platform/path_text.hpp"
#include "storage/snapshot.hpp"
#include "tests/app/app_harness.hpp"
#include "tests/support/folder_link.hpp"
#include "tests/support/lock_holder.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the bytes as written, so a search that includes "\n" compares real line ends.
// A file that does not exist gives an empty string and no failure, which lets the tests poll
// monitor.log before the monitor has created it.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The world's files without session.lock, which no backup carries.
std::vector<std::pair<std::string, std::string>> world_files(const fs::path& world) {
  // The name is compared as a whole, so a session.lock deeper in the tree would stay in the list.
  // Restored worlds and fixtures must both be stripped of it before they are compared.
  auto files = tree_contents(world);
  std::erase_if(files, [](const auto& file) { return file.first == "session.lock"; });
  return files;
}

// This helper and the next four fill in one field of an otherwise empty DashboardActions. Given to
// frame(), it stands for one click in one frame; the frames after it report nothing again.
ui::DashboardActions choose_style(ui::BackupStyle style) {
  ui::DashboardActions actions;
  actions.backup_style_chosen = style;
  return actions;
}
ui::DashboardActions press_stop() {
  ui::DashboardActions actions;
  actions.stop_monitor = true;
  return actions;
}
ui::DashboardActions press_start() {
  ui::DashboardActions actions;
  actions.start_monitor = true;
  return actions;
}
ui::DashboardActions ask_restore(ui::RestoreRequest request) {
  ui::DashboardActions actions;
  actions.restore_requested = std::move(request);
  return actions;
}
// The confirmation carries no request of its own. It acts on the one an earlier frame stored as
// pending, so ask_restore has to run in a frame before it.
ui::DashboardActions confirm() {
  ui::DashboardActions actions;
  actions.restore_confirmed = true;
  return actions;
}

// The scripted dashboard stores the view it is given before it hands back that frame's actions.
// The view of a frame therefore shows the state before those actions: tests check state() right
// after frame(action), but run one more frame before they look for the effect in last_view.
class AppStateTest : public AppHarness {
 protected:
  // A world with one restore point of its fixture content, then played on
  // (its files are those of the later session).
  ui::RestoreRequest world_with_restore_point(const std::string& name) {
    // The order matters: the snapshot must see the first fixture, and only then is the world
    // replaced. Later tests can tell a restored world from an untouched one because the two
    // fixtures differ.
    const fs::path world = add_world(name);
    auto point = create_snapshot(world, backups_, false, false);
    EXPECT_TRUE(point) << point.error().message;
    // The old files go first, since copying over them would leave behind files that the later
    // session no longer has.
    fs::remove_all(world);
    copy_fixture("worlds/small-after-session", world);
    return ui::RestoreRequest{*point, world, name};
  }

  // Also true when no monitor was ever started, so a test waits on it only after a start. The
  // record is dropped by the application's frames, which is why the wait goes through frames_until
  // and not a plain sleep.
  bool monitor_ended() { return !state().monitor; }

  // How many runs of the monitor have started.
  std::size_t started_lines() const {
    // Runs of one test share the same log, so a restart adds a second start line: a result of 2
    // means the monitor ran, ended and was started once more. With no log yet the count is 0.
    const std::string log = read_text(dir_ / "monitor.log");
    std::size_t count = 0;
    // Going on from at + 1 cannot count a line twice, because the search text does not overlap
    // itself.
    for (std::size_t at = log.find("Monitor started from the dashboard."); at != std::string::npos;
         at = log.find("Monitor started from the dashboard.", at + 1)) {
      ++count;
    }
    return count;
  }

  // A world whose backup takes a while: a sparse file of `size` bytes, read
  // and hashed like any other.
  // A world of `size` bytes in sparse region files of at most 1 GiB each
  // (Wine refuses to extend one file beyond the disk's free space).
  fs::path add_large_world(const std::string& name, std::uintmax_t size) {
    // With 16 GiB the loop writes sixteen files of 1 GiB, r.0.0.mca to r.15.0.mca; with 256 MiB it
    // writes one file of that size. A size of 0 gives a world with level.dat and an empty region
    // folder.
    const fs::path world = game_ / "saves" / name;
    write_file(world / "level.dat", "level");
    fs::create_directories(world / "region");
    constexpr std::uintmax_t kMostPerFile = std::uintmax_t{1} << 30;
    for (int index = 0; size > 0; ++index) {
      const std::uintmax_t part = std::min(size, kMostPerFile);
      const fs::path region = world / "region" / ("r." + std::to_string(index) + ".0.mca");
      { std::ofstream created(region); }
      // resize_file needs an existing file, so the stream above creates an empty one, and its
      // braces close it before the size changes. Nothing is written into the new length, which
      // keeps the file quick to make.
      fs::resize_file(region, part);
      size -= part;
    }
    return world;
  }

  // Frames until the monitor backs a world up (its catch-up at start).
  bool backup_under_way() {
    // The monitor is tested first because control can be reached only through it. The result is
    // false when no backup was seen within the default 20 seconds, so callers assert on it before
    // they rely on a running backup.
    return frames_until([&] { return state().monitor && state().monitor->control->activity().backing_up; });
  }
};

// The brand row names the system the program runs on.
TEST(SystemText, NamesTheRunningSystem) {
#if defined(_WIN32)
  // The two escaped bytes are the UTF-8 form of the middle dot. The space after them also ends the
  // hex escape, which would otherwise take in any hex digits that followed.
  EXPECT_EQ(app::system_text(), "Windows \xC2\xB7 Local + Drive");
#else
  EXPECT_EQ(app::system_text(), "Linux \xC2\xB7 Local + Drive");
#endif
}

// An empty saved style is what makes this a first start. The state still holds Separate as its
// working style, while the dialog's own choice stays empty until the user picks one.
TEST_F(AppStateTest, FirstStartShowsTheFirstRunDialogAndRunsNoMonitor) {
  add_world("Alpha");
  start(std::nullopt);
  EXPECT_TRUE(state().first_run_open);
  EXPECT_FALSE(monitor_thread_exists());
  EXPECT_FALSE(state().status.has_value());
  EXPECT_EQ(state().backup_style, BackupMode::Separate);
  EXPECT_EQ(state().cloud_status->get(), "Drive backup is off");

  frame();
  // This refers to the harness's stored view, which the next frame overwrites, so all checks
  // through it belong to this one frame.
  const ui::DashboardView& view = *dashboard_.last_view;
  EXPECT_TRUE(view.first_run_open);
  EXPECT_FALSE(view.first_run_choice.has_value());
  EXPECT_FALSE(view.monitor_running);
  EXPECT_FALSE(view.monitor_elapsed_seconds.has_value());
  EXPECT_EQ(view.mark, mark_);
  EXPECT_EQ(view.banner, banner_);
  EXPECT_EQ(view.game_folder_count, 1u);
  // The start-up rebuild is in before the first frame.
  ASSERT_EQ(view.worlds.size(), 1u);
  EXPECT_EQ(view.worlds[0].name, "Alpha");
  EXPECT_TRUE(view.worlds[0].available);
  // A monitor writes its start line to this file, so a missing file shows that none ran, beyond
  // the record being empty.
  EXPECT_FALSE(fs::exists(dir_ / "monitor.log"));
  EXPECT_EQ(repaint_requests_.back(), 1000ms);
}

TEST_F(AppStateTest, FirstRunConfirmationSavesTheChoiceAndStartsTheMonitor) {
  start(std::nullopt);
  // Confirming before a pick does nothing.
  ui::DashboardActions early;
  // A fresh DashboardActions for each step keeps an earlier click from being reported again in a
  // later frame.
  early.first_run_confirmed = true;
  frame(early);
  EXPECT_TRUE(state().first_run_open);
  EXPECT_FALSE(monitor_thread_exists());

  ui::DashboardActions pick;
  pick.first_run_choice_changed = ui::BackupStyle::Overwrite;
  frame(pick);
  // The pick was reported by this very frame, after its view was drawn, so the choice shows only
  // in the view of the next one.
  EXPECT_EQ(dashboard_.last_view->first_run_choice, std::nullopt);
  frame();
  EXPECT_EQ(dashboard_.last_view->first_run_choice, ui::BackupStyle::Overwrite);

  ui::DashboardActions save;
  save.first_run_confirmed = true;
  frame(save);
  EXPECT_FALSE(state().first_run_open);
  EXPECT_TRUE(monitor_thread_exists());
  EXPECT_EQ(state().monitor_style->get(), BackupMode::Overwrite);
  EXPECT_EQ(status_text(), "Monitor is running in the background.");
  // Reads the settings back from disk, in the temporary APPDATA folder of the harness, so this
  // proves the choice was saved and not just held in memory.
  EXPECT_EQ(load_settings().backup_mode, BackupMode::Overwrite);
  EXPECT_TRUE(sound_.plays.empty());
}

TEST_F(AppStateTest, SavedStyleStartsTheMonitorAtOnce) {
  start(BackupMode::Overwrite);
  EXPECT_FALSE(state().first_run_open);
  EXPECT_EQ(status_text(), "Monitor is running in the background.");
  EXPECT_TRUE(status_positive());
  EXPECT_EQ(state().monitor_style->get(), BackupMode::Overwrite);
  frame();
  EXPECT_TRUE(dashboard_.last_view->monitor_running);
  EXPECT_TRUE(dashboard_.last_view->monitor_elapsed_seconds.has_value());
  EXPECT_EQ(dashboard_.last_view->backup_style, ui::BackupStyle::Overwrite);
  // The monitor writes its log on its own thread, so the text is polled for while frames run. The
  // start line is checked once afterwards, which relies on it being written before the destination
  // line.
  ASSERT_TRUE(
      frames_until([&] { return read_text(dir_ / "monitor.log").find("Backup destination") != std::string::npos; }));
  EXPECT_NE(read_text(dir_ / "monitor.log").find("Monitor started from the dashboard."), std::string::npos);
}

TEST_F(AppStateTest, StoppingShowsStoppingUntilTheWorkerHasEnded) {
  start(BackupMode::Separate);
  frame(press_stop());
  // The status changes within the frame that reports the click, while the worker may still be
  // running. monitor_stopping covers the time until a later frame finds the worker ended.
  EXPECT_EQ(status_text(), "Stopping monitor…");
  EXPECT_TRUE(state().monitor_stopping);
  frame();
  // Still collected at most now; the view says stopping or stopped, never running.
  EXPECT_FALSE(dashboard_.last_view->monitor_running);

  ASSERT_TRUE(frames_until([&] { return monitor_ended(); }));
  EXPECT_EQ(status_text(), "Monitor is stopped.");
  EXPECT_TRUE(status_positive());
  // All that belongs to one run is cleared together: the start time, the stopping mark and the
  // style cell. Anything left over would show up as an elapsed time in the next view or be carried
  // into the next start.
  EXPECT_FALSE(state().monitor_started_at.has_value());
  EXPECT_FALSE(state().monitor_stopping);
  EXPECT_EQ(state().monitor_style, nullptr);
  frame();
  EXPECT_FALSE(dashboard_.last_view->monitor_elapsed_seconds.has_value());
  EXPECT_NE(read_text(dir_ / "monitor.log").find("Monitor stopped from the dashboard."), std::string::npos);

  // And it starts again.
  frame(press_start());
  EXPECT_TRUE(monitor_thread_exists());
  EXPECT_EQ(status_text(), "Monitor is running in the background.");
}

TEST_F(AppStateTest, AMonitorThatCannotStartShowsWhyInsteadOfStopped) {
  // The monitor still gets a saved style and is started, but finds nothing to watch and ends by
  // itself. Its error must win over the "Monitor is stopped." text that a normal end shows.
  auto no_game_folders = facts(BackupMode::Separate);
  no_game_folders.game_folders.clear();
  start(std::move(no_game_folders));
  ASSERT_TRUE(frames_until([&] { return monitor_ended(); }));
  EXPECT_EQ(status_text(), "ERROR: no Minecraft game folders found.");
  EXPECT_FALSE(status_positive());
  frame();
  EXPECT_FALSE(dashboard_.last_view->monitor_running);
}

TEST_F(AppStateTest, AStyleChangeReachesTheRunningMonitorWithoutARestart) {
  start(BackupMode::Separate);
  // Copies of both pointers are kept to compare identity later. The same cell and the same control
  // after the change prove that the running worker got the new style; a restart would have made
  // new ones.
  const auto cell = state().monitor_style;
  const auto control = state().monitor->control;
  frame(choose_style(ui::BackupStyle::Overwrite));
  EXPECT_EQ(status_text(), "Backup preference saved.");
  EXPECT_EQ(cell->get(), BackupMode::Overwrite);
  EXPECT_EQ(state().monitor_style, cell);
  EXPECT_EQ(state().monitor->control, control);
  EXPECT_FALSE(control->stop_requested());
  EXPECT_EQ(load_settings().backup_mode, BackupMode::Overwrite);
}

TEST_F(AppStateTest, APlaySessionAfterAStyleChangeIsBackedUpInTheNewStyle) {
  if (const auto reason = LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  const fs::path world = add_world("Played");
  start(BackupMode::Separate);
  frame(choose_style(ui::BackupStyle::Overwrite));

  // Stands in for the game by holding session.lock. The style was changed before this, so the
  // session begins and ends under the new style.
  auto game = LockHolder::start(world / "session.lock");
  ASSERT_NE(game, nullptr);
  // The lock must stay held until the monitor has logged it. Released sooner, the session could
  // fall between two polls, which are 50 ms apart, and go unnoticed.
  ASSERT_TRUE(
      frames_until([&] { return read_text(dir_ / "monitor.log").find("Detected active world") != std::string::npos; }));
  game->release();
  ASSERT_TRUE(
      frames_until([&] { return read_text(dir_ / "monitor.log").find("Backup complete") != std::string::npos; }));
  // The replace-previous style names its one restore point "latest".
  const auto points = files_below(backups_);
  // Exactly one match is required: zero would mean the backup kept the old style's naming, and the
  // exact file name also rules out a restore point of another world.
  EXPECT_EQ(std::count_if(points.begin(), points.end(),
                          [](const fs::path& file) { return file.filename() == "Played latest.ckp"; }),
            1);
}

// A region folder moved to another disk and linked back is not in the
// backups: the monitor's backup says so in its log, and the world's card
// says so once that restore point is in the catalogue.
TEST_F(AppStateTest, ALinkedFolderLeftOutOfTheBackupShowsInTheLogAndOnTheCard) {
  if (const auto reason = LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  const fs::path world = add_world("Linked");
  // The folder moves outside both the game folder and the backup folder, so its files can be
  // reached only through the link made next.
  fs::rename(world / "region", dir_ / "other-disk-region");
  // The result is an error that tests true on failure. Systems or accounts that may not create
  // links skip the test, as the rest has no meaning without one.
  if (const auto error = make_folder_link(dir_ / "other-disk-region", world / "region")) {
    GTEST_SKIP() << "no folder links here: " << error.message();
  }
  // The link is in place before the monitor starts, so no backup can hold the region folder as an
  // ordinary one.
  start(BackupMode::Separate);
  auto game = LockHolder::start(world / "session.lock");
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(
      frames_until([&] { return read_text(dir_ / "monitor.log").find("Detected active world") != std::string::npos; }));
  game->release();
  ASSERT_TRUE(
      frames_until([&] { return read_text(dir_ / "monitor.log").find("Backup complete") != std::string::npos; }));
  // The "] " before the path and the line end after the text tie the match to one whole message,
  // so the path cannot match inside a longer one.
  EXPECT_NE(read_text(dir_ / "monitor.log")
                .find("] " + path_to_lossy_utf8(world / "region") + " is a link: it is not in the backups\n"),
            std::string::npos)
      << read_text(dir_ / "monitor.log");
  clock_offset_ += 6s;  // the next rebuild of the catalogue
  ASSERT_TRUE(frames_until([&] {
    return !dashboard_.last_view->worlds.empty() && !dashboard_.last_view->worlds[0].links_left_out.empty();
  }));
  EXPECT_EQ(dashboard_.last_view->worlds[0].links_left_out, std::vector<std::string>{"region"});
}

TEST_F(AppStateTest, ConfirmingARestoreStopsTheMonitorAndRestoresTheWorld) {
  const ui::RestoreRequest request = world_with_restore_point("Keep");
  // The expected content comes from the fixture itself, because the world in the game folder
  // already holds the files of the later session.
  const auto original = tree_contents(fixture_path("worlds/small"));
  start(BackupMode::Separate);
  // The copied pointer keeps the control reachable after the state has dropped the monitor, so the
  // stop request can still be checked.
  const auto control = state().monitor->control;

  frame(ask_restore(request));
  EXPECT_EQ(state().pending_restore, request);
  frame();
  EXPECT_EQ(dashboard_.last_view->pending_restore, request);

  frame(confirm());
  EXPECT_EQ(status_text(), "Preparing the world for restore…");
  EXPECT_TRUE(status_positive());
  // One frame does the whole hand-over: the pending request is used up, the monitor is told to
  // stop and leaves the state, and the restore counts as running. Later frames only wait for its
  // result.
  EXPECT_FALSE(state().pending_restore.has_value());
  EXPECT_FALSE(monitor_thread_exists());
  EXPECT_TRUE(control->stop_requested());
  EXPECT_FALSE(state().monitor_started_at.has_value());
  EXPECT_EQ(state().monitor_style, nullptr);
  EXPECT_TRUE(state().restore_running);

  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  EXPECT_EQ(status_text(), "Backup restored to the original world.");
  EXPECT_TRUE(status_positive());
  // session.lock is left out on both sides. The fixture has its own, but a restore cannot bring it
  // back from a backup that does not carry it.
  auto restored = world_files(request.world);
  auto expected = original;
  std::erase_if(expected, [](const auto& file) { return file.first == "session.lock"; });
  EXPECT_EQ(restored, expected);
  EXPECT_NE(read_text(dir_ / "monitor.log").find("Restored "), std::string::npos);

  // The monitor that ran watches again, and its log says why it paused:
  // nobody pressed STOP.
  ASSERT_TRUE(frames_until([&] { return started_lines() == 2; }));
  EXPECT_TRUE(monitor_thread_exists());
  EXPECT_TRUE(dashboard_.last_view->monitor_running);
  // The restart must not replace the restore's result with its own "Monitor is running in the
  // background.", or the user would never see how the restore ended.
  EXPECT_EQ(status_text(), "Backup restored to the original world.");
  const std::string log = read_text(dir_ / "monitor.log");
  EXPECT_NE(log.find("Monitor paused for a restore; it watches again once the restore is done."), std::string::npos);
  EXPECT_EQ(log.find("Monitor stopped from the dashboard."), std::string::npos);
}

// A monitor that did not run before the restore is not started by it.
TEST_F(AppStateTest, AMonitorThatWasStoppedStaysStoppedAfterARestore) {
  const ui::RestoreRequest request = world_with_restore_point("Still");
  start(BackupMode::Separate);
  // The monitor is stopped and seen to end before the restore is asked for, so at the confirmation
  // there is no running monitor to bring back.
  frame(press_stop());
  ASSERT_TRUE(frames_until([&] { return monitor_ended(); }));
  frame(ask_restore(request));
  frame(confirm());
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  // These frames give a wrong restart time to show itself; checking straight after the restore
  // could pass too early.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FALSE(monitor_thread_exists());
  EXPECT_EQ(status_text(), "Backup restored to the original world.");
}

TEST_F(AppStateTest, ARestoreFailureShowsTheRestoresOwnText) {
  ui::RestoreRequest request = world_with_restore_point("Gone");
  // The file is removed after the request was built, so the request looks valid and the failure
  // comes from the restore itself, once it runs on its worker.
  fs::remove(request.restore_point);
  start(BackupMode::Separate);
  frame(ask_restore(request));
  frame(confirm());
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  EXPECT_EQ(status_text(), "the selected backup file is missing");
  EXPECT_FALSE(status_positive());
  // Refused, the restore still gives the watching back.
  EXPECT_TRUE(monitor_thread_exists());
  // The last view may have been drawn in the frame that restarted the monitor, before the restart
  // took effect. In that case the comma expression runs one more frame and looks again; otherwise
  // no extra frame is run.
  EXPECT_TRUE(dashboard_.last_view->monitor_running || (frame(), dashboard_.last_view->monitor_running));
}

// The dashboard's restore goes through the one judgement of what may be
// replaced: a world that holds the backup folder is refused, and says so.
TEST_F(AppStateTest, ARestoreOverAWorldThatHoldsTheBackupsIsRefusedWithTheReason) {
  ui::RestoreRequest request = world_with_restore_point("Holder");
  const fs::path inside = request.world / "backups";
  // The backups are moved into the world after the snapshot was made, so the restore point is real
  // and only its place causes the refusal.
  fs::rename(backups_, inside);
  // Carries the restore point over to the moved folder: a file a.ckp directly below the old backup
  // folder becomes backups/a.ckp inside the world.
  request.restore_point = inside / request.restore_point.lexically_relative(backups_);
  // Taken after the move, so it includes the backups. Starting without a saved style matters too:
  // a monitor could write a new backup into this folder and change the tree for reasons other than
  // the restore.
  const auto before = test::tree_contents(request.world);
  app::StartupFacts startup = facts(std::nullopt);
  startup.backup_folder = {inside, false};
  start(std::move(startup));
  frame(ask_restore(request));
  frame(confirm());
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  EXPECT_EQ(status_text(), path_to_lossy_utf8(request.world) + " holds the backup folder " +
                               path_to_lossy_utf8(inside) + "; name a world folder outside it");
  EXPECT_FALSE(status_positive());
  EXPECT_EQ(test::tree_contents(request.world), before);
}

TEST_F(AppStateTest, ARestoreResultRebuildsTheCatalogueAtOnce) {
  const ui::RestoreRequest request = world_with_restore_point("Fresh");
  // No monitor, whose catch-up backup would add a restore point of its own.
  start(std::nullopt);
  frame();
  ASSERT_EQ(dashboard_.last_view->worlds.size(), 1u);
  // This one is the restore point made by the helper. The restore adds a safety backup of the
  // content it replaces, so the count goes from 1 to 2.
  ASSERT_EQ(dashboard_.last_view->worlds[0].restore_points.size(), 1u);

  frame(ask_restore(request));
  frame(confirm());
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  // The safety backup shows up without waiting for the 5-second rebuild: the
  // clock does not move here.
  ASSERT_TRUE(frames_until([&] { return dashboard_.last_view->worlds[0].restore_points.size() == 2; }, 3s));
}

TEST_F(AppStateTest, TheCatalogueIsRebuiltOnAWorkerEveryFiveSeconds) {
  const fs::path world = add_world("Later");
  start(std::nullopt);
  frame();
  ASSERT_EQ(dashboard_.last_view->worlds.size(), 1u);
  EXPECT_TRUE(dashboard_.last_view->worlds[0].restore_points.empty());
  // Made directly in the backup folder, behind the application's back, so only a rebuild from disk
  // can bring it into the view.
  ASSERT_TRUE(create_snapshot(world, backups_, false, false));

  // Ten frames pass in far less than five seconds, so no rebuild is due, and the new restore point
  // must stay unseen.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_FALSE(app_->catalogue_refresh_running());
  EXPECT_TRUE(dashboard_.last_view->worlds[0].restore_points.empty());

  // Moves only the application's clock; 6 seconds is just past the interval. The timeout of
  // frames_until uses the real clock and is not shortened by this.
  clock_offset_ += 6s;
  frame();
  // The frame only started the rebuild; a later frame swaps it in.
  EXPECT_TRUE(app_->catalogue_refresh_running());
  ASSERT_TRUE(frames_until([&] { return dashboard_.last_view->worlds[0].restore_points.size() == 1; }, 5s));
  EXPECT_FALSE(app_->catalogue_refresh_running());
  // The ages are filled in from the files' times.
  ASSERT_TRUE(dashboard_.last_view->worlds[0].restore_points[0].age_seconds.has_value());
  EXPECT_GE(*dashboard_.last_view->worlds[0].restore_points[0].age_seconds, 0);
}

TEST_F(AppStateTest, WhileARestoreRunsStartDoesNothingAndClosingWaits) {
  const ui::RestoreRequest request = world_with_restore_point("Slow");
  // The restore function runs on a worker and captures the gate by value, so the shared pointer
  // keeps the gate alive for as long as either side needs it.
  auto gate = std::make_shared<Gate>();
  // The restore holds at its start until the test opens the gate.
  auto gated = services();
  // Only the beginning is held back. Once the gate opens, the real restore runs with the same
  // arguments, so the result and the files on disk are genuine.
  gated.restore = [gate](const fs::path& point, const fs::path& world, const fs::path& backups,
                         const RestoreOptions& options) {
    gate->wait();
    return restore_world(point, world, backups, options);
  };
  // start() builds its own services, so the changed ones have to go in through adopt, which still
  // waits for the first catalogue.
  adopt(std::make_unique<app::Application>(facts(BackupMode::Separate), mark_, banner_, std::move(gated)));

  frame(ask_restore(request));
  frame(confirm());
  ASSERT_TRUE(state().restore_running);
  // A copy of the whole status, so the check after the START click would notice a changed tone as
  // well as a changed text.
  const auto status_before = state().status;

  frame(press_start());
  EXPECT_FALSE(monitor_thread_exists());
  EXPECT_EQ(state().status, status_before);
  EXPECT_TRUE(dashboard_.last_view->restore_running);

  // Closing now keeps the window until the restore has ended.
  EXPECT_EQ(frame({}, app::FrameInput{true}), app::FrameOutcome::KeepOpen);
  // This frame carries no close request, yet the window must stay open with the restore still
  // running: the earlier request is remembered and waits.
  EXPECT_EQ(frame(), app::FrameOutcome::KeepOpen);
  EXPECT_TRUE(dashboard_.last_view->restore_running);

  gate->open();
  app::FrameOutcome outcome = app::FrameOutcome::KeepOpen;
  // frames_until throws away the outcome of its own idle frames, so the condition runs a frame
  // itself and keeps the answer. Close may first be given to an idle frame; the test then counts
  // on the next frame giving it again.
  ASSERT_TRUE(frames_until([&] {
    outcome = app_->frame();
    return outcome == app::FrameOutcome::Close;
  }));
  EXPECT_EQ(status_text(), "Backup restored to the original world.");
  // Nothing was left aside or half-staged next to the world.
  for (const auto& entry : fs::directory_iterator(request.world.parent_path())) {
    // A name that begins with a dot next to the world would be a leftover of the restore's working
    // folders. Directory entries have non-empty names, so front() is valid here.
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
  EXPECT_TRUE(app_->shut_down(1s));
}

TEST_F(AppStateTest, ClosingOtherwiseStopsTheMonitorAndClosesAtOnce) {
  start(BackupMode::Separate);
  const auto control = state().monitor->control;
  // The game folder holds no world here, so no backup can be running and nothing holds the close
  // back.
  EXPECT_EQ(frame({}, app::FrameInput{true}), app::FrameOutcome::Close);
  EXPECT_TRUE(control->stop_requested());
  EXPECT_TRUE(app_->shut_down(1s));
  EXPECT_NE(read_text(dir_ / "monitor.log").find("Monitor stopped from the dashboard."), std::string::npos);
}

// Closing the window while a backup runs finishes that backup: the window
// says so and closes once the restore point is there.
TEST_F(AppStateTest, ClosingWhileABackupRunsFinishesItFirst) {
  // 256 MiB in a single region file, meant to keep the catch-up backup busy long enough for the
  // close request to arrive while it runs.
  add_large_world("Big", std::uintmax_t{256} << 20);
  start(BackupMode::Separate);
  ASSERT_TRUE(backup_under_way());
  EXPECT_EQ(frame({}, app::FrameInput{true}), app::FrameOutcome::KeepOpen);
  EXPECT_EQ(status_text(), "Finishing the backup of Big…");
  EXPECT_TRUE(status_positive());
  app::FrameOutcome outcome = app::FrameOutcome::KeepOpen;
  // The limit is 120 seconds instead of the usual 20, because this backup has to run to its end,
  // also on a slow disk.
  ASSERT_TRUE(frames_until(
      [&] {
        outcome = app_->frame();
        return outcome == app::FrameOutcome::Close;
      },
      120s));
  EXPECT_TRUE(app_->shut_down(1s));
  const std::string log = read_text(dir_ / "monitor.log");
  EXPECT_NE(log.find("Backup complete: " + path_to_lossy_utf8(game_ / "saves" / "Big")), std::string::npos) << log;
  EXPECT_NE(log.find("Monitor stopped from the dashboard."), std::string::npos);
}

// A second close asks whether to stop the backup; keeping it changes
// nothing, stopping it ends it at once and closes.
TEST_F(AppStateTest, ASecondCloseAsksWhetherToStopTheBackup) {
  // 16 GiB in sixteen files. The backup must outlast several prompts and frames here, and because
  // it is stopped in the end, its full length is never waited for.
  add_large_world("Huge", std::uintmax_t{16} << 30);
  start(BackupMode::Separate);
  ASSERT_TRUE(backup_under_way());
  EXPECT_EQ(frame({}, app::FrameInput{true}), app::FrameOutcome::KeepOpen);
  EXPECT_FALSE(dashboard_.last_view->prompt.has_value());
  // The first request only started the wait. This second one opens the prompt, but after the
  // frame's view was drawn, so one more frame is needed to see it.
  EXPECT_EQ(frame({}, app::FrameInput{true}), app::FrameOutcome::KeepOpen);
  frame();
  ASSERT_TRUE(dashboard_.last_view->prompt.has_value());
  EXPECT_EQ(*dashboard_.last_view->prompt,
            (ui::Prompt{"Stop the backup?",
                        "The backup of Huge is not finished. Stop it and close? It is made again when Cairnkeep "
                        "watches again.",
                        "Keep backing up", "Stop and close"}));

  // Declining takes back the question and leaves the worker alone: the prompt is gone from the
  // next view while the activity still names a backup.
  ui::DashboardActions keep;
  keep.prompt_kept = true;
  EXPECT_EQ(frame(keep), app::FrameOutcome::KeepOpen);
  frame();
  EXPECT_FALSE(dashboard_.last_view->prompt.has_value());
  EXPECT_TRUE(state().monitor->control->activity().backing_up.has_value()) << "the backup goes on";

  // After the refusal one more close request is enough to ask again; it need not be made twice.
  // The answer can follow in the next frame because the prompt is already in the state.
  EXPECT_EQ(frame({}, app::FrameInput{true}), app::FrameOutcome::KeepOpen);
  ui::DashboardActions stop;
  stop.prompt_confirmed = true;
  frame(stop);
  app::FrameOutcome outcome = app::FrameOutcome::KeepOpen;
  // The time is taken after the frame that reported the answer. Closing within 5 seconds of it
  // shows that the backup was cut short, and the log line below confirms it was not completed.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(frames_until([&] {
    outcome = app_->frame();
    return outcome == app::FrameOutcome::Close;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_TRUE(app_->shut_down(1s));
  const std::string log = read_text(dir_ / "monitor.log");
  EXPECT_NE(log.find("Backup stopped before it was complete: " + path_to_lossy_utf8(game_ / "saves" / "Huge")),
            std::string::npos)
      << log;
}

// STOP while the game holds a world asks first; "Keep watching" keeps the
// monitor, "Stop watching" stops it.
TEST_F(AppStateTest, StopWhileAWorldIsPlayedAsksFirst) {
  if (const auto reason = LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  const fs::path world = add_world("Played");
  // The lock is held before the monitor starts, so the world is in use from the monitor's first
  // look at it.
  auto game = LockHolder::start(world / "session.lock");
  ASSERT_NE(game, nullptr);
  start(BackupMode::Separate);
  // STOP asks only when the monitor itself knows of a world in use, so the test waits for its
  // activity to list one. A click before that would stop it without a question.
  ASSERT_TRUE(frames_until([&] { return !state().monitor->control->activity().in_use.empty(); }));

  frame(press_stop());
  frame();
  ASSERT_TRUE(dashboard_.last_view->prompt.has_value());
  EXPECT_EQ(*dashboard_.last_view->prompt,
            (ui::Prompt{"Stop watching?",
                        "Played is being played. Stop watching? Its session will be backed up when Cairnkeep "
                        "watches again.",
                        "Keep watching", "Stop watching"}));
  // Asking is not stopping: nothing has been requested of the worker until the prompt is
  // confirmed.
  EXPECT_FALSE(state().monitor_stopping);

  ui::DashboardActions keep;
  keep.prompt_kept = true;
  frame(keep);
  frame();
  EXPECT_FALSE(dashboard_.last_view->prompt.has_value());
  EXPECT_TRUE(dashboard_.last_view->monitor_running);

  // The click opens the prompt in the state, so the confirmation can come in the very next frame,
  // without a frame in between to show it.
  frame(press_stop());
  ui::DashboardActions stop;
  stop.prompt_confirmed = true;
  frame(stop);
  EXPECT_EQ(status_text(), "Stopping monitor…");
  ASSERT_TRUE(frames_until([&] { return monitor_ended(); }));
  EXPECT_EQ(status_text(), "Monitor is stopped.");
}

// A monitor of the same game folder elsewhere on the machine keeps this one
// from starting; the status names it.
TEST_F(AppStateTest, AMonitorOfTheSameGameFolderElsewhereIsTheStatus) {
  add_world("Shared");
  const MonitorHolder other{31337, "cairnkeep-cli monitor", 1767100000};
  // Takes the lock for the same game folder under another holder's details. The variable stays in
  // scope to the end of the test, so the application's monitor meets a lock that is still held.
  auto held = MonitorLock::acquire({game_}, other);
  ASSERT_TRUE(held) << held.error().message;
  start(BackupMode::Separate);
  ASSERT_TRUE(frames_until([&] { return monitor_ended(); }));
  const std::string expected = "ERROR: another monitor already watches " + path_to_lossy_utf8(game_) +
                               ": process 31337 (cairnkeep-cli monitor, started ";
  // rfind from position 0 can match only at the start, so this is a prefix check. The expected
  // text ends before the start time, whose written form is left open here.
  EXPECT_EQ(status_text().rfind(expected, 0), 0u) << status_text();
  EXPECT_FALSE(status_positive());
  EXPECT_FALSE(dashboard_.last_view->monitor_running);
}

TEST_F(AppStateTest, ASecondRestoreIsNotStartedWhileOneRuns) {
  const ui::RestoreRequest request = world_with_restore_point("Twice");
  auto gate = std::make_shared<Gate>();
  // Counted on the restore's worker and read on the test thread, so it is atomic, and shared so
  // that it lives as long as the function that captures it.
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto gated = services();
  gated.restore = [gate, calls](const fs::path& point, const fs::path& world, const fs::path& backups,
                                const RestoreOptions& options) {
    ++*calls;
    gate->wait();
    return restore_world(point, world, backups, options);
  };
  adopt(std::make_unique<app::Application>(facts(BackupMode::Separate), mark_, banner_, std::move(gated)));
  frame(ask_restore(request));
  frame(confirm());
  // The first restore is held at the gate, so this second request and its confirmation surely
  // arrive while it runs. Neither may stay pending, or it could start once the first has ended.
  frame(ask_restore(request));
  frame(confirm());
  EXPECT_FALSE(state().pending_restore.has_value());
  gate->open();
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }));
  EXPECT_EQ(calls->load(), 1);
  EXPECT_EQ(status_text(), "Backup restored to the original world.");
}

TEST_F(AppStateTest, SelectionAndCancel) {
  const fs::path world = add_world("Pick");
  start(std::nullopt);
  ui::DashboardActions select;
  select.world_selected = world;
  frame(select);
  frame();
  EXPECT_EQ(dashboard_.last_view->selected_world, world);
  ui::DashboardActions close;
  close.selection_closed = true;
  frame(close);
  EXPECT_FALSE(state().selected_world.has_value());

  // The restore point named here does not exist. Asking only stores the request, and cancelling
  // drops it before a restore could look for the file.
  frame(ask_restore({world / "x.ckp", world, "Pick"}));
  ui::DashboardActions cancel;
  cancel.restore_cancelled = true;
  frame(cancel);
  EXPECT_FALSE(state().pending_restore.has_value());
  EXPECT_FALSE(state().restore_running);
}

TEST_F(AppStateTest, BackupsInTheTemporaryFolderAreAnnouncedWithTheFolder) {
  const fs::path temporary_backups = dir_ / "tmp" / "Minecraft World Backups";
  for (const std::optional<BackupMode> saved : {std::optional<BackupMode>{}, std::optional(BackupMode::Separate)}) {
    auto fallback = facts(saved);
    // Without a configured folder the temporary one counts as a fallback and not as the user's
    // choice, which is what the announcement is about.
    fallback.config.backup_dir.reset();
    fallback.backup_folder = {temporary_backups, true};
    start(std::move(fallback));
    SCOPED_TRACE(saved ? "saved style" : "first run");
    // For the saved style this also shows precedence: the monitor starts, but the warning about
    // the folder is what the status shows.
    EXPECT_FALSE(status_positive());
    EXPECT_NE(status_text().find(path_to_lossy_utf8(temporary_backups)), std::string::npos) << status_text();
    EXPECT_NE(status_text().find("backup_dir"), std::string::npos);
    EXPECT_NE(status_text().find(path_to_lossy_utf8(settings_file_path())), std::string::npos);
    // Ends this application before the next is built. adopt alone would destroy the old one only
    // after the new one exists, and two would share the same folders for a moment.
    app_.reset();
  }
}

TEST_F(AppStateTest, StartUpFactsFallBackToTheTemporaryFolderWithoutAHome) {
  // Covers the variables of both Windows and Linux, so one list serves either system; unsetting
  // those that a system does not use changes nothing there. APPDATA keeps the value from SetUp.
  for (const char* name : {"USERPROFILE", "HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    env_.unset(name);
  }
  const app::StartupFacts without_home = app::gather_startup_facts();
  EXPECT_TRUE(without_home.backup_folder.in_temporary_folder);
  EXPECT_EQ(without_home.backup_folder.path.filename(), "Minecraft World Backups");

  // A folder in the saved settings is used even though no home can be found, so the fallback is
  // for a missing setting only.
  Config config;
  config.backup_dir = backups_;
  ASSERT_TRUE(save_settings(config));
  const app::StartupFacts with_folder = app::gather_startup_facts();
  EXPECT_FALSE(with_folder.backup_folder.in_temporary_folder);
  EXPECT_EQ(with_folder.backup_folder.path, backups_);
}

// The sound toggle and the backup style save only what they change: what
// was edited in the file meanwhile (by hand, with `cairnkeep-cli config
// set`) stays.
TEST_F(AppStateTest, SavingAChoiceKeepsWhatTheFileGainedMeanwhile) {
  Config at_start;
  at_start.backup_dir = backups_;
  at_start.backup_mode = BackupMode::Separate;
  at_start.retention.keep_daily = 7;
  ASSERT_TRUE(save_settings(at_start));
  // The application starts from the first version of the file. Writing its whole copy back later
  // would undo the edits that follow, which is what the final comparison would catch.
  start(app::gather_startup_facts());

  Config edited = at_start;
  edited.backup_dir = dir_ / "elsewhere";
  // The rules not named here take their default values, so the keep_daily of 7 is gone from the
  // file and must not return.
  edited.retention = RetentionPolicy{.keep_last = 2};
  ASSERT_TRUE(save_settings(edited));
  // The field carries the new setting itself, not a request to flip it: false means the sound is
  // now off.
  frame(ui::DashboardActions{.sound_toggled = false});
  frame(choose_style(ui::BackupStyle::Overwrite));

  Config expected = edited;
  expected.sound_enabled = false;
  expected.backup_mode = BackupMode::Overwrite;
  EXPECT_EQ(load_settings(), expected);
}

// A value beyond the four original keys that cannot be used is ignored
// alone; the dashboard says so in its status and the monitor log has it.
TEST_F(AppStateTest, AnIgnoredSettingsValueIsShownAndLogged) {
  test::write_file(dir_ / "appdata" / "Quillmoor" / "config.json",
                   "{\n  \"backup_mode\": \"separate\",\n  \"retention\": {\"keep_dayly\": 7}\n}");
  app::StartupFacts startup = app::gather_startup_facts();
  ASSERT_EQ(startup.config.backup_mode, BackupMode::Separate) << "the rest of the file still holds";
  // The facts gathered from the machine would name its own folders. These are replaced by the
  // test's, while the configuration and its warning stay as read from the file.
  startup.game_folders = {game_};
  startup.backup_folder = {backups_, false};
  start(std::move(startup));
  // The log gets the full path and a complete sentence; the status gets a shorter form that begins
  // with the bare file name. Both give the same position and reason, so a change of wording has to
  // be made in both.
  const std::string warning = "the settings file " + path_to_lossy_utf8(settings_file_path()) +
                              " has a value that cannot be used, at line 3, column 3: retention must be an object of "
                              "keep_last, keep_hourly, keep_daily, keep_weekly and keep_monthly, each a whole number; "
                              "it is ignored";
  EXPECT_EQ(status_text(),
            "config.json, line 3, column 3: retention must be an object of keep_last, keep_hourly, keep_daily, "
            "keep_weekly and keep_monthly, each a whole number; it is ignored");
  EXPECT_FALSE(status_positive());
  EXPECT_NE(read_text(dir_ / "monitor.log").find("] warning: " + warning + "\n"), std::string::npos)
      << read_text(dir_ / "monitor.log");
}

}  // namespace
}  // namespace ck::test

// The cloud place with off-site copies: the provider of this build against a
// real folder target, through the application as the dashboard drives it
// (the dialog's check, the sync worker's texts, a restore from the off-site
// copy after the backup folder is lost); the offline provider's refusals;
// and the sync worker's cadence.
#include "app/cloud.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "offsite/offsite_layout.hpp"
#include "storage/snapshot.hpp"
#include "tests/app/app_harness.hpp"
#include "tests/support/lock_holder.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A provider whose passes answer from a script, for the worker's cadence.
class ScriptedProvider final : public app::CloudProvider {
 public:
  app::CloudSyncPass sync_local_backups(const fs::path&, const app::CloudTarget&, app::CloudProgress& progress,
                                        const StopFlag&, LogSink*) override {
    progress.set({"upload", 1, 2});
    const std::lock_guard lock(mutex_);
    times.push_back(std::chrono::steady_clock::now());
    const std::size_t pass = times.size() - 1;
    if (pass < answers.size()) return answers[pass];
    return app::CloudSyncPass{"done", false, nullptr};
  }
  app::OffsiteListing known_listing(const fs::path&, const app::CloudTarget&) override { return nullptr; }
  Result<ui::RestoreRequest> download_for_restore(const ui::RestoreRequest&, const fs::path&,
                                                  const app::CloudTarget&) override {
    return fail(app::kCloudNotIncluded);
  }
  Status check_target(const app::CloudTarget&, const fs::path&) override { return ok(); }
  std::size_t passes() const {
    const std::lock_guard lock(mutex_);
    return times.size();
  }
  std::vector<app::CloudSyncPass> answers;
  std::vector<std::chrono::steady_clock::time_point> times;

 private:
  mutable std::mutex mutex_;
};

TEST(OfflineCloudProvider, DeclinesEverything) {
  app::OfflineCloudProvider provider;
  app::CloudProgress progress;
  StopFlag stop;
  const auto pass = provider.sync_local_backups("backups", {}, progress, stop, nullptr);
  EXPECT_EQ(pass.status, "Waiting to sync: Cloud storage is not included in the offline edition.");
  auto downloaded = provider.download_for_restore({"p.ckp", "w", "W"}, "backups", {});
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().message, "Cloud storage is not included in the offline edition.");
}

app::CloudSyncSettings sync_settings(std::shared_ptr<app::CloudProvider> provider) {
  app::CloudSyncSettings settings;
  settings.provider = std::move(provider);
  settings.backup_folder = "backups";
  settings.target.target = "/somewhere";
  settings.status = std::make_shared<app::SharedText>(app::kCloudStatusOff);
  settings.progress = std::make_shared<app::CloudProgress>();
  settings.round = 1ms;
  return settings;
}

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

TEST(CloudSyncWorker, SyncNowCutsTheWaitShortAndStopEndsIt) {
  auto provider = std::make_shared<ScriptedProvider>();
  auto quick = sync_settings(provider);
  quick.wait_rounds = 60;
  quick.round = 20ms;
  app::CloudSyncHandle nudged = app::start_cloud_sync_worker(quick);
  ASSERT_TRUE(eventually([&] { return provider->passes() == 1; }));
  nudged.sync_now->store(true);
  // Without the nudge the next pass would come after 60 × 20 ms = 1.2 s.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return provider->passes() >= 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 600ms);
  EXPECT_FALSE(nudged.sync_now->load());
  EXPECT_EQ(quick.status->get(), "done");
  nudged.stop->request();
  EXPECT_TRUE(eventually([&] { return nudged.worker.finished(); }));
}

// A pass that leaves something waits twice as long as the one before it,
// up to the longest wait; one that leaves nothing goes back to the cadence.
TEST(CloudSyncWorker, WaitingPassesBackOff) {
  auto provider = std::make_shared<ScriptedProvider>();
  const app::CloudSyncPass waiting{"Waiting to sync: x cannot be reached (offline?): no", true, nullptr};
  provider->answers = {waiting, waiting, waiting, waiting, {"x is up to date", false, nullptr}};
  auto settings = sync_settings(provider);
  settings.wait_rounds = 4;
  settings.longest_wait_rounds = 12;
  settings.round = 10ms;
  app::CloudSyncHandle sync = app::start_cloud_sync_worker(settings);
  ASSERT_TRUE(eventually([&] { return provider->passes() >= 7; }));
  sync.stop->request();
  ASSERT_TRUE(eventually([&] { return sync.worker.finished(); }));
  std::vector<double> gaps;  // in rounds
  for (std::size_t i = 1; i < 7; ++i) {
    gaps.push_back(std::chrono::duration<double>(provider->times[i] - provider->times[i - 1]) / 10ms);
  }
  // After the waiting passes: 4, 8, 12 (the longest), 12; after the clean one 4, 4.
  const double expected[] = {4, 8, 12, 12, 4, 4};
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    EXPECT_GE(gaps[i], expected[i] * 0.9) << "gap " << i;
    EXPECT_LT(gaps[i], expected[i] * 0.9 + 8) << "gap " << i;  // a loaded machine may add a few rounds
  }
}

class OffsiteApp : public AppHarness {
 protected:
  fs::path offsite_ = dir_ / "offsite";
  fs::path world_;

  void SetUp() override {
    AppHarness::SetUp();
    fs::create_directories(offsite_);
    world_ = add_world("Offsite World");
  }
  app::StartupFacts with_target(std::optional<std::string> target) {
    auto startup = facts(BackupMode::Separate);
    startup.config.offsite.target = std::move(target);
    return startup;
  }
  app::AppServices fast() {
    auto quick = services();
    quick.cloud_sync_round = 20ms;
    return quick;
  }
  std::string cloud_status() const { return state().cloud_status->get(); }
  std::string offsite_text() const { return offsite_.string(); }
};

TEST_F(OffsiteApp, WithoutATargetDriveBackupIsOffAndNoWorkerRuns) {
  start(BackupMode::Separate);
  frame();
  EXPECT_EQ(cloud_status(), "Drive backup is off");
  EXPECT_FALSE(state().cloud_sync.has_value());
  ASSERT_TRUE(dashboard_.last_view);
  EXPECT_EQ(dashboard_.last_view->offsite_status, "Drive backup is off");
  EXPECT_FALSE(dashboard_.last_view->offsite_configured);
}

// The dialog's target is checked with a write before it is kept; then the
// worker sends the backups, and once nothing is left the chip says so.
TEST_F(OffsiteApp, ATargetSetInTheDialogIsCheckedSavedAndSynced) {
  ASSERT_TRUE(create_snapshot(world_, backups_, false, false));
  adopt(std::make_unique<app::Application>(facts(BackupMode::Separate), mark_, banner_, fast()));
  frame(ui::DashboardActions{.offsite_dialog_opened = true});
  EXPECT_TRUE(state().offsite_dialog_open);

  const fs::path unplugged = dir_ / "unplugged";
  frame(ui::DashboardActions{.offsite_draft_changed = unplugged.string(), .offsite_target_submitted = true});
  ASSERT_TRUE(frames_until([&] { return !state().offsite_check.has_value(); }));
  ASSERT_TRUE(state().offsite_message);
  EXPECT_EQ(state().offsite_message->text, "Could not use " + unplugged.string() + ": the folder " +
                                               unplugged.string() + " is not there; is its disk connected?");
  EXPECT_FALSE(state().offsite_message->positive);
  EXPECT_FALSE(load_settings().offsite.target);
  EXPECT_FALSE(state().cloud_sync.has_value());

  frame(ui::DashboardActions{.offsite_draft_changed = offsite_text(), .offsite_target_submitted = true});
  ASSERT_TRUE(frames_until([&] { return !state().offsite_check.has_value(); }));
  EXPECT_EQ(state().offsite_message->text, "Off-site copies go to " + offsite_text() + ".");
  EXPECT_EQ(load_settings().offsite.target, offsite_text());
  ASSERT_TRUE(frames_until([&] { return cloud_status() == "Uploaded 1 backup file(s)"; }));
  EXPECT_TRUE(dashboard_.last_view->offsite_configured);
  frame(ui::DashboardActions{.sync_now = true});
  ASSERT_TRUE(frames_until([&] { return cloud_status() == offsite_text() + " is up to date"; }));
  frame(ui::DashboardActions{.offsite_dialog_closed = true});
  EXPECT_FALSE(state().offsite_dialog_open);
}

// A finished backup wakes the sync, which sends it long before the next pass
// would come.
TEST_F(OffsiteApp, EachBackupIsSentSoonAfter) {
  auto slow = fast();
  slow.cloud_sync_round = 10s;  // the cadence alone would wait 10 minutes
  adopt(std::make_unique<app::Application>(with_target(offsite_text()), mark_, banner_, std::move(slow)));
  ASSERT_TRUE(frames_until([&] { return cloud_status() == offsite_text() + " is up to date"; }));
  // A play session: the game holds the world, then lets it go.
  if (const std::string why = LockHolder::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
  {
    auto game = LockHolder::start(world_ / "session.lock");
    ASSERT_TRUE(game);
    ASSERT_TRUE(frames_until(
        [&] { return read_file(dir_ / "monitor.log").find("Detected active world") != std::string::npos; }));
  }
  ASSERT_TRUE(frames_until([&] { return cloud_status() == "Uploaded 1 backup file(s)"; }, 60s));
  EXPECT_EQ(offsite::TargetFileKind::Manifest,
            offsite::classify_target_file(*offsite::relative_text(files_below(offsite_).back(), offsite_)));
}

// The backup folder lost: the world's restore points are listed as off-site
// ones; restoring one downloads it, and the restore asks for confirmation
// and then runs as every restore does.
TEST_F(OffsiteApp, ARestorePointOnlyOffSiteIsDownloadedThenRestoredAfterConfirmation) {
  const auto point = create_snapshot(world_, backups_, false, false);
  ASSERT_TRUE(point);
  const auto saved = tree_contents(world_);
  adopt(std::make_unique<app::Application>(with_target(offsite_text()), mark_, banner_, fast()));
  ASSERT_TRUE(frames_until([&] { return cloud_status() == "Uploaded 1 backup file(s)"; }));
  frame(ui::DashboardActions{.stop_monitor = true});
  ASSERT_TRUE(frames_until([&] { return !state().monitor.has_value(); }));

  // Windows refuses to delete a file that is open: the sync worker's lock
  // while a pass runs. A person tries again, so does the test.
  ASSERT_TRUE(frames_until([&] {
    std::error_code error;
    fs::remove_all(backups_, error);
    return !error;
  }));
  write_file(world_ / "level.dat", "ruined");
  frame(ui::DashboardActions{.sync_now = true});
  // The next rebuild lists it, marked, at the place it will have here.
  clock_offset_ += 10s;
  ASSERT_TRUE(frames_until([&] {
    const auto& cards = dashboard_.last_view->worlds;
    return !cards.empty() && !cards.front().restore_points.empty() && cards.front().restore_points.front().offsite;
  }));
  const ui::RestorePointRow row = dashboard_.last_view->worlds.front().restore_points.front();
  EXPECT_EQ(row.file, *point);
  EXPECT_FALSE(fs::exists(*point));

  frame(ui::DashboardActions{.cloud_restore_requested = ui::RestoreRequest{row.file, world_, "Offsite World"}});
  EXPECT_EQ(status_text(), "Downloading and verifying the Drive backup…");
  ASSERT_TRUE(frames_until([&] { return !state().cloud_download_running; }));
  EXPECT_EQ(status_text(), "Drive backup downloaded and verified. Confirm the restore to continue.");
  ASSERT_TRUE(state().pending_restore);
  EXPECT_EQ(state().pending_restore->restore_point, *point);
  EXPECT_TRUE(fs::exists(*point));
  frame(ui::DashboardActions{.restore_confirmed = true});
  ASSERT_TRUE(frames_until([&] { return !state().restore_running; }, 60s));
  EXPECT_EQ(status_text(), "Backup restored to the original world.");
  auto restored = tree_contents(world_);
  std::erase_if(restored, [](const auto& file) { return file.first == "session.lock"; });
  auto expected = saved;
  std::erase_if(expected, [](const auto& file) { return file.first == "session.lock"; });
  EXPECT_EQ(restored, expected);
}

TEST_F(OffsiteApp, TurningItOffStopsTheWorkerAndKeepsTheCopies) {
  ASSERT_TRUE(create_snapshot(world_, backups_, false, false));
  adopt(std::make_unique<app::Application>(with_target(offsite_text()), mark_, banner_, fast()));
  ASSERT_TRUE(frames_until([&] { return cloud_status() == "Uploaded 1 backup file(s)"; }));
  frame(ui::DashboardActions{.offsite_dialog_opened = true});
  frame(ui::DashboardActions{.offsite_turned_off = true});
  ASSERT_TRUE(frames_until([&] { return !state().cloud_sync.has_value(); }));
  EXPECT_EQ(cloud_status(), "Drive backup is off");
  EXPECT_FALSE(load_settings().offsite.target);
  EXPECT_FALSE(files_below(offsite_).empty());
}

}  // namespace
}  // namespace ck::test

// The cloud paths of the offline edition: the provider's refusal, the
// download path's texts in the frame, and the sync worker's cadence and texts.
#include "app/cloud.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/app/app_harness.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A provider whose download waits until released, and whose sync answers
// from a script.
class ScriptedProvider final : public app::CloudProvider {
 public:
  Result<std::size_t> sync_local_backups(const fs::path&, app::CloudProgress& progress) override {
    progress.set({"uploading", 1, 2});
    const int pass = passes++;
    if (pass < static_cast<int>(answers.size())) return answers[static_cast<std::size_t>(pass)];
    return std::size_t{0};
  }
  Result<ui::RestoreRequest> download_for_restore(const fs::path&) override {
    std::unique_lock lock(mutex_);
    released_cv_.wait(lock, [this] { return released_; });
    return fail(app::kCloudNotIncluded);
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }
  std::vector<Result<std::size_t>> answers;
  std::atomic<int> passes{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

TEST(OfflineCloudProvider, DeclinesBothOperations) {
  app::OfflineCloudProvider provider;
  app::CloudProgress progress;
  auto synced = provider.sync_local_backups("backups", progress);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().message, "Cloud storage is not included in the offline edition.");
  auto downloaded = provider.download_for_restore("backups");
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().message, "Cloud storage is not included in the offline edition.");
}

class CloudDownloadTest : public AppHarness {};

TEST_F(CloudDownloadTest, ARequestEndsInTheOfflineTextAndOpensNoDialog) {
  start(BackupMode::Separate);
  frame(ui::DashboardActions{.cloud_restore_requested = true});
  EXPECT_EQ(status_text(), "Downloading and verifying the Drive backup…");
  EXPECT_TRUE(status_positive());
  ASSERT_TRUE(frames_until([&] { return !state().cloud_download_running; }));
  EXPECT_EQ(status_text(), "Could not prepare Drive backup: Cloud storage is not included in the offline edition.");
  EXPECT_FALSE(status_positive());
  EXPECT_FALSE(state().pending_restore.has_value());
  EXPECT_FALSE(state().cloud_download_results.has_value());
  EXPECT_EQ(state().cloud_status->get(), "Drive backup is off");
}

TEST_F(CloudDownloadTest, ASecondRequestWhileOneRunsIsDropped) {
  auto provider = std::make_shared<ScriptedProvider>();
  auto with_provider = services();
  with_provider.cloud = provider;
  adopt(std::make_unique<app::Application>(facts(BackupMode::Separate), mark_, banner_, std::move(with_provider)));
  frame(ui::DashboardActions{.cloud_restore_requested = true});
  // A status that no worker replaces, so that a second "Downloading…" would show.
  frame(ui::DashboardActions{.backup_style_chosen = ui::BackupStyle::Overwrite});
  EXPECT_EQ(status_text(), "Backup preference saved.");
  frame(ui::DashboardActions{.cloud_restore_requested = true});
  // Dropped: the status is not set again.
  EXPECT_EQ(status_text(), "Backup preference saved.");
  EXPECT_TRUE(state().cloud_download_running);
  provider->release();
  ASSERT_TRUE(frames_until([&] { return !state().cloud_download_running; }));
  EXPECT_EQ(status_text(), "Could not prepare Drive backup: Cloud storage is not included in the offline edition.");
}

app::CloudSyncSettings sync_settings(std::shared_ptr<app::CloudProvider> provider) {
  app::CloudSyncSettings settings;
  settings.provider = std::move(provider);
  settings.backup_folder = "backups";
  settings.status = std::make_shared<app::SharedText>(app::kCloudStatusOff);
  settings.progress = std::make_shared<app::CloudProgress>();
  settings.round = 1ms;
  return settings;
}

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

TEST(CloudSyncWorker, StatusTextsFollowTheProvidersAnswers) {
  struct Case {
    Result<std::size_t> answer;
    const char* status;
  };
  const Case cases[] = {
      {fail(app::kCloudNotIncluded), "Waiting to sync: Cloud storage is not included in the offline edition."},
      {std::size_t{3}, "Uploaded 3 backup file(s)"},
      {std::size_t{0}, "Google Drive is up to date"},
  };
  for (const auto& c : cases) {
    auto provider = std::make_shared<ScriptedProvider>();
    provider->answers = {c.answer};
    auto settings = sync_settings(provider);
    settings.wait_rounds = 1000000;  // one pass only, then the long wait
    const auto status = settings.status;
    const auto progress = settings.progress;
    app::CloudSyncHandle sync = app::start_cloud_sync(settings);
    ASSERT_TRUE(eventually([&] { return provider->passes.load() == 1 && status->get() != app::kCloudStatusOff; }));
    EXPECT_EQ(status->get(), c.status);
    // The pass reset the progress before the provider filled it in.
    EXPECT_EQ(progress->get(), (app::CloudProgressValue{"uploading", 1, 2}));
    sync.stop->store(true);
    EXPECT_TRUE(eventually([&] { return sync.worker.finished(); }));
  }
}

TEST(CloudSyncWorker, SyncNowCutsTheWaitShortAndStopEndsIt) {
  auto provider = std::make_shared<ScriptedProvider>();
  auto quick = sync_settings(provider);
  quick.wait_rounds = 60;
  quick.round = 20ms;
  app::CloudSyncHandle nudged = app::start_cloud_sync(quick);
  ASSERT_TRUE(eventually([&] { return provider->passes.load() == 1; }));
  nudged.sync_now->store(true);
  // Without the nudge the next pass would come after 60 × 20 ms = 1.2 s.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return provider->passes.load() >= 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 600ms);
  EXPECT_FALSE(nudged.sync_now->load());
  nudged.stop->store(true);
  EXPECT_TRUE(eventually([&] { return nudged.worker.finished(); }));
}

}  // namespace
}  // namespace ck::test

// Cloud storage of this edition: a provider interface and the offline
// provider, which declines both operations with kCloudNotIncluded; the sync
// worker with its fixed cadence; the cloud restore download worker.
//
// There is no network code anywhere in the program. Nothing starts the sync
// worker in this edition (there is no sign-in); the code keeps the cadence
// and texts that a provider with storage would drive.
//
// Providers are called on worker threads and must be thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "app/shared_text.hpp"
#include "app/worker.hpp"
#include "base/result.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

inline constexpr const char* kCloudNotIncluded = "Cloud storage is not included in the offline edition.";
inline constexpr const char* kCloudStatusOff = "Drive backup is off";
inline constexpr const char* kCloudSyncPaused = "Sync paused · press Sync now to resume";

class CloudProvider {
 public:
  virtual ~CloudProvider() = default;
  // Uploads what is not yet in the cloud; returns how many backup files.
  [[nodiscard]] virtual Result<std::size_t> sync_local_backups(const std::filesystem::path& backup_folder,
                                                               CloudProgress& progress) = 0;
  // Downloads and verifies a cloud backup; returns the restore to confirm.
  [[nodiscard]] virtual Result<ui::RestoreRequest> download_for_restore(const std::filesystem::path& backup_folder) = 0;
};

class OfflineCloudProvider final : public CloudProvider {
 public:
  [[nodiscard]] Result<std::size_t> sync_local_backups(const std::filesystem::path& backup_folder,
                                                       CloudProgress& progress) override;
  [[nodiscard]] Result<ui::RestoreRequest> download_for_restore(const std::filesystem::path& backup_folder) override;
};

// The sync worker's shared flags and its thread. The flags are atomic.
struct CloudSyncHandle {
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<std::atomic<bool>> sync_now;
  Worker<bool> worker;  // its value means nothing; finished() says it ended
};

struct CloudSyncSettings {
  std::shared_ptr<CloudProvider> provider;
  std::filesystem::path backup_folder;
  std::shared_ptr<SharedText> status;
  std::shared_ptr<CloudProgress> progress;
  // The wait between passes: this many rounds of `round` each.
  int wait_rounds = 60;
  std::chrono::milliseconds round{1000};
};

// Until its stop flag is set: reset the progress, sync, set the status
// ("Waiting to sync: {}", "Uploaded {} backup file(s)", "Google Drive is up
// to date"), then wait, cut short by the stop flag or by the sync-now flag
// (read and cleared in one step).
[[nodiscard]] CloudSyncHandle start_cloud_sync(CloudSyncSettings settings);

[[nodiscard]] Worker<Result<ui::RestoreRequest>> start_cloud_download(std::shared_ptr<CloudProvider> provider,
                                                                      std::filesystem::path backup_folder);

}  // namespace ck::app

// The cloud place of the application: off-site copies of the backup folder
// (offsite/), the sync worker with its cadence, and the download worker
// of a restore from the off-site copy.
//
// The provider of this build is OffsiteCloudProvider: a folder target or an
// rclone remote, as the settings' "offsite" key names it. OfflineCloudProvider
// declines everything with kCloudNotIncluded, for a build without off-site
// copies and for tests of the workers.
//
// The sync worker runs while a target is set: a pass, then a wait of 60
// rounds of a second, cut short by its stop flag or the shared sync-now flag
// (read and cleared in one step; "Sync now" and every finished backup set
// it). A pass that left something to send waits twice as long as the one
// before it, up to 15 minutes, until a pass leaves nothing. Each pass sets
// the shared status text (offsite/sync_status.hpp) and publishes what the
// target holds for the catalogue.
//
// Providers are called on worker threads and must be thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_text.hpp"
#include "app/worker.hpp"
#include "base/log_sink.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "restore/catalogue.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

inline constexpr const char* kCloudNotIncluded = "Cloud storage is not included in the offline edition.";
inline constexpr const char* kCloudStatusOff = "Drive backup is off";
inline constexpr const char* kCloudSyncPaused = "Sync paused · press Sync now to resume";

// What the provider needs of the settings to reach the target.
struct CloudTarget {
  std::string target;
  std::optional<std::filesystem::path> rclone;
  std::uint32_t delete_after_days = 7;
  bool operator==(const CloudTarget&) const = default;
};

using OffsiteListing = std::shared_ptr<const std::vector<OffsiteRestorePoint>>;

// What the target holds, as the sync worker last saw it; read by the
// catalogue's rebuilds. Thread-safe.
class SharedOffsiteListing {
 public:
  [[nodiscard]] OffsiteListing get() const {
    const std::lock_guard lock(mutex_);
    return listing_;
  }
  void set(OffsiteListing listing) {
    const std::lock_guard lock(mutex_);
    listing_ = std::move(listing);
  }

 private:
  mutable std::mutex mutex_;
  OffsiteListing listing_;
};

struct CloudSyncPass {
  std::string status;         // the chip's text
  bool left_to_send = false;  // retry with back-off
  OffsiteListing listing;     // what the target holds now; null when unknown
};

class CloudProvider {
 public:
  virtual ~CloudProvider() = default;
  // One sync of the backup folder; ends early when `stop` is set.
  [[nodiscard]] virtual CloudSyncPass sync_local_backups(const std::filesystem::path& backup_folder,
                                                         const CloudTarget& target, CloudProgress& progress,
                                                         const StopFlag& stop, LogSink* log) = 0;
  // What the record of the last sync says the target holds (no network).
  [[nodiscard]] virtual OffsiteListing known_listing(const std::filesystem::path& backup_folder,
                                                     const CloudTarget& target) = 0;
  // Makes the requested off-site restore point local, every object checked;
  // returns the restore to confirm.
  [[nodiscard]] virtual Result<ui::RestoreRequest> download_for_restore(const ui::RestoreRequest& request,
                                                                        const std::filesystem::path& backup_folder,
                                                                        const CloudTarget& target) = 0;
  // Whether the target lies apart from the backup folder, then a small file
  // written there and removed.
  [[nodiscard]] virtual Status check_target(const CloudTarget& target, const std::filesystem::path& backup_folder) = 0;
};

class OfflineCloudProvider final : public CloudProvider {
 public:
  [[nodiscard]] CloudSyncPass sync_local_backups(const std::filesystem::path& backup_folder, const CloudTarget& target,
                                                 CloudProgress& progress, const StopFlag& stop, LogSink* log) override;
  [[nodiscard]] OffsiteListing known_listing(const std::filesystem::path& backup_folder,
                                             const CloudTarget& target) override;
  [[nodiscard]] Result<ui::RestoreRequest> download_for_restore(const ui::RestoreRequest& request,
                                                                const std::filesystem::path& backup_folder,
                                                                const CloudTarget& target) override;
  [[nodiscard]] Status check_target(const CloudTarget& target, const std::filesystem::path& backup_folder) override;
};

class OffsiteCloudProvider final : public CloudProvider {
 public:
  [[nodiscard]] CloudSyncPass sync_local_backups(const std::filesystem::path& backup_folder, const CloudTarget& target,
                                                 CloudProgress& progress, const StopFlag& stop, LogSink* log) override;
  [[nodiscard]] OffsiteListing known_listing(const std::filesystem::path& backup_folder,
                                             const CloudTarget& target) override;
  [[nodiscard]] Result<ui::RestoreRequest> download_for_restore(const ui::RestoreRequest& request,
                                                                const std::filesystem::path& backup_folder,
                                                                const CloudTarget& target) override;
  [[nodiscard]] Status check_target(const CloudTarget& target, const std::filesystem::path& backup_folder) override;
};

// The sync worker's stop flag, the sync-now flag it shares with the
// application, and its thread.
struct CloudSyncHandle {
  std::shared_ptr<StopFlag> stop;
  std::shared_ptr<std::atomic<bool>> sync_now;
  Worker<bool> worker;  // its value means nothing; finished() says it ended
};

struct CloudSyncSettings {
  std::shared_ptr<CloudProvider> provider;
  std::filesystem::path backup_folder;
  CloudTarget target;
  std::shared_ptr<SharedText> status;
  std::shared_ptr<CloudProgress> progress;
  std::shared_ptr<SharedOffsiteListing> listing;
  std::shared_ptr<std::atomic<bool>> sync_now;
  // Hears each change of the status ("Off-site copy: {status}") and what a
  // sync removed or kept aside; may be null.
  std::shared_ptr<LogSink> log;
  // The wait after a pass: this many rounds of `round` each; after a pass
  // that left something, twice the last wait, up to `longest_wait_rounds`.
  int wait_rounds = 60;
  int longest_wait_rounds = 15 * 60;
  std::chrono::milliseconds round{1000};
};

[[nodiscard]] CloudSyncHandle start_cloud_sync_worker(CloudSyncSettings settings);

[[nodiscard]] Worker<Result<ui::RestoreRequest>> start_cloud_download(std::shared_ptr<CloudProvider> provider,
                                                                      ui::RestoreRequest request,
                                                                      std::filesystem::path backup_folder,
                                                                      CloudTarget target);

}  // namespace ck::app

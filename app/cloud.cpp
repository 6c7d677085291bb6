#include "app/cloud.hpp"

#include <thread>
#include <utility>

#include <fmt/format.h>

namespace ck::app {

Result<std::size_t> OfflineCloudProvider::sync_local_backups(const std::filesystem::path& /*backup_folder*/,
                                                             CloudProgress& /*progress*/) {
  return fail(kCloudNotIncluded);
}

Result<ui::RestoreRequest> OfflineCloudProvider::download_for_restore(const std::filesystem::path& /*backup_folder*/) {
  return fail(kCloudNotIncluded);
}

CloudSyncHandle start_cloud_sync(CloudSyncSettings settings) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto sync_now = std::make_shared<std::atomic<bool>>(false);
  auto worker = Worker<bool>::start([settings = std::move(settings), stop, sync_now] {
    while (!stop->load()) {
      settings.progress->reset();
      const auto synced = settings.provider->sync_local_backups(settings.backup_folder, *settings.progress);
      if (!synced) {
        settings.status->set(fmt::format("Waiting to sync: {}", synced.error().message));
      } else if (*synced > 0) {
        settings.status->set(fmt::format("Uploaded {} backup file(s)", *synced));
      } else {
        settings.status->set("Google Drive is up to date");
      }
      for (int round = 0; round < settings.wait_rounds; ++round) {
        if (stop->load() || sync_now->exchange(false)) break;
        std::this_thread::sleep_for(settings.round);
      }
    }
    return true;
  });
  return CloudSyncHandle{std::move(stop), std::move(sync_now), std::move(worker)};
}

Worker<Result<ui::RestoreRequest>> start_cloud_download(std::shared_ptr<CloudProvider> provider,
                                                        std::filesystem::path backup_folder) {
  return Worker<Result<ui::RestoreRequest>>::start(
      [provider = std::move(provider), backup_folder = std::move(backup_folder)] {
        return provider->download_for_restore(backup_folder);
      });
}

}  // namespace ck::app

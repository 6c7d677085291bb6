/*
 * Joins the off-site sync and download code to the worker threads that the application polls. Each
 * sync pass opens the target, syncs, turns the report into a status text and reads the recorded
 * state back as a listing; the worker then publishes these through the shared objects in its
 * settings. A download goes the other way, turning a listed restore point's path back into a
 * relative one, fetching it and returning a request for the local file.
 */
#include "app/cloud.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "base/progress.hpp"
#include "offsite/download.hpp"
#include "offsite/offsite_layout.hpp"
#include "offsite/offsite_state.hpp"
#include "offsite/sync.hpp"
#include "offsite/sync_loop.hpp"
#include "offsite/sync_status.hpp"
#include "offsite/target.hpp"
#include "platform/known_folders.hpp"

namespace ck::app {
namespace {

// The sync's progress as the dashboard's cloud progress record.
class ProgressRecord final : public Progress {
 public:
  explicit ProgressRecord(CloudProgress& record) : record_(record) {}
  void update(std::string_view stage, std::uint64_t done, std::uint64_t total) override {
    // The stage is only a view, so the record gets its own copy of the text.
    record_.set(CloudProgressValue{std::string(stage), done, total});
  }

 private:
  // Borrowed: the record must outlive this adapter, which sync_local_backups keeps on its stack
  // for one pass.
  CloudProgress& record_;
};

// Takes only what reaching the target needs; delete_after_days is an option of each sync instead.
Result<std::unique_ptr<offsite::OffsiteTarget>> open(const CloudTarget& target,
                                                     const std::filesystem::path& work_folder) {
  return offsite::open_target({target.target, target.rclone}, work_folder);
}

}  // namespace

CloudSyncPass OfflineCloudProvider::sync_local_backups(const std::filesystem::path&, const CloudTarget&, CloudProgress&,
                                                       const StopFlag&, LogSink*) {
  // Reports work left, so the worker's waits lengthen, and a null listing, so it publishes none.
  return CloudSyncPass{offsite::waiting_text(kCloudNotIncluded), true, nullptr};
}

OffsiteListing OfflineCloudProvider::known_listing(const std::filesystem::path&, const CloudTarget&) {
  return nullptr;
}

Result<ui::RestoreRequest> OfflineCloudProvider::download_for_restore(const ui::RestoreRequest&,
                                                                      const std::filesystem::path&,
                                                                      const CloudTarget&) {
  return fail(kCloudNotIncluded);
}

Status OfflineCloudProvider::check_target(const CloudTarget&, const std::filesystem::path&) {
  return fail(kCloudNotIncluded);
}

CloudSyncPass OffsiteCloudProvider::sync_local_backups(const std::filesystem::path& backup_folder,
                                                       const CloudTarget& target, CloudProgress& progress,
                                                       const StopFlag& stop, LogSink* log) {
  CloudSyncPass pass;
  // Opened anew in each pass, so a target that could not be opened earlier gets another try. On
  // failure the listing still comes from the recorded state, which keeps known off-site points in
  // the catalogue.
  auto opened = open(target, offsite::state_folder(backup_folder));
  if (!opened) {
    pass.status = offsite::waiting_text(opened.error().message);
    pass.left_to_send = true;
    pass.listing = known_listing(backup_folder, target);
    return pass;
  }
  ProgressRecord record(progress);
  offsite::SyncOptions options;
  options.delete_after_days = target.delete_after_days;
  options.progress = &record;
  options.stop = &stop;
  options.log = log;
  options.priority = WorkerPriority::Background;  // beside a game, as the monitor's backups
  const Result<offsite::SyncReport> report = offsite::sync_offsite(backup_folder, **opened, options);
  pass.status = offsite::sync_status_text(report, target.target);
  // Both a sync that failed outright and one that ended with a problem in its report ask for a
  // retry.
  pass.left_to_send = !report || report->problem.has_value();
  // Read after the sync, so that it reflects the state the sync left behind.
  pass.listing = known_listing(backup_folder, target);
  return pass;
}

// Gives each recorded manifest the path it would have inside the backup folder, whether or not a
// file is there. The result is never null: with no manifests recorded it is an empty list, which
// the worker does publish.
OffsiteListing OffsiteCloudProvider::known_listing(const std::filesystem::path& backup_folder,
                                                   const CloudTarget& target) {
  const offsite::OffsiteState state = offsite::load_offsite_state(backup_folder, target.target);
  auto points = std::make_shared<std::vector<OffsiteRestorePoint>>();
  points->reserve(state.manifests.size());
  for (const auto& [path, manifest] : state.manifests) {
    OffsiteRestorePoint point;
    point.file_path = offsite::below(backup_folder, path);
    // The record counts seconds since 1970 and file_clock may have another epoch, hence the
    // conversion: 86400 becomes the file time of 2 January 1970, 00:00 UTC. Without a recorded
    // time the field keeps its default.
    if (manifest.modified) {
      point.modified_time =
          std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(*manifest.modified)));
    }
    points->push_back(std::move(point));
  }
  return points;
}

Result<ui::RestoreRequest> OffsiteCloudProvider::download_for_restore(const ui::RestoreRequest& request,
                                                                      const std::filesystem::path& backup_folder,
                                                                      const CloudTarget& target) {
  // Undoes the below() of known_listing. A path that has no relative form under the backup folder
  // is refused before the target is opened.
  const auto relative = offsite::relative_text(request.restore_point, backup_folder);
  if (!relative) return fail("{} is not a restore point of {}", request.label, target.target);
  auto opened = CK_TRY(open(target, offsite::state_folder(backup_folder)));
  const std::filesystem::path local = CK_TRY(offsite::download_restore_point(backup_folder, *opened, *relative));
  // Only the restore point changes, to the downloaded file; world and label pass through.
  return ui::RestoreRequest{local, request.world, request.label};
}

Status OffsiteCloudProvider::check_target(const CloudTarget& target, const std::filesystem::path& backup_folder) {
  // The lists rclone reads go to the temporary folder: the backup folder may not exist yet.
  auto opened = CK_TRY(open(target, temporary_folder()));
  // Comes before the write check, so no test file is written to a target that fails this one.
  CK_TRY(opened->check_apart_from(backup_folder));
  return opened->check_writable(nullptr);
}

// Needs a provider, a status and a progress record, which are used without a null check; listing,
// log and sync_now may be null. The worker and the returned handle share ownership of both flags.
CloudSyncHandle start_cloud_sync_worker(CloudSyncSettings settings) {
  auto stop = std::make_shared<StopFlag>();
  // The caller's flag is used when there is one, so that setting it reaches this worker. It is
  // stored back because the loop reads it through settings, while the local copy goes into the
  // handle after settings has been moved.
  auto sync_now = settings.sync_now ? settings.sync_now : std::make_shared<std::atomic<bool>>(false);
  settings.sync_now = sync_now;
  auto worker = Worker<bool>::start([settings = std::move(settings), stop] {
    // What the last sync found, for the catalogue, before this one starts.
    if (settings.listing) {
      if (auto known = settings.provider->known_listing(settings.backup_folder, settings.target)) {
        settings.listing->set(std::move(known));
      }
    }
    // Runs one pass and answers whether work is left, which decides the length of the next wait.
    const auto pass = [&settings, &stop] {
      settings.progress->reset();
      CloudSyncPass done = settings.provider->sync_local_backups(settings.backup_folder, settings.target,
                                                                 *settings.progress, *stop, settings.log.get());
      // Comes before the stop check, so that a pass cut short leaves no stale progress either.
      settings.progress->reset();
      if (stop->is_set()) return false;  // a pass cut short says nothing of the target
      // Must precede the set below, which replaces the old status and moves the new one away. A
      // status that repeats from pass to pass is logged once.
      if (settings.log && done.status != settings.status->get()) settings.log->log("Off-site copy: " + done.status);
      settings.status->set(std::move(done.status));
      // Null means unknown and must not replace the last listing published.
      if (settings.listing && done.listing) settings.listing->set(std::move(done.listing));
      return done.left_to_send;
    };
    // With the default settings, passes that keep leaving work after a wait of 60 rounds wait 120,
    // 240, 480 and then 900 rounds, as 960 would exceed the limit.
    offsite::run_sync_loop(pass, {settings.wait_rounds, settings.longest_wait_rounds, settings.round},
                           *settings.sync_now, *stop);
    return true;
  });
  return CloudSyncHandle{std::move(stop), std::move(sync_now), std::move(worker)};
}

// The job owns copies of its arguments and a share of the provider, so the caller may let go of
// its own while the download runs. A failed download arrives as the error inside the worker's
// value.
Worker<Result<ui::RestoreRequest>> start_cloud_download(std::shared_ptr<CloudProvider> provider,
                                                        ui::RestoreRequest request, std::filesystem::path backup_folder,
                                                        CloudTarget target) {
  return Worker<Result<ui::RestoreRequest>>::start(
      [provider = std::move(provider), request = std::move(request), backup_folder = std::move(backup_folder),
       target = std::move(target)] { return provider->download_for_restore(request, backup_folder, target); });
}

}  // namespace ck::app

#include "monitor/monitor_operations.hpp"

#include "game/session_lock.hpp"
#include "legacy/legacy_convert.hpp"
#include "monitor/catch_up.hpp"
#include "platform/thread_priority.hpp"
#include "storage/consolidate.hpp"
#include "storage/snapshot.hpp"

namespace ck {

MonitorOperations default_monitor_operations(std::shared_ptr<const StopFlag> stop) {
  MonitorOperations operations;
  operations.create_snapshot = [stop](const std::filesystem::path& world_folder,
                                      const std::filesystem::path& backup_folder, BackupMode style, LogSink& log,
                                      Progress* progress) {
    // The monitor's thread does nothing but watch and back up, so it stays
    // at background priority from its first backup on, as do the workers.
    (void)enter_background_priority();
    SnapshotOptions options;
    options.log = &log;
    options.progress = progress;
    options.worker_priority = WorkerPriority::Background;
    options.stop = stop.get();
    // A running server's world is backed up while the server holds it.
    options.leave_out = files_left_out_of_backup(world_folder);
    return create_snapshot(world_folder, backup_folder, style == BackupMode::Overwrite, false, options);
  };
  operations.convert_legacy = [stop](const std::filesystem::path& backup_folder, LogSink& log) {
    return convert_legacy_backups(backup_folder, log, {}, stop.get());
  };
  operations.consolidate = [stop](const std::filesystem::path& backup_folder, LogSink& log) {
    return consolidate_stores(backup_folder, log, stop.get());
  };
  operations.catch_up_reason = catch_up_reason;
  return operations;
}

}  // namespace ck
